#include "Tolvo/Screens/Projects/ProjectIconGrid.hpp"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"

namespace tolvo::app {

namespace {
constexpr int symbolSize = 22;
constexpr qreal cornerRadius = 8;
} // namespace

ProjectIconCell::ProjectIconCell(const QString& symbol, QWidget* parent) : QAbstractButton(parent), symbol_(symbol) {
    setObjectName(QStringLiteral("projectIcon_") + symbol);
    setAccessibleName(symbol);
    setToolTip(symbol);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(cellSize, cellSize);
}

void ProjectIconCell::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

void ProjectIconCell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cell = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const QColor text = palette().color(QPalette::WindowText);
    if (selected_) {
        // The quaternary fill: the text colour at a tenth of its strength.
        QColor fill = text;
        fill.setAlphaF(0.1);
        QPainterPath path;
        path.addRoundedRect(cell, cornerRadius, cornerRadius);
        painter.fillPath(path, fill);
    }
    if (hasFocus()) {
        QPen pen(palette().color(QPalette::Highlight), 2);
        painter.setPen(pen);
        painter.drawRoundedRect(cell.adjusted(1, 1, -1, -1), cornerRadius, cornerRadius);
    }
    const QColor color = selected_ ? text : etherealSecondary(palette());
    const QRect symbolRect((width() - symbolSize) / 2, (height() - symbolSize) / 2, symbolSize, symbolSize);
    painter.drawPixmap(symbolRect.topLeft(), SymbolIcon::pixmap(symbol_, symbolRect.size(), color, devicePixelRatioF()));
}

ProjectIconGrid::ProjectIconGrid(const QStringList& symbols, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("projectIconGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const QString& symbol : symbols) {
        auto* cell = new ProjectIconCell(symbol, this);
        connect(cell, &QAbstractButton::clicked, this, [this, symbol] { emit symbolChosen(symbol); });
        cells_.append(cell);
    }
    // Tab follows the reading order.
    for (int index = 1; index < cells_.size(); ++index) setTabOrder(cells_[index - 1], cells_[index]);
    placeCells();
}

void ProjectIconGrid::setSelectedSymbol(const QString& symbol) {
    for (ProjectIconCell* cell : cells_) cell->setSelected(cell->symbol() == symbol);
}

int ProjectIconGrid::columnCount(int width) const {
    return std::max(1, (width + columnSpacing) / (ProjectIconCell::cellSize + columnSpacing));
}

int ProjectIconGrid::heightForWidth(int width) const {
    const int columns = columnCount(width);
    const int rows = (static_cast<int>(cells_.size()) + columns - 1) / columns;
    if (rows == 0) return 2 * verticalInset;
    return 2 * verticalInset + rows * ProjectIconCell::cellSize + (rows - 1) * rowSpacing;
}

QSize ProjectIconGrid::sizeHint() const {
    const int width = 7 * ProjectIconCell::cellSize + 6 * columnSpacing;
    return {width, heightForWidth(width)};
}

// The height follows the width (heightForWidth); the minimum only keeps one cell in sight, so a
// scroll area never reserves the height of a single column.
QSize ProjectIconGrid::minimumSizeHint() const {
    return {ProjectIconCell::cellSize, ProjectIconCell::cellSize + 2 * verticalInset};
}

void ProjectIconGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCells();
}

void ProjectIconGrid::placeCells() {
    // Flexible columns share the width; each cell sits centred in its column, so the grid is centred.
    const int columns = columnCount(width());
    const qreal columnWidth = (width() - (columns - 1) * columnSpacing) / static_cast<qreal>(columns);
    for (int index = 0; index < cells_.size(); ++index) {
        const int row = index / columns;
        const int column = index % columns;
        const qreal left = column * (columnWidth + columnSpacing) + (columnWidth - ProjectIconCell::cellSize) / 2;
        const int top = verticalInset + row * (ProjectIconCell::cellSize + rowSpacing);
        cells_[index]->move(static_cast<int>(left), top);
    }
}

} // namespace tolvo::app
