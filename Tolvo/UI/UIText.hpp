#pragma once

#include <QString>

// Texts the screen structure itself shows, in one table.
namespace tolvo::app::uiText {

inline const QString back = QStringLiteral("Back");
inline const QString ok = QStringLiteral("OK");
inline const QString cancel = QStringLiteral("Cancel");

} // namespace tolvo::app::uiText
