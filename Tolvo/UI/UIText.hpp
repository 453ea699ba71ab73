#pragma once

#include <QString>

// Texts the screen structure itself shows, in one table.
namespace tolvo::app::uiText {

inline const QString back = QStringLiteral("Back");
inline const QString ok = QStringLiteral("OK");
inline const QString cancel = QStringLiteral("Cancel");
// The toolbar's button for the items that do not fit (a page's own "More" menu may stand beside it).
inline const QString moreItems = QStringLiteral("More Toolbar Items");

// The buttons inside a filter field.
inline const QString searchFieldSearch = QStringLiteral("Search");
inline const QString searchFieldClear = QStringLiteral("Clear");

// A searchable list whose search finds nothing.
inline QString noSearchResultsTitle(const QString& searchText) {
    return QStringLiteral("No Results for \u201C%1\u201D").arg(searchText);
}
inline const QString noSearchResultsDescription = QStringLiteral("Check the spelling or try a new search.");

// A screen's write waits while another program (tolvo-mcp) holds the store's write lock.
inline const QString waitingForStore =
    QStringLiteral("Another program is saving to Tolvo\u2019s data. Waiting for it to finish\u2026");

// A page closed because another program (tolvo-mcp) deleted the record it showed.
inline const QString projectDeletedElsewhere = QStringLiteral("Project Deleted Elsewhere");
inline const QString environmentDeletedElsewhere = QStringLiteral("Environment Deleted Elsewhere");
inline const QString variableDeletedElsewhere = QStringLiteral("Variable Deleted Elsewhere");
inline QString projectDeletedByAnotherProgram(const QString& name) {
    return QStringLiteral("The project \u201C%1\u201D was deleted by another program.").arg(name);
}
inline QString environmentDeletedByAnotherProgram(const QString& name) {
    return QStringLiteral("The environment \u201C%1\u201D was deleted by another program.").arg(name);
}
inline QString variableDeletedByAnotherProgram(const QString& name) {
    return QStringLiteral("The variable \u201C%1\u201D was deleted by another program.").arg(name);
}
inline const QString screensClosed = QStringLiteral("The screens that showed it were closed.");
inline const QString screensClosedTypedTextLost =
    QStringLiteral("The screens that showed it were closed. What you typed there was not saved: copy it now if you still "
                   "need it.");
inline const QString copyTypedName = QStringLiteral("Copy Typed Name");
inline const QString copyTypedKey = QStringLiteral("Copy Typed Key");
inline const QString copyTypedValue = QStringLiteral("Copy Typed Value");
inline const QString copyTypedNotes = QStringLiteral("Copy Typed Notes");
inline const QString copyTypedText = QStringLiteral("Copy Typed Text");

// A text for a QAction, button or menu shown as written: Qt would take a single "&" ("Export & Share")
// for a mnemonic marker and hide it.
inline QString literal(const QString& text) { return QString(text).replace(QLatin1Char('&'), QStringLiteral("&&")); }

} // namespace tolvo::app::uiText
