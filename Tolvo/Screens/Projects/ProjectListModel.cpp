#include "Tolvo/Screens/Projects/ProjectListModel.hpp"

#include <unordered_map>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/UI/ModelContextSignals.hpp"
#include "Tolvo/Screens/Projects/ProjectListText.hpp"

namespace tolvo::app {

ProjectListModel::ProjectListModel(ModelContext& context, QObject* parent) : RebuildingListModel(parent), context_(context) {
    setObjectName(QStringLiteral("projectListModel"));
    rebuildOnChange(changesOf(context_));
    reloadRows();
}

void ProjectListModel::reloadRows() {
    rows_.clear();
    // One pass over the variables for all rows: counts by the project identifier text.
    std::unordered_map<std::string, int> variablesByProject;
    for (const auto& variable : context_.fetch<Variable>()) ++variablesByProject[variable->projectID()];

    const auto projects =
        context_.fetch<Project>({.sortBy = {SortDescriptor<Project>::by(&Project::timestamp, SortOrder::reverse)}});
    rows_.reserve(projects.size());
    for (const auto& project : projects) {
        const auto found = variablesByProject.find(project->id().uuidString());
        rows_.push_back(Row{project, QString::fromStdString(project->name()), QString::fromStdString(project->icon()),
                            static_cast<int>(project->groups().size()), found != variablesByProject.end() ? found->second : 0});
    }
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
