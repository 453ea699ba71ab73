#pragma once

#include <QColor>
#include <QPalette>
#include <QPixmap>
#include <QString>

class QWidget;

namespace tolvo::app {

// The shared secondary text colour of lists (the palette's text at reduced strength, so it follows
// light and dark themes).
QColor etherealSecondary(const QPalette& palette);
// The tertiary colour, one step fainter (chevrons).
QColor etherealTertiary(const QPalette& palette);
// Gives a widget's text the secondary colour.
void setSecondaryTextColor(QWidget* widget);

// A symbol centred on a softly filled disc (the "thin material" of the design), as one pixmap of
// discSize × discSize device-independent pixels.
QPixmap symbolOnDisc(const QString& symbol, int discSize, int symbolSize, const QColor& symbolColor, const QPalette& palette,
                     qreal devicePixelRatio);
// A symbol in the palette's window-text colour centred on a rounded square filled with `fill`, as
// one pixmap of tileSize × tileSize device-independent pixels.
QPixmap symbolOnTile(const QString& symbol, int tileSize, int symbolSize, const QColor& fill, qreal cornerRadius,
                     const QPalette& palette, qreal devicePixelRatio);

} // namespace tolvo::app
