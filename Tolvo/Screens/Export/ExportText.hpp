#pragma once

#include <QString>

// The texts of the export screens and the share dialog, in one table.
namespace tolvo::app::exportText {

// The environment export.
inline const QString exportTitle = QStringLiteral("Export");
inline const QString done = QStringLiteral("Done");
inline const QString exportFormatHeader = QStringLiteral("Export Format");
inline const QString exportFormatFooter = QStringLiteral("Choose the format for your environment variables");
inline const QString format = QStringLiteral("Format");
inline const QString secretsHeader = QStringLiteral("Secrets");
inline const QString includeSecretValues = QStringLiteral("Include Secret Values");
inline const QString secretValuesVisible = QStringLiteral("Secret values will be visible in the exported file");
inline QString secretsWillBeRedacted(int count) { return QStringLiteral("%1 secrets will be redacted").arg(count); }
inline const QString previewHeader = QStringLiteral("Preview");
inline QString variablesCount(int count) { return QStringLiteral("%1 variables").arg(count); }
inline const QString actionsHeader = QStringLiteral("Actions");
inline const QString copyToClipboard = QStringLiteral("Copy to Clipboard");
inline const QString copied = QStringLiteral("Copied!");
inline const QString saveAsFile = QStringLiteral("Save as File");
inline const QString share = QStringLiteral("Share");

// The project export.
inline const QString exportProjectTitle = QStringLiteral("Export Project");
inline const QString projectHeader = QStringLiteral("Project");
inline QString projectCounts(int environments, int variables) {
    return QStringLiteral("%1 environments \u00B7 %2 variables").arg(environments).arg(variables);
}
inline const QString exportOptionsHeader = QStringLiteral("Export Options");
inline const QString includeSecrets = QStringLiteral("Include Secrets");
inline const QString secretsVisibleInFile = QStringLiteral("Secrets will be visible in exported file");
inline const QString exportAndShare = QStringLiteral("Export & Share");
inline const QString exportAndShareFooter = QStringLiteral("Exports all environments and variables as a file you can share");

// The share dialog.
inline const QString shareTitle = QStringLiteral("Share");
inline const QString saveToFile = QStringLiteral("Save to File...");
inline const QString openInDefaultApplication = QStringLiteral("Open in Default Application");
inline const QString close = QStringLiteral("Close");
inline const QString holdsSecretsNote = QStringLiteral("This file holds secret values in plain text.");
inline const QString savedStatus = QStringLiteral("Saved.");
inline const QString saveFailedStatus = QStringLiteral("The file could not be saved.");
// A failed save, with the system's reason ("No space left on device", "Permission denied").
inline QString saveFailedBecause(const QString& reason) { return QStringLiteral("The file could not be saved: %1.").arg(reason); }
inline const QString saveFailedTitle = QStringLiteral("Could Not Save the File");
inline const QString copiedStatus = QStringLiteral("Copied to the clipboard.");
inline const QString openedStatus = QStringLiteral("Opened in the default application.");
inline const QString openFailedStatus = QStringLiteral("No application could open the file.");
inline const QString shareFileFailedStatus = QStringLiteral("The file to open could not be written.");
inline const QString openWarningTitle = QStringLiteral("Open File with Secret Values?");
inline const QString openWarningText = QStringLiteral("This file holds secret values in plain text.");
inline const QString openWarningDetail =
    QStringLiteral("The application that opens it may keep copies (recent files, autosave, backups) that Tolvo cannot "
                   "remove. Tolvo wipes its own copy 5 seconds after it is opened.");
inline const QString open = QStringLiteral("Open");
inline const QString cancel = QStringLiteral("Cancel");

// The save dialog.
inline const QString saveDialogTitle = QStringLiteral("Save as File");
inline const QString dotenvFilter = QStringLiteral("Environment files (*.env)");
inline const QString jsonFilter = QStringLiteral("JSON files (*.json)");
inline const QString yamlFilter = QStringLiteral("YAML files (*.yaml *.yml)");
inline const QString xcconfigFilter = QStringLiteral("Xcode configuration files (*.xcconfig)");

} // namespace tolvo::app::exportText
