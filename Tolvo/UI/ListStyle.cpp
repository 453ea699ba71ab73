/*
 * Derives the list colours from the palette's WindowText by replacing its alpha, so they follow
 * the theme. It also renders symbols on round or rounded-square backgrounds as pixmaps sized for
 * the device pixel ratio.
 */
#include "Tolvo/UI/ListStyle.hpp"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include "Tolvo/UI/SymbolIcon.hpp"

namespace tolvo::app {

namespace {
QColor withAlpha(QColor color, qreal alpha) {
    // The alpha is replaced, not multiplied. A half-transparent text colour becomes 0.6 opaque,
    // not 0.3.
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}
} // namespace

QColor etherealSecondary(const QPalette& palette) { return withAlpha(palette.color(QPalette::WindowText), 0.6); }

QColor etherealTertiary(const QPalette& palette) { return withAlpha(palette.color(QPalette::WindowText), 0.35); }

void setSecondaryTextColor(QWidget* widget) {
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, etherealSecondary(palette));
    // The second call reads the WindowText already changed above. Because the alpha is replaced,
    // it still yields the same colour, so labels and item views match.
    palette.setColor(QPalette::Text, etherealSecondary(palette));
    widget->setPalette(palette);
}

QPixmap symbolOnDisc(const QString& symbol, int discSize, int symbolSize, const QColor& symbolColor, const QPalette& palette,
                     qreal devicePixelRatio) {
    QPixmap pixmap(QSize(discSize, discSize) * devicePixelRatio);
    // The pixmap is sized in device pixels and painted in logical ones. A 32-pixel disc at ratio 2
    // is 64 × 64 device pixels.
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The disc is the text colour at 8 percent.
    painter.setBrush(withAlpha(palette.color(QPalette::WindowText), 0.08));
    painter.drawEllipse(QRectF(0, 0, discSize, discSize));
    const QPixmap glyph = SymbolIcon::pixmap(symbol, QSize(symbolSize, symbolSize), symbolColor, devicePixelRatio);
    // A 32-pixel disc with a 20-pixel symbol gives an offset of 6. Odd differences keep their half
    // pixel.
    const qreal offset = (discSize - symbolSize) / 2.0;
    painter.drawPixmap(QPointF(offset, offset), glyph);
    return pixmap;
}

QPixmap symbolOnTile(const QString& symbol, int tileSize, int symbolSize, const QColor& fill, qreal cornerRadius,
                     const QPalette& palette, qreal devicePixelRatio) {
    QPixmap tile(QSize(tileSize, tileSize) * devicePixelRatio);
    tile.setDevicePixelRatio(devicePixelRatio);
    tile.fill(Qt::transparent);
    QPainter painter(&tile);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, tileSize, tileSize), cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
    // Integer offset: a 29-pixel tile with a 20-pixel symbol gives 4, flooring 4.5.
    const int offset = (tileSize - symbolSize) / 2;
    painter.drawPixmap(
        offset, offset,
        SymbolIcon::pixmap(symbol, QSize(symbolSize, symbolSize), palette.color(QPalette::WindowText), devicePixelRatio));
    return tile;
}

} // namespace tolvo::app
