#pragma once

#include <QString>

// The texts of the data-health screen, the data inspector and the inspector's editor, in one table.
// The screens are Spanish apart from a few English labels (statistics, the title, "Done").
namespace tolvo::app::diagnosticsText {

// ---- The data-health screen ----
inline const QString title = QStringLiteral("iCloud Sync");
inline const QString done = QStringLiteral("Done");

inline const QString statusSyncedTitle = QStringLiteral("Sincronizado");
inline const QString statusSyncedSubtitle = QStringLiteral("Todos los datos están correctos");
inline const QString statusProblemsTitle = QStringLiteral("Problemas detectados");
inline const QString statusProblemsSubtitle = QStringLiteral("Hay variables con problemas");
// An empty store: nothing arrives from a cloud here, so the status says what is true locally.
inline const QString statusEmptyTitle = QStringLiteral("Sin datos");
inline const QString statusEmptySubtitle = QStringLiteral("El almacén local está vacío");

inline const QString statProjects = QStringLiteral("Projects");
inline const QString statEnvironments = QStringLiteral("Environments");
inline const QString statVariables = QStringLiteral("Variables");

inline const QString issuesHeader = QStringLiteral("Problemas detectados");
inline QString issueEmptyProjectID(int n) { return QString::number(n) + QStringLiteral(" variables sin projectID"); }
inline const QString issueEmptyProjectIDDescription = QStringLiteral("Se asignará projectID automáticamente");
inline QString issueOrphanVariables(int n) { return QString::number(n) + QStringLiteral(" variables huérfanas"); }
inline const QString issueOrphanVariablesDescription = QStringLiteral("Sin proyecto - requieren asignación manual");
inline QString issueNoEnvironments(int n) { return QString::number(n) + QStringLiteral(" variables sin environments"); }
inline QString issueOrphanEnvironments(int n) { return QString::number(n) + QStringLiteral(" environments huérfanos"); }
inline const QString issueWillBeDeleted = QStringLiteral("Se eliminarán (no se pueden recuperar)");
inline const QString repairAllButton = QStringLiteral("Reparar todos los problemas");
inline QString repairFooter(int n) {
    return QStringLiteral("⚠️ Se eliminarán ") + QString::number(n) + QStringLiteral(" elementos que no se pueden reparar.");
}

inline const QString projectsHeader = QStringLiteral("Proyectos sincronizados");
inline QString countByID(int n) { return QStringLiteral("(") + QString::number(n) + QStringLiteral(" por ID)"); }
// What a project row's closing symbol says to a reader: a check mark, or a warning when the counts differ.
inline const QString projectCountsMatch = QStringLiteral("Sincronizado");
inline const QString projectCountsDiffer = QStringLiteral("Los recuentos no coinciden");

inline const QString cloudKitHeader = QStringLiteral("CloudKit Diagnostics");
inline const QString cloudNotAvailable = QStringLiteral("iCloud sync is not available on this platform");
inline const QString runDiagnostics = QStringLiteral("Run CloudKit Diagnostics");
inline const QString loadingDiagnostics = QStringLiteral("Loading diagnostics...");

inline const QString actionsHeader = QStringLiteral("Acciones de sincronización");
inline const QString actionsFooter = QStringLiteral("'Sincronización profunda' intenta forzar una recarga desde iCloud");
inline const QString refreshStatus = QStringLiteral("Actualizar estado");
inline const QString lastRefreshPrefix = QStringLiteral("Última: ");
inline const QString forceUpload = QStringLiteral("Forzar sincronización (subir)");
inline const QString deepSync = QStringLiteral("Sincronización profunda");
inline const QString migrateProjectIDs = QStringLiteral("Migrar projectIDs");

inline const QString advancedHeader = QStringLiteral("Herramientas avanzadas");
inline const QString advancedFooter = QStringLiteral("Ver y editar todas las variables, incluyendo huérfanas y con problemas.");
inline const QString inspectorLink = QStringLiteral("Inspector de Datos");

inline const QString logHeader = QStringLiteral("Registro");

inline const QString repairAlertTitle = QStringLiteral("Reparar todos los problemas?");
inline const QString cancel = QStringLiteral("Cancelar");
inline const QString repair = QStringLiteral("Reparar");
inline const QString repairAndDelete = QStringLiteral("Reparar y eliminar");
inline QString repairLineProjectIDs(int n) {
    return QStringLiteral("• Se asignará projectID a ") + QString::number(n) + QStringLiteral(" variables");
}
inline QString repairLineVariables(int n) {
    return QStringLiteral("• Se eliminarán ") + QString::number(n) + QStringLiteral(" variables sin environments");
}
inline QString repairLineEnvironments(int n) {
    return QStringLiteral("• Se eliminarán ") + QString::number(n) + QStringLiteral(" environments huérfanos");
}
inline const QString repairCannotUndo = QStringLiteral("⚠️ Los elementos eliminados no se pueden recuperar.");

// ---- The log ----
inline const QString logRefreshed = QStringLiteral("Estado actualizado");
inline const QString logForcedSave = QStringLiteral("Sincronización forzada");
inline const QString logDeepSyncCompleted = QStringLiteral("Sincronización profunda completada");
inline const QString logDeepSyncNoNetwork = QStringLiteral("Sincronización profunda detenida: sin conexión de red");
inline const QString logDeepSyncNoAccount = QStringLiteral("Sincronización profunda detenida: sin cuenta de iCloud");
inline const QString logMigrationCompleted = QStringLiteral("Migración completada");
inline QString logError(const QString& description) { return QStringLiteral("Error: ") + description; }
inline QString logDiagnostics(const QString& summary) { return QStringLiteral("Diagnóstico: ") + summary; }
inline const QString logNothingToRepair = QStringLiteral("No había nada que reparar");
inline QString logDeleted(int deleted) { return QString::number(deleted) + QStringLiteral(" elementos eliminados"); }
inline QString logRepaired(int repaired) { return QString::number(repaired) + QStringLiteral(" variables reparadas"); }
inline QString logRepairedAndDeleted(int repaired, int deleted) {
    return QString::number(repaired) + QStringLiteral(" reparadas, ") + QString::number(deleted) + QStringLiteral(" eliminadas");
}

// ---- The data inspector ----
inline const QString inspectorTitle = QStringLiteral("Inspector de Datos");
inline const QString searchPrompt = QStringLiteral("Buscar por key");
inline const QString summaryVariables = QStringLiteral("Variables");
inline const QString summaryOrphans = QStringLiteral("Huérfanas");
inline const QString summaryNoID = QStringLiteral("Sin ID");
inline const QString quickActionsHeader = QStringLiteral("Acciones rápidas");
inline QString repairProblems(int n) { return QStringLiteral("Reparar ") + QString::number(n) + QStringLiteral(" problemas"); }
inline const QString repairProblemsDetail = QStringLiteral("Asignar projectID y limpiar huérfanos");
inline const QString filterLabel = QStringLiteral("Filtrar");
inline const QString filterAll = QStringLiteral("Todas");
inline const QString filterNoProject = QStringLiteral("Sin proyecto");
inline const QString filterNoProjectID = QStringLiteral("Sin projectID");
inline const QString filterNoEnvironments = QStringLiteral("Sin environments");
inline const QString variablesHeader = QStringLiteral("Variables");
inline QString shownOfTotal(int shown, int total) {
    return QString::number(shown) + QStringLiteral(" de ") + QString::number(total);
}
inline const QString emptyAllTitle = QStringLiteral("Sin variables");
inline const QString emptyAllDescription = QStringLiteral("No hay variables en la base de datos");
inline const QString emptyFilteredTitle = QStringLiteral("Sin resultados");
inline const QString emptyFilteredDescription = QStringLiteral("No hay variables que coincidan con el filtro");
inline QString orphanEnvironmentsHeader(int n) {
    return QStringLiteral("Environments huérfanos (") + QString::number(n) + QStringLiteral(")");
}
inline QString shortID(const QString& uuidText) { return QStringLiteral("ID: ") + uuidText.left(8) + QStringLiteral("..."); }
inline const QString dangerZoneHeader = QStringLiteral("Zona de peligro");
inline const QString deleteAllButton = QStringLiteral("Eliminar TODAS las variables");
inline QString deleteAllFooter(int n) {
    return QStringLiteral("Esta acción eliminará todas las ") + QString::number(n) +
           QStringLiteral(" variables permanentemente.");
}
inline const QString deleteAction = QStringLiteral("Eliminar");
inline const QString repairAction = QStringLiteral("Reparar");
inline const QString editAction = QStringLiteral("Editar");

inline const QString noProject = QStringLiteral("Sin proyecto");
inline const QString brokenLinkSuffix = QStringLiteral(" (relación rota)");
inline const QString linkOK = QStringLiteral("OK");
inline const QString linkMissing = QStringLiteral("NO");
inline const QString noEnvironments = QStringLiteral("Ninguno");
inline QString idCount(int n) { return QString::number(n) + QStringLiteral(" IDs"); }

inline const QString deleteVariableTitle = QStringLiteral("Eliminar variable?");
inline QString deleteVariableMessage(const QString& key) { return QStringLiteral("Eliminar '") + key + QStringLiteral("'?"); }
inline const QString deleteAllTitle = QStringLiteral("Eliminar TODAS las variables?");
inline QString deleteAllConfirm(int n) { return QStringLiteral("Eliminar ") + QString::number(n) + QStringLiteral(" variables"); }
inline const QString deleteAllMessage =
    QStringLiteral("Esta acción no se puede deshacer. Se eliminarán todas las variables de todos los proyectos.");
inline const QString repairProblemsTitle = QStringLiteral("Reparar problemas?");
inline QString repairProblemsMessage(int projectIDs, int variables, int environments) {
    return QStringLiteral("Esto:\n• Asignará projectID a ") + QString::number(projectIDs) +
           QStringLiteral(" variables\n• Eliminará ") + QString::number(variables) +
           QStringLiteral(" variables sin environments\n• Eliminará ") + QString::number(environments) +
           QStringLiteral(" environments huérfanos");
}
// Deleting an environment without a project asks first, like every other deletion of the screen.
inline const QString deleteEnvironmentTitle = QStringLiteral("Eliminar environment?");
inline QString deleteEnvironmentMessage(const QString& name) {
    return QStringLiteral("Eliminar '") + name + QStringLiteral("'?");
}
// A deletion or repair whose save failed: nothing was changed.
inline const QString saveFailedTitle = QStringLiteral("No se pudo guardar");

// ---- The inspector's editor ----
inline const QString editorTitle = QStringLiteral("Editar Variable");
inline const QString save = QStringLiteral("Guardar");
inline const QString informationSection = QStringLiteral("Información");
inline const QString keyLabel = QStringLiteral("Key");
inline const QString valueLabel = QStringLiteral("Value");
inline const QString secretLabel = QStringLiteral("Secret");
inline const QString maskedValue = QStringLiteral("••••••••");
inline const QString yes = QStringLiteral("Sí");
inline const QString no = QStringLiteral("No");
inline const QString projectSection = QStringLiteral("Proyecto");
inline const QString projectPicker = QStringLiteral("Asignar a proyecto");
inline const QString noneProject = QStringLiteral("Ninguno");
inline const QString environmentsSection = QStringLiteral("Environments");
inline const QString noEnvironmentsAvailable = QStringLiteral("No hay environments disponibles");
inline const QString rawSection = QStringLiteral("Datos raw");
inline const QString rawEmpty = QStringLiteral("(vacío)");
inline QString rawID(const QString& id) { return QStringLiteral("ID: ") + id; }
inline QString rawProjectID(const QString& text) { return QStringLiteral("projectID: ") + (text.isEmpty() ? rawEmpty : text); }
inline QString rawEnvironmentIDs(const QString& text) {
    return QStringLiteral("environmentIDs: ") + (text.isEmpty() ? rawEmpty : text);
}
inline const QString cannotSaveTitle = QStringLiteral("No se puede guardar la variable");
// The chosen project identifier (kept from the record) names no project of the list: the environments
// cannot be kept within it.
inline QString missingProject(const QString& projectID) {
    return QStringLiteral("No existe ningún proyecto con el ID '") + projectID + QStringLiteral("'");
}
inline const QString missingProjectSuggestion = QStringLiteral("Elige un proyecto de la lista o 'Ninguno'.");
// The record changed in the store (another program, another screen) since the editor loaded it.
inline const QString changedElsewhereTitle = QStringLiteral("Variable modificada en otro lugar");
inline QString changedElsewhereMessage(const QString& key) {
    return QStringLiteral("Otro programa ha modificado '") + key + QStringLiteral("' desde que abriste el editor.");
}
inline const QString changedElsewhereQuestion =
    QStringLiteral("¿Sobrescribir su cambio con el tuyo, o conservar su cambio y descartar el tuyo?");
inline const QString keepTheirChange = QStringLiteral("Conservar su cambio");
inline const QString overwrite = QStringLiteral("Sobrescribir");

} // namespace tolvo::app::diagnosticsText
