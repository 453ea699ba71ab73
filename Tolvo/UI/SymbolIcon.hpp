#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>
#include <QStringList>

namespace tolvo::app {

// Icons by the symbol names that records and screens use ("folder.fill", "doc.text", ...), drawn from
// the bundled SVG set. A name the application does not know draws as a project's default symbol
// ("folder.fill"), so a record carrying any symbol name still looks like a record. The lookup holds no state beyond Qt's
// resources.
class SymbolIcon {
public:
    // Drawn in the palette's text colour at paint time (the disabled text colour for a disabled
    // icon, the highlighted text colour for a selected one), so it follows light and dark themes.
    static QIcon icon(const QString& symbolName);
    // Drawn in a fixed colour (status symbols in green, red, orange...).
    static QIcon icon(const QString& symbolName, const QColor& color);
    static QPixmap pixmap(const QString& symbolName, const QSize& size, const QColor& color, qreal devicePixelRatio = 1.0);

    static QIcon fallbackIcon();
    static bool isKnown(const QString& symbolName);
    // The Qt resource path of the drawing shown for the name (the default folder's for unknown names).
    static QString resourcePath(const QString& symbolName);
    static QStringList knownSymbols();
    // What the drawing shows, in words ("Folder" for "folder.fill"): the name a reader hears and a
    // tooltip shows, never the identifier. An unknown name says what it draws: the default folder.
    static QString spokenName(const QString& symbolName);
};

} // namespace tolvo::app
