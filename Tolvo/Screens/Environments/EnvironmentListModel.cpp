#include "Tolvo/Screens/Environments/EnvironmentListModel.hpp"

#include <algorithm>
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
    rebuildOnChange(changesOf(context_));
    reloadRows();
}

void EnvironmentListModel::reloadRows() {
    rows_.clear();
    if (!project_ || project_->isDeleted() || project_->modelContext() == nullptr) return;

    const auto environments = environmentsInOrder(*project_);
    rows_.reserve(environments.size());
    std::unordered_map<Uuid, std::size_t> rowOfEnvironment;
    for (const auto& environment : environments) {
        rowOfEnvironment.emplace(environment->id(), rows_.size());
        rows_.push_back(Row{environment, QString::fromStdString(environment->name()), QString::fromStdString(environment->icon()),
                            environment->isDefault()});
    }

    // A row counts a variable whose set text holds the environment's identifier text. The parsed set
    // names the candidates, the text test decides, so each variable is looked at once for all rows.
    const std::string projectID = project_->id().uuidString();
    const auto variables = context_.fetch<Variable>({.predicate = [&](const Variable& v) { return v.projectID() == projectID; }});
    for (const auto& variable : variables) {
        const bool secret = variable->isSecret();
        const bool shared = variable->isShared();
        for (const Uuid& id : variable->environments()) {
            const auto found = rowOfEnvironment.find(id);
            if (found == rowOfEnvironment.end() || !variable->appliesTo(id)) continue;
            Row& row = rows_[found->second];
            ++row.variables;
            if (secret) ++row.secrets;
            if (shared) ++row.shared;
        }
    }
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
