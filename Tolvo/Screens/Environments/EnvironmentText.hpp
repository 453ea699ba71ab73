#pragma once

#include <QString>

// The texts of the environment editor (in Spanish, as the product writes it) and of the environments
// list, in one table.
namespace tolvo::app::environmentText {

// Editor.
inline const QString newTitle = QStringLiteral("Nuevo Entorno");
inline const QString editTitle = QStringLiteral("Editar Entorno");
inline const QString viewTitle = QStringLiteral("Ver Entorno");
inline const QString defaultEnvironmentTitle = QStringLiteral("Entorno predeterminado");
inline const QString defaultEnvironmentMessage = QStringLiteral("Este entorno no se puede modificar ni eliminar");
// What the lock beside a default environment says to a reader.
inline const QString lockedBadge = QStringLiteral("Bloqueado");
inline const QString nameLabel = QStringLiteral("Nombre");
inline const QString namePrompt = QStringLiteral("Nombre del Entorno");
inline const QString nameFooter = QStringLiteral("Ejemplos: Staging, QA, Hotfix, Local");
inline const QString iconHeader = QStringLiteral("Icono");
inline const QString defaultIconLabel = QStringLiteral("Icono predeterminado");
inline const QString deleteEnvironmentButton = QStringLiteral("Eliminar Entorno");
inline const QString deleteEnvironmentFooter = QStringLiteral("Las variables se mantendr\u00E1n en otros entornos");
inline const QString close = QStringLiteral("Cerrar");
inline const QString cancel = QStringLiteral("Cancelar");
inline const QString add = QStringLiteral("Agregar");
inline const QString save = QStringLiteral("Guardar");
inline QString deleteConfirmationTitle(const QString& storedName) { return QStringLiteral("Eliminar '%1'?").arg(storedName); }
inline const QString deleteConfirmationMessage = QStringLiteral(
    "Las variables que solo existen en este entorno se eliminar\u00E1n. Las variables compartidas se mantendr\u00E1n en otros "
    "entornos.");
inline const QString deleteConfirm = QStringLiteral("Eliminar");
inline const QString saveFailedTitle = QStringLiteral("No se pudo guardar el entorno");
inline const QString deleteFailedTitle = QStringLiteral("No se pudo eliminar el entorno");

// List.
inline const QString searchPrompt = QStringLiteral("Filter environments");
inline const QString sectionHeader = QStringLiteral("Environments");
inline const QString viewAction = QStringLiteral("Ver");
inline const QString editAction = QStringLiteral("Editar");
inline const QString deleteAction = QStringLiteral("Eliminar");
inline const QString addAction = QStringLiteral("Add");
inline const QString editProjectAction = QStringLiteral("Edit Project");
inline const QString exportAndShareAction = QStringLiteral("Export & Share");
inline const QString noEnvironmentsTitle = QStringLiteral("No Environments");
inline const QString noEnvironmentsDescription = QStringLiteral("Add environments to organize your variables");
inline const QString addEnvironment = QStringLiteral("Add Environment");
inline const QString deleteAlertTitle = QStringLiteral("\u00BFEliminar environment?");
inline QString deleteAlertMessage(const QString& name) {
    return QStringLiteral("\u00BFEliminar '%1'? Las variables que solo existen en este environment se eliminar\u00E1n.")
        .arg(name);
}
inline const QString deleteAlertCancel = QStringLiteral("Cancelar");
inline const QString deleteAlertConfirm = QStringLiteral("Eliminar");
inline const QString listDeleteFailedTitle = QStringLiteral("Could Not Delete Environment");
inline const QString reorderFailedTitle = QStringLiteral("Could Not Reorder Environments");

// The counts line of a row: "2 variables · 1 secret · 1 shared". "variables" stays plural for one.
inline QString countsLine(int variables, int secrets, int shared) {
    QString line = QStringLiteral("%1 variables").arg(variables);
    if (secrets > 0)
        line += QStringLiteral(" \u00B7 %1 secret%2").arg(secrets).arg(secrets == 1 ? QString() : QStringLiteral("s"));
    if (shared > 0) line += QStringLiteral(" \u00B7 %1 shared").arg(shared);
    return line;
}

} // namespace tolvo::app::environmentText
