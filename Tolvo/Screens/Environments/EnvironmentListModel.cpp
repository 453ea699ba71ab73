#include "Tolvo/Screens/Environments/EnvironmentListModel.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Screens/Environments/EnvironmentText.hpp"
#include "Tolvo/UI/ModelContextSignals.hpp"

namespace tolvo::app {

std::vector<std::shared_ptr<EnvironmentGroup>> environmentsInOrder(const Project& project) {
    auto environments = project.groups();
    std::stable_sort(environments.begin(), environments.end(),
                     [](const auto& a, const auto& b) { return a->order() < b->order(); });
    return environments;
}

EnvironmentListModel::EnvironmentListModel(ModelContext& context, std::shared_ptr<Project> project, QObject* parent)
    : RebuildingListModel(parent), context_(context), project_(std::move(project)) {
    setObjectName(QStringLiteral("environmentListModel"));
    observer_ = context_.addChangeObserver([this](ModelContextChange) { follow(); });
    reloadRows();
}

EnvironmentListModel::~EnvironmentListModel() { context_.removeChangeObserver(observer_); }

EnvironmentListModel::Counted EnvironmentListModel::countOf(const Variable& variable) const {
    Counted counted;
    if (variable.modelContext() != &context_ || variable.isDeleted() || variable.projectID() != projectID_) return counted;
    // A row counts a variable whose parsed set names its environment and whose text holds the
    // environment's identifier text. The text test goes first: it is cheap and turns most rows away,
    // and the parse (kept by the variable) is then looked at without being copied.
    const std::string& text = variable.environmentIDs();
    for (std::size_t row = 0; row < rows_.size(); ++row)
        if (Variable::environmentSetHolds(text, rowIDs_[row]) && variable.namesEnvironment(rows_[row].environment->id()))
            counted.rows.push_back(static_cast<int>(row));
    if (!counted.rows.empty()) {
        counted.secret = variable.isSecret();
        counted.shared = variable.isShared();
    }
    return counted;
}

void EnvironmentListModel::add(const Counted& counted, int sign) {
    for (const int index : counted.rows) {
        Row& row = rows_[static_cast<std::size_t>(index)];
        row.variables += sign;
        if (counted.secret) row.secrets += sign;
        if (counted.shared) row.shared += sign;
    }
}

void EnvironmentListModel::reloadRows() {
    rows_.clear();
    rowIDs_.clear();
    groups_.clear();
    orders_.clear();
    counted_.clear();
    projectName_.clear();
    seen_ = context_.changeCount();
    if (!project_ || project_->isDeleted() || project_->modelContext() == nullptr) return;
    projectName_ = project_->name();
    groups_ = project_->groups();

    const auto environments = environmentsInOrder(*project_);
    rows_.reserve(environments.size());
    for (const auto& environment : environments) {
        rows_.push_back(Row{environment, QString::fromStdString(environment->name()), QString::fromStdString(environment->icon()),
                            environment->isDefault()});
        rowIDs_.push_back(environment->id().uuidString());
        orders_.push_back(environment->order());
    }

    projectID_ = project_->id().uuidString();
    const std::string& projectID = projectID_;
    // The project's own list (and any list holding a variable that names it), not every variable.
    const auto variables = context_.fetchWhereText<Variable>(Variable::Key::projectID, projectID);
    counted_.reserve(variables.size());
    for (const auto& variable : variables) {
        Counted counted = countOf(*variable);
        if (counted.rows.empty()) continue;
        counted.variable = variable;
        add(counted, +1);
        counted_.emplace(variable.get(), std::move(counted));
    }
    // After the reads above: the rows they brought into memory are counted already.
    seen_ = context_.changeCount();
}

void EnvironmentListModel::follow() {
    if (seen_ == context_.changeCount()) return;
    if (!project_ || project_->isDeleted() || project_->modelContext() == nullptr) {
        if (!rows_.empty()) rebuild();
        seen_ = context_.changeCount();
        return;
    }
    std::vector<std::shared_ptr<PersistentModel>> touched;
    bool reshaped = false;
    const bool complete = context_.touchedSince(seen_, [&](PersistentModel& record) {
        if (&record == project_.get()) {
            // A new variable in the project touches it too: only a new name or list of environments counts.
            reshaped = reshaped || project_->name() != projectName_ || project_->groups() != groups_;
        } else if (&record.entity() == &Variable::schemaMetadata() || &record.entity() == &EnvironmentGroup::schemaMetadata()) {
            touched.push_back(record.shared_from_this());
        }
    });
    if (!complete || reshaped) {
        rebuild();
        return;
    }
    std::set<int> redrawn;
    for (const auto& record : touched) {
        if (&record->entity() != &EnvironmentGroup::schemaMetadata()) continue;
        const auto& environment = static_cast<const EnvironmentGroup&>(*record);
        for (std::size_t index = 0; index < rows_.size(); ++index) {
            if (rows_[index].environment.get() != &environment) continue;
            if (environment.isDeleted() || environment.order() != orders_[index]) {
                rebuild();
                return;
            }
            Row& row = rows_[index];
            row.name = QString::fromStdString(environment.name());
            row.icon = QString::fromStdString(environment.icon());
            row.isDefault = environment.isDefault();
            redrawn.insert(static_cast<int>(index));
        }
    }
    for (const auto& record : touched) {
        if (&record->entity() != &Variable::schemaMetadata()) continue;
        auto variable = std::static_pointer_cast<const Variable>(record);
        Counted now = countOf(*variable);
        now.variable = variable;
        const auto found = counted_.find(variable.get());
        if (found == counted_.end() ? now.rows.empty() : found->second.sameCounts(now)) continue;
        if (found != counted_.end()) {
            add(found->second, -1);
            redrawn.insert(found->second.rows.begin(), found->second.rows.end());
            counted_.erase(found);
        }
        if (!now.rows.empty()) {
            add(now, +1);
            redrawn.insert(now.rows.begin(), now.rows.end());
            counted_.emplace(variable.get(), std::move(now));
        }
    }
    seen_ = context_.changeCount();
    for (const int row : redrawn) emit dataChanged(index(row), index(row));
}

std::shared_ptr<EnvironmentGroup> EnvironmentListModel::environmentAt(int row) const {
    if (row < 0 || row >= static_cast<int>(rows_.size())) return nullptr;
    return rows_[static_cast<std::size_t>(row)].environment;
}

Qt::ItemFlags EnvironmentListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return RebuildingListModel::flags(index) | Qt::ItemIsDragEnabled;
}

QString EnvironmentListModel::keyOfRow(int row) const {
    return QString::fromStdString(rows_[static_cast<std::size_t>(row)].environment->id().uuidString());
}

QVariant EnvironmentListModel::dataOfRow(int row, int role) const {
    const Row& entry = rows_[static_cast<std::size_t>(row)];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole: return entry.name;
    case IconRole: return entry.icon;
    case IsDefaultRole: return entry.isDefault;
    case VariableCountRole: return entry.variables;
    case SecretCountRole: return entry.secrets;
    case SharedCountRole: return entry.shared;
    case CountsTextRole: return environmentText::countsLine(entry.variables, entry.secrets, entry.shared);
    // The lock drawn after a default environment's name, in words.
    case Qt::AccessibleDescriptionRole:
        return entry.isDefault ? environmentText::lockedBadge + QStringLiteral(" \u00B7 ") +
                                     environmentText::countsLine(entry.variables, entry.secrets, entry.shared)
                               : environmentText::countsLine(entry.variables, entry.secrets, entry.shared);
    default: return {};
    }
}

} // namespace tolvo::app
