#include "Tolvo/Screens/Projects/ProjectIconGrid.hpp"

#include <algorithm>

namespace tolvo::app {

ProjectIconGrid::ProjectIconGrid(const QStringList& symbols, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("projectIconGrid"));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    for (const QString& symbol : symbols) {
        auto* cell = new IconButton(symbol, QStringLiteral("projectIcon_"), IconButton::Look::quietFill, this);
        connect(cell, &QAbstractButton::clicked, this, [this, symbol] { emit symbolChosen(symbol); });
        cells_.append(cell);
    }
    // Tab follows the reading order.
    for (int index = 1; index < cells_.size(); ++index) setTabOrder(cells_[index - 1], cells_[index]);
    placeCells();
}

void ProjectIconGrid::setSelectedSymbol(const QString& symbol) {
    for (IconButton* cell : cells_) cell->setSelected(cell->symbol() == symbol);
}

int ProjectIconGrid::columnCount(int width) const {
    return std::max(1, (width + columnSpacing) / (IconButton::cellSize + columnSpacing));
}

int ProjectIconGrid::heightForWidth(int width) const {
    const int columns = columnCount(width);
    const int rows = (static_cast<int>(cells_.size()) + columns - 1) / columns;
    if (rows == 0) return 2 * verticalInset;
    return 2 * verticalInset + rows * IconButton::cellSize + (rows - 1) * rowSpacing;
}

QSize ProjectIconGrid::sizeHint() const {
    const int width = 7 * IconButton::cellSize + 6 * columnSpacing;
    return {width, heightForWidth(width)};
}

// The height follows the width (heightForWidth); the minimum only keeps one cell in sight, so a
// scroll area never reserves the height of a single column.
QSize ProjectIconGrid::minimumSizeHint() const { return {IconButton::cellSize, IconButton::cellSize + 2 * verticalInset}; }

void ProjectIconGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeCells();
}

void ProjectIconGrid::placeCells() {
    // Flexible columns share the width; each cell sits centred in its column, so the grid is centred.
    placeIconButtons(cells_, width(), columnCount(width()), columnSpacing, rowSpacing, verticalInset);
}

} // namespace tolvo::app
