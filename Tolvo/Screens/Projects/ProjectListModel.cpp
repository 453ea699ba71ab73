#include "Tolvo/Screens/Projects/ProjectListModel.hpp"

#include <set>
#include <unordered_map>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/UI/ModelContextSignals.hpp"
#include "Tolvo/Screens/Projects/ProjectListText.hpp"

namespace tolvo::app {

ProjectListModel::ProjectListModel(ModelContext& context, QObject* parent) : RebuildingListModel(parent), context_(context) {
    setObjectName(QStringLiteral("projectListModel"));
    observer_ = context_.addChangeObserver([this](ModelContextChange) { follow(); });
    reloadRows();
}

ProjectListModel::~ProjectListModel() { context_.removeChangeObserver(observer_); }

void ProjectListModel::reloadRows() {
    rows_.clear();
    placedAt_.clear();
    rowOfProjectID_.clear();
    countedUnder_.clear();
    seen_ = context_.changeCount();
    const auto projects =
        context_.fetch<Project>({.sortBy = {SortDescriptor<Project>::by(&Project::timestamp, SortOrder::reverse)}});
    rows_.reserve(projects.size());
    for (const auto& project : projects) {
        rowOfProjectID_.emplace(project->id().uuidString(), static_cast<int>(rows_.size()));
        rows_.push_back(Row{project, QString::fromStdString(project->name()), QString::fromStdString(project->icon()),
                            static_cast<int>(project->groups().size()), 0});
        placedAt_.push_back(project->timestamp());
    }
    // One pass over the variables for all rows: counts by the project identifier text.
    for (const auto& variable : context_.fetch<Variable>()) {
        const auto found = rowOfProjectID_.find(variable->projectID());
        if (found == rowOfProjectID_.end()) continue;
        ++rows_[static_cast<std::size_t>(found->second)].variableCount;
        countedUnder_.emplace(variable.get(), std::pair(found->second, variable));
    }
}

void ProjectListModel::follow() {
    if (seen_ == context_.changeCount()) return;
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
