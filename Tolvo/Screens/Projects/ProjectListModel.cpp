#include "Tolvo/Screens/Projects/ProjectListModel.hpp"

#include <set>
#include <unordered_map>
#include <utility>
#include <variant>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/UI/ModelContextSignals.hpp"
#include "Tolvo/Screens/Projects/ProjectListText.hpp"

namespace tolvo::app {

namespace {
// How the variables still in the file are counted: by the project identifier text.
const std::vector<std::size_t>& countedInFile() {
    static const std::vector<std::size_t> properties{Variable::Key::projectID};
    return properties;
}
} // namespace

ProjectListModel::ProjectListModel(ModelContext& context, QObject* parent) : RebuildingListModel(parent), context_(context) {
    setObjectName(QStringLiteral("projectListModel"));
    observer_ = context_.addChangeObserver([this](ModelContextChange) { follow(); });
    reloadRows();
}

ProjectListModel::~ProjectListModel() { context_.removeChangeObserver(observer_); }

void ProjectListModel::reloadRows() {
    rows_.clear();
    placedAt_.clear();
    unread_.clear();
    rowOfProjectID_.clear();
    countedUnder_.clear();
    const auto projects =
        context_.fetch<Project>({.sortBy = {SortDescriptor<Project>::by(&Project::timestamp, SortOrder::reverse)}});
    // Every project's environments in one read, rather than one read per row.
    context_.fetch<EnvironmentGroup>();
    rows_.reserve(projects.size());
    for (const auto& project : projects) {
        rowOfProjectID_.emplace(project->id().uuidString(), static_cast<int>(rows_.size()));
        rows_.push_back(Row{project, QString::fromStdString(project->name()), QString::fromStdString(project->icon()),
                            static_cast<int>(project->groups().size()), 0});
        placedAt_.push_back(project->timestamp());
    }
    unread_.assign(rows_.size(), 0);
    // The variables in memory are counted one by one, so that a change to one moves only its count;
    // those still in the file are counted there, by the project identifier text.
    for (const auto& variable : context_.fetchInMemory<Variable>()) {
        const auto found = rowOfProjectID_.find(variable->projectID());
        if (found == rowOfProjectID_.end()) continue;
        ++rows_[static_cast<std::size_t>(found->second)].variableCount;
        countedUnder_.emplace(variable.get(), std::pair(found->second, variable));
    }
    countsOwed_ = context_.isCountingUnreadAhead<Variable>(countedInFile());
    if (!countsOwed_) recountUnread();
    seen_ = context_.changeCount();
}

void ProjectListModel::countAhead(ModelContext& context) { context.countUnreadAhead<Variable>(countedInFile()); }

void ProjectListModel::takeCountsRead() {
    if (!std::exchange(countsOwed_, false)) return;
    for (const int row : recountUnread()) emit dataChanged(index(row), index(row));
}

std::set<int> ProjectListModel::recountUnread() {
    unreadSeen_ = context_.unreadChangeCount();
    std::vector<int> now(rows_.size(), 0);
    for (const auto& group : context_.countUnread<Variable>(countedInFile())) {
        const auto* projectID = std::get_if<std::string>(&group.values.front());
        if (projectID == nullptr) continue;
        if (const auto found = rowOfProjectID_.find(*projectID); found != rowOfProjectID_.end())
            now[static_cast<std::size_t>(found->second)] += static_cast<int>(group.count);
    }
    std::set<int> changed;
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (now[row] == unread_[row]) continue;
        rows_[row].variableCount += now[row] - unread_[row];
        changed.insert(static_cast<int>(row));
    }
    unread_ = std::move(now);
    return changed;
}

void ProjectListModel::follow() {
    takeCountsRead();
    if (seen_ == context_.changeCount() && unreadSeen_ == context_.unreadChangeCount()) return;
    std::vector<std::shared_ptr<PersistentModel>> touched;
    const bool complete = context_.touchedSince(seen_, [&](PersistentModel& record) {
        if (&record.entity() == &Variable::schemaMetadata() || &record.entity() == &Project::schemaMetadata())
            touched.push_back(record.shared_from_this());
    });
    if (!complete) {
        rebuild();
        return;
    }
    const auto live = [this](const PersistentModel& record) { return record.modelContext() == &context_ && !record.isDeleted(); };
    std::set<int> redrawn;
    for (const auto& record : touched) {
        if (&record->entity() != &Project::schemaMetadata()) continue;
        const auto& project = static_cast<const Project&>(*record);
        const auto found = rowOfProjectID_.find(project.id().uuidString());
        const bool listed = found != rowOfProjectID_.end() && rows_[static_cast<std::size_t>(found->second)].project == record;
        if (!listed && !live(project)) continue; // came and went between two looks
        if (!listed || !live(project) || placedAt_[static_cast<std::size_t>(found->second)] != project.timestamp()) {
            // A project came, went or moves in the newest-first order.
            rebuild();
            return;
        }
        Row& row = rows_[static_cast<std::size_t>(found->second)];
        row.name = QString::fromStdString(project.name());
        row.icon = QString::fromStdString(project.icon());
        row.environmentCount = static_cast<int>(project.groups().size());
        redrawn.insert(found->second);
    }
    for (const auto& record : touched) {
        if (&record->entity() != &Variable::schemaMetadata()) continue;
        auto variable = std::static_pointer_cast<const Variable>(record);
        int now = -1;
        if (live(*variable))
            if (const auto found = rowOfProjectID_.find(variable->projectID()); found != rowOfProjectID_.end())
                now = found->second;
        const auto counted = countedUnder_.find(variable.get());
        const int before = counted == countedUnder_.end() ? -1 : counted->second.first;
        if (before == now) continue;
        if (before >= 0) {
            --rows_[static_cast<std::size_t>(before)].variableCount;
            redrawn.insert(before);
            countedUnder_.erase(counted);
        }
        if (now >= 0) {
            ++rows_[static_cast<std::size_t>(now)].variableCount;
            redrawn.insert(now);
            countedUnder_.emplace(variable.get(), std::pair(now, variable));
        }
    }
    seen_ = context_.changeCount();
    // Last: rows read into memory since the last look were counted in the file until now.
    if (unreadSeen_ != context_.unreadChangeCount()) redrawn.merge(recountUnread());
    for (const int row : redrawn) emit dataChanged(index(row), index(row));
}

std::shared_ptr<Project> ProjectListModel::projectAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    return rows_[static_cast<std::size_t>(row)].project;
}

QString ProjectListModel::keyOfRow(int row) const {
    return QString::fromStdString(rows_[static_cast<std::size_t>(row)].project->id().uuidString());
}

QVariant ProjectListModel::dataOfRow(int row, int role) const {
    const Row& entry = rows_[static_cast<std::size_t>(row)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return entry.name;
    case IconRole: return entry.icon;
    case EnvironmentCountRole: return entry.environmentCount;
    case VariableCountRole: return entry.variableCount;
    case CountsTextRole:
    case Qt::AccessibleDescriptionRole: return projectListText::projectCounts(entry.environmentCount, entry.variableCount);
    default: return {};
    }
}

} // namespace tolvo::app
