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

// Copy of a secret that could not be read: nothing was copied, and the list says so.
inline const QString copyFailedTitle = QStringLiteral("Could Not Copy");
inline const QString copyFailedMessage =
    QStringLiteral("The secret value could not be read from the keyring or the encrypted file, so nothing was copied.");

// Deletion whose save failed: the variable and its secret stay.
inline const QString deleteFailedTitle = QStringLiteral("Could Not Delete Variable");

} // namespace tolvo::app::variableText
