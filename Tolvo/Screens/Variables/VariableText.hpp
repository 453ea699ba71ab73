#pragma once

#include <string_view>

#include <QString>

// Every text of the variable screens' shared pieces (validation, row, copy), in one table. The
// validation messages are the product's own Spanish texts and stay exactly as they are.
namespace tolvo::app::variableText {

// Validation. The two duplicate prefixes differ only in their ending: "en '" names one environment
// (closed by an apostrophe), "en: " lists several.
inline constexpr std::string_view duplicateInEnvironmentPrefix = "Ya existe una variable con esta clave en '";
inline constexpr std::string_view duplicateInEnvironmentSuffix = "'";
inline constexpr std::string_view duplicateAcrossEnvironmentsPrefix = "Ya existe una variable con esta clave en: ";
inline constexpr std::string_view environmentListSeparator = ", ";
inline constexpr std::string_view emptyKey = "La clave de la variable no puede estar vac\u00EDa";
inline constexpr std::string_view noEnvironmentsSelected = "Selecciona al menos un entorno";
inline constexpr std::string_view duplicateRecoverySuggestion = "Edita la variable existente o elige un nombre diferente.";

// Row. A secret never shows its length: always eight bullets.
inline const QString secretMask = QStringLiteral("\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
inline const QString copied = QStringLiteral("Copied");
inline const QString copiedSymbol = QStringLiteral("checkmark");
inline const QString sharedBadge = QStringLiteral("Shared");

// Copy of a secret that could not be read: nothing was copied, and the row says so where "Copied"
// would have shown.
inline const QString copyFailed = QStringLiteral("Could Not Copy");
inline const QString copyFailedSymbol = QStringLiteral("exclamationmark.triangle");

// Deletion whose save failed: the variable and its secret stay.
inline const QString deleteFailedTitle = QStringLiteral("Could Not Delete Variable");

// Variables list.
inline const QString filterPrompt = QStringLiteral("Filter variables");
inline const QString add = QStringLiteral("Add");
inline const QString more = QStringLiteral("More");
inline const QString editEnvironment = QStringLiteral("Edit Environment");
inline const QString importMenu = QStringLiteral("Import...");
inline const QString exportMenu = QStringLiteral("Export...");
inline const QString noVariablesTitle = QStringLiteral("No Variables");
inline const QString noVariablesDescription = QStringLiteral("Add environment variables");
inline const QString addVariable = QStringLiteral("Add Variable");
inline const QString importFromFile = QStringLiteral("Import from File");
inline const QString copy = QStringLiteral("Copy");
inline const QString edit = QStringLiteral("Edit");
inline const QString deleteItem = QStringLiteral("Delete");
inline const QString sectionIndexName = QStringLiteral("Section Index");
inline const QString deleteVariableQuestion = QStringLiteral("\u00BFEliminar variable?");
inline QString deleteVariableMessage(const QString& key, bool shared) {
    return shared
               ? QStringLiteral("\u00BFEliminar '%1'? Esta variable es compartida y se eliminar\u00E1 de todos los environments.")
                     .arg(key)
               : QStringLiteral("\u00BFEliminar '%1'?").arg(key);
}
inline const QString deleteCancel = QStringLiteral("Cancelar");
inline const QString deleteConfirm = QStringLiteral("Eliminar");

// Variable editor.
inline const QString newVariableTitle = QStringLiteral("New Variable");
inline const QString editVariableTitle = QStringLiteral("Edit Variable");
inline const QString variableHeader = QStringLiteral("Variable");
inline const QString keyPlaceholder = QStringLiteral("KEY_NAME");
inline const QString valuePlaceholder = QStringLiteral("Value");
inline const QString secretToggle = QStringLiteral("Secret");
inline const QString secretMissing = QStringLiteral("Secret value not found. Enter a new value to repair.");
inline const QString secretMissingSymbol = QStringLiteral("exclamationmark.triangle.fill");
// Where a secret value really goes on this system (the record keeps only a placeholder).
inline const QString secretStoredWhere =
    QStringLiteral("Stored in the desktop keyring when one is available, and in the encrypted secrets file");
inline const QString secretStoredSymbol = QStringLiteral("lock.fill");
inline const QString appliesToHeader = QStringLiteral("Applies To");
inline const QString selectAtLeastOne = QStringLiteral("Select at least one environment");
inline const QString selectAtLeastOneSymbol = QStringLiteral("exclamationmark.triangle");
inline const QString regularVariable = QStringLiteral("Regular variable - only in this environment");
inline QString sharedVariable(qsizetype count) {
    return QStringLiteral("Shared variable - will appear in %1 environments").arg(count);
}
inline const QString notesHeader = QStringLiteral("Notes");
inline const QString notesPlaceholder = QStringLiteral("Optional notes");
inline const QString notesFooter = QStringLiteral("Add any additional information about this variable");
inline const QString deleteVariable = QStringLiteral("Delete Variable");
inline const QString deleteVariableConfirmMessage = QStringLiteral("Are you sure you want to delete this variable?");
inline const QString cancel = QStringLiteral("Cancel");
inline const QString addButton = QStringLiteral("Add");
inline const QString saveButton = QStringLiteral("Save");
inline const QString cannotSave = QStringLiteral("Cannot Save Variable");
inline const QString ok = QStringLiteral("OK");
inline const QString viewExisting = QStringLiteral("View Existing Variable");
inline const QString unknownError = QStringLiteral("Unknown error");
// The variable was deleted (for example by tolvo-mcp) while its editor was open.
inline const QString secretStorageUnavailable = QStringLiteral("No secret storage is available to keep this value.");
inline const QString variableGone = QStringLiteral("This variable no longer exists.");
// Save found the variable changed in the store since the editor opened it.
inline const QString changedElsewhereTitle = QStringLiteral("Variable Changed Elsewhere");
inline QString changedElsewhereMessage(const QString& key) {
    return QStringLiteral("\u201C%1\u201D was changed by another program after you opened it.").arg(key);
}
inline const QString changedElsewhereQuestion =
    QStringLiteral("Overwrite that change with yours, or keep that change and discard yours?");
inline const QString keepTheirChange = QStringLiteral("Keep Other Change");
inline const QString overwrite = QStringLiteral("Overwrite");

} // namespace tolvo::app::variableText
