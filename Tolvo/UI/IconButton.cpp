/*
 * Draws and wires one cell of an icon grid. The constructor makes each cell a checkable,
 * auto-exclusive button, so the IconButton siblings under one parent act as a single radio choice.
 * Every toggle recomputes which sibling takes the Tab focus. setSelected lets the editor's model
 * check or uncheck a cell from outside. paintEvent draws the cell according to its Look, and
 * placeIconButtons moves a list of cells into a grid.
 */
#include "Tolvo/UI/IconButton.hpp"

#include <QPainter>
#include <QPainterPath>

#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"

namespace tolvo::app {

namespace {
// With cellSize 44, a 22-pixel symbol leaves (44 - 22) / 2 = 11 pixels on each side.
constexpr int symbolSize = 22;
constexpr qreal cornerRadius = 8;
} // namespace

IconButton::IconButton(const QString& symbol, const QString& namePrefix, Look look, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), look_(look) {
    // The name joins the prefix and the symbol, so two grids with different prefixes never share a
    // cell name.
    setObjectName(namePrefix + symbol);
    setAccessibleName(SymbolIcon::spokenName(symbol));
    setToolTip(SymbolIcon::spokenName(symbol));
    setCheckable(true);
    setAutoExclusive(true);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(cellSize, cellSize);
    connect(this, &QAbstractButton::toggled, this, &IconButton::updateTabStop);
    // Runs once at construction because nothing has toggled yet; it only sees the siblings created
    // so far, and later toggles bring the group up to date.
    updateTabStop();
}

void IconButton::setSelected(bool selected) {
    if (selected == isChecked()) return;
    if (selected) {
        // Auto-exclusivity unchecks whichever sibling was checked, and both toggles rerun
        // updateTabStop.
        setChecked(true);
        return;
    }
    // An exclusive group keeps its checked button checked; the model may still choose none of them.
    setAutoExclusive(false);
    setChecked(false);
    // Exclusivity comes back at once, so later clicks still behave as one choice.
    setAutoExclusive(true);
}

void IconButton::updateTabStop() {
    QWidget* group = parentWidget();
    if (group == nullptr) return;
    const QList<IconButton*> cells = group->findChildren<IconButton*>(Qt::FindDirectChildrenOnly);
    // The Tab stop is the last checked direct IconButton child, or the first cell while none is
    // checked. For cells A, B and C with B checked, B gets StrongFocus and A and C get ClickFocus.
    // With ClickFocus, clicking still focuses a cell, but Tab skips it.
    IconButton* stop = cells.isEmpty() ? nullptr : cells.front();
    for (IconButton* cell : cells)
        if (cell->isChecked()) stop = cell;
    for (IconButton* cell : cells) cell->setFocusPolicy(cell == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the antialiased rounded edge inside the widget's rectangle.
    const QRectF cell = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor text = palette().color(QPalette::WindowText);
    QColor symbolColor;
    if (look_ == Look::accentFill) {
        QColor fill = palette().color(QPalette::Highlight);
        if (!isChecked()) {
            fill = etherealSecondary(palette());
            // setAlphaF replaces the secondary colour's alpha, so the fill is the text colour at
            // 0.2, not 0.6 × 0.2.
            fill.setAlphaF(0.2);
        }
        QPainterPath path;
        path.addRoundedRect(cell, cornerRadius, cornerRadius);
        painter.fillPath(path, fill);
        if (hasFocus()) {
            painter.setPen(
                QPen(isChecked() ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Highlight), 2));
            painter.drawRoundedRect(cell.adjusted(2, 2, -2, -2), cornerRadius - 2, cornerRadius - 2);
        }
        symbolColor = isChecked() ? QColor(Qt::white) : text;
    } else {
        if (isChecked()) {
            // The quaternary fill: the text colour at a tenth of its strength.
            QColor fill = text;
            fill.setAlphaF(0.1);
            QPainterPath path;
            path.addRoundedRect(cell, cornerRadius, cornerRadius);
            painter.fillPath(path, fill);
        }
        if (hasFocus()) {
            painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
            painter.drawRoundedRect(cell.adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
        }
        symbolColor = isChecked() ? text : etherealSecondary(palette());
    }
    // Integer division floors any odd leftover, so the symbol sits at most half a pixel up and
    // left of the true centre.
    const QRect symbolRect((width() - symbolSize) / 2, (height() - symbolSize) / 2, symbolSize, symbolSize);
    painter.drawPixmap(symbolRect.topLeft(), SymbolIcon::pixmap(symbol_, symbolRect.size(), symbolColor, devicePixelRatioF()));
}

void placeIconButtons(const QList<IconButton*>& buttons, int width, int columns, int columnSpacing, int rowSpacing, int top) {
    // columns must be at least one. For example, a width of 300 with 6 columns and spacing 4 gives
    // (300 - 20) / 6 ≈ 46.67 per column.
    const qreal columnWidth = (width - (columns - 1) * columnSpacing) / static_cast<qreal>(columns);
    for (int index = 0; index < buttons.size(); ++index) {
        const int row = index / columns;
        const int column = index % columns;
        // Continuing that example, column 2 starts at 2 × 50.67 + (46.67 - 44) / 2 ≈ 102.67. The
        // cast truncates this to 102.
        const qreal left = column * (columnWidth + columnSpacing) + (columnWidth - IconButton::cellSize) / 2;
        buttons[index]->move(static_cast<int>(left), top + row * (IconButton::cellSize + rowSpacing));
    }
}

} // namespace tolvo::app
