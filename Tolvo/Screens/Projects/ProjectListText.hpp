#pragma once

#include <QString>

// Every text the project list shows, in one table. Spanish texts are the product's own and stay as
// they are.
namespace tolvo::app::projectListText {

inline const QString title = QStringLiteral("Projects");
inline const QString searchPrompt = QStringLiteral("Filter projects");
inline const QString myProjectsHeader = QStringLiteral("My Projects");
inline const QString noProjectsTitle = QStringLiteral("No Projects");
inline const QString noProjectsDescription = QStringLiteral("Create your first project or check iCloud sync");
inline const QString newProject = QStringLiteral("New Project");
inline const QString checkICloudSync = QStringLiteral("Check iCloud Sync");
inline const QString edit = QStringLiteral("Edit");
inline const QString exportAndShare = QStringLiteral("Export & Share");
inline const QString deleteItem = QStringLiteral("Delete");

inline const QString deleteProjectTitle = QStringLiteral("\u00BFEliminar proyecto?");
inline QString deleteProjectMessage(const QString& name) {
    return QStringLiteral("\u00BFEliminar '%1'? Todos los environments y variables se eliminar\u00E1n permanentemente.")
        .arg(name);
}
inline const QString deleteProjectCancel = QStringLiteral("Cancelar");
inline const QString deleteProjectConfirm = QStringLiteral("Eliminar");
inline const QString deleteFailedTitle = QStringLiteral("Could Not Delete Project");

// The counts line of a project row: "3 environments · 1 variable".
inline QString projectCounts(qsizetype environments, qsizetype variables) {
    return QStringLiteral("%1 %2 \u00B7 %3 %4")
        .arg(environments)
        .arg(environments == 1 ? QStringLiteral("environment") : QStringLiteral("environments"))
        .arg(variables)
        .arg(variables == 1 ? QStringLiteral("variable") : QStringLiteral("variables"));
}

// What a screen reader says for the parts that show no text of their own.
inline const QString searchFieldName = QStringLiteral("Filter projects by name");
inline const QString listName = QStringLiteral("Projects");
inline QString rowDescription(const QString& name, qsizetype environments, qsizetype variables) {
    return name + QStringLiteral(", ") + projectCounts(environments, variables);
}

} // namespace tolvo::app::projectListText
