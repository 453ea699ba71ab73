#pragma once

#include <string_view>

#include <QString>

// Every text of the import screens (the sheet, the conflict screen, the result) and of the import's
// records, in one table.
namespace tolvo::app::importText {

// Format names (also the badge titles) and their symbols.
inline constexpr std::string_view formatDotenv = ".env";
inline constexpr std::string_view formatJSON = "JSON";
inline constexpr std::string_view formatYAML = "YAML";
inline constexpr std::string_view formatUnknown = "Unknown";
inline const QString dotenvSymbol = QStringLiteral("doc.text");
inline const QString jsonSymbol = QStringLiteral("curlybraces");
inline const QString yamlSymbol = QStringLiteral("list.bullet.indent");
// The format badge as a reader hears it.
inline QString formatBadgeName(const QString& format) { return QStringLiteral("Format: %1").arg(format); }

// Resolutions, as the conflict screen's segments show them.
inline constexpr std::string_view resolutionOverwrite = "Overwrite";
inline constexpr std::string_view resolutionSkip = "Skip";
inline constexpr std::string_view resolutionKeepBoth = "Keep Both";

// The result's summary.
inline constexpr std::string_view summaryImported = "imported";
inline constexpr std::string_view summaryOverwritten = "overwritten";
inline constexpr std::string_view summarySkipped = "skipped";
inline constexpr std::string_view summaryErrors = "errors";
inline constexpr std::string_view summarySeparator = ", ";

// What the routine writes into records.
inline constexpr std::string_view keepBothSuffix = "_imported";
inline constexpr std::string_view keepBothNotesPrefix = "Imported copy of ";

// Why an entry failed (the validation messages come from the variable rules).
inline constexpr std::string_view variableGone = "The existing variable no longer exists";
inline constexpr std::string_view environmentGone = "The environment or its project no longer exists";
inline constexpr std::string_view secretNotStored = "The secret value could not be stored: ";
inline constexpr std::string_view saveFailed = "The variables could not be saved: ";
inline constexpr std::string_view changedMeanwhile = "The variable was changed by another program during the import";

// The import form.
inline const QString title = QStringLiteral("Import");
inline const QString contentHeader = QStringLiteral("Content");
inline const QString fileSymbol = QStringLiteral("doc.text");
inline const QString pasteFromClipboard = QStringLiteral("Paste from Clipboard");
inline const QString importFile = QStringLiteral("Import File...");
inline const QString clear = QStringLiteral("Clear");
inline const QString placeholder = QStringLiteral("Paste or drop your .env, JSON, or YAML file here");
inline const QString placeholderSymbol = QStringLiteral("square.and.arrow.down");
inline const QString editorName = QStringLiteral("Import text");
inline const QString optionsHeader = QStringLiteral("Options");
inline const QString markAllAsSecrets = QStringLiteral("Mark All as Secrets");
// "<n> variables auto-detected as secrets", plural for every count.
inline QString autoDetectedSecrets(qint64 n) { return QStringLiteral("%1 variables auto-detected as secrets").arg(n); }
// "1 variable already exist", "2 variables already exist": the one text with a singular form.
inline QString alreadyExist(qint64 n) {
    return QStringLiteral("%1 variable%2 already exist").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}
inline const QString warningSymbol = QStringLiteral("exclamationmark.triangle");
inline QString previewHeader(qint64 n) { return QStringLiteral("Preview (%1 variables)").arg(n); }
inline const QString secretSymbol = QStringLiteral("lock.fill");
inline const QString noVariablesTitle = QStringLiteral("No Variables Found");
inline const QString noVariablesDescription = QStringLiteral("Could not parse any variables from the input");
inline const QString cancel = QStringLiteral("Cancel");
inline QString importCount(qint64 n) { return QStringLiteral("Import %1").arg(n); }
inline const QString importing = QStringLiteral("Importing...");
inline const QString chooseFileTitle = QStringLiteral("Import File");
inline const QString fileFilter = QStringLiteral("Environment files (*.env .env* *.json *.yaml *.yml *.txt)");
// A file that could not be taken into the editor; the text stays as it was.
inline QString notUtf8(const QString& name) {
    return QStringLiteral("\u201C%1\u201D is not UTF-8 text, so nothing was changed.").arg(name);
}
inline QString unreadable(const QString& name) {
    return QStringLiteral("\u201C%1\u201D could not be read, so nothing was changed.").arg(name);
}
// The largest file "Import File..." takes: far above any real .env, JSON or YAML file, and small
// enough for the editor and the parser to stay quick.
inline constexpr qint64 maximumFileBytes = 10 * 1024 * 1024;
inline const QString maximumFileSize = QStringLiteral("10 MB");
inline QString tooLarge(const QString& name) {
    return QStringLiteral("\u201C%1\u201D is larger than %2, so nothing was changed.").arg(name, maximumFileSize);
}

// The conflict screen.
inline const QString conflictsTitle = QStringLiteral("Resolve Conflicts");
// "3 variables already exist in this environment", "1 variable already exist in this environment".
inline QString conflictBanner(qint64 n) {
    return QStringLiteral("%1 variable%2 already exist in this environment").arg(n).arg(n == 1 ? QString() : QStringLiteral("s"));
}
inline const QString bannerSymbol = QStringLiteral("exclamationmark.triangle.fill");
inline const QString quickActionsHeader = QStringLiteral("Quick Actions");
inline const QString overwriteAll = QStringLiteral("Overwrite All");
inline const QString overwriteAllSymbol = QStringLiteral("arrow.triangle.2.circlepath");
inline const QString skipAll = QStringLiteral("Skip All");
inline const QString skipAllSymbol = QStringLiteral("forward.fill");
inline const QString keepBothAll = QStringLiteral("Keep Both All");
inline const QString keepBothAllSymbol = QStringLiteral("doc.on.doc");
inline const QString conflictsHeader = QStringLiteral("Conflicts");
inline const QString existingLabel = QStringLiteral("Existing");
inline const QString incomingLabel = QStringLiteral("Incoming");
inline const QString arrowSymbol = QStringLiteral("arrow.right");
inline const QString resolutionLabel = QStringLiteral("Resolution");
inline const QString secretMask = QStringLiteral("[SECRET]");
inline const QString confirmImport = QStringLiteral("Import");

// The result.
inline const QString resultTitle = QStringLiteral("Import Complete");
inline const QString done = QStringLiteral("Done");
inline const QString successSymbol = QStringLiteral("checkmark.circle.fill");
inline const QString errorSymbol = QStringLiteral("exclamationmark.triangle.fill");
inline const QString failedKeysHeader = QStringLiteral("Not Imported");

} // namespace tolvo::app::importText
