#include "Tolvo/Screens/Environments/EnvironmentIconGrid.hpp"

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

IconButton::IconButton(const QString& icon, QWidget* parent) : QAbstractButton(parent), icon_(icon) {
    setObjectName(QStringLiteral("environmentIcon_") + icon);
    setAccessibleName(icon);
    setToolTip(icon);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(cellSize, cellSize);
}

void IconButton::setSelected(bool selected) {
    if (selected == selected_) return;
    selected_ = selected;
    setAccessibleDescription(selected ? QStringLiteral("selected") : QString());
    update();
}

void IconButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF cell = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor fill = palette().color(QPalette::Highlight);
    if (!selected_) {
        fill = etherealSecondary(palette());
        fill.setAlphaF(0.2);
    }
    QPainterPath path;
    path.addRoundedRect(cell, cornerRadius, cornerRadius);
    painter.fillPath(path, fill);
    if (hasFocus()) {
        painter.setPen(QPen(selected_ ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::Highlight), 2));
        painter.drawRoundedRect(cell.adjusted(2, 2, -2, -2), cornerRadius - 2, cornerRadius - 2);
    }
    const QColor color = selected_ ? QColor(Qt::white) : palette().color(QPalette::WindowText);
    const QRect symbolRect((width() - symbolSize) / 2, (height() - symbolSize) / 2, symbolSize, symbolSize);
    painter.drawPixmap(symbolRect.topLeft(), SymbolIcon::pixmap(icon_, symbolRect.size(), color, devicePixelRatioF()));
}

EnvironmentIconGrid::EnvironmentIconGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("environmentIconGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void EnvironmentIconGrid::setIcons(const QStringList& icons) {
    QStringList current;
    for (IconButton* button : buttons_) current << button->icon();
    if (current == icons) return;

    int focusedPosition = -1;
    for (int index = 0; index < buttons_.size(); ++index)
        if (buttons_[index]->hasFocus()) focusedPosition = index;
    qDeleteAll(buttons_);
    buttons_.clear();
    for (const QString& icon : icons) {
        auto* button = new IconButton(icon, this);
        button->setSelected(icon == selected_);
        connect(button, &QAbstractButton::clicked, this, [this, icon] { emit iconChosen(icon); });
        button->show();
        buttons_.append(button);
    }
    for (int index = 1; index < buttons_.size(); ++index) setTabOrder(buttons_[index - 1], buttons_[index]);
    if (focusedPosition >= 0 && focusedPosition < buttons_.size()) buttons_[focusedPosition]->setFocus();
    placeButtons();
    updateGeometry();
    emit iconsReplaced();
}

void EnvironmentIconGrid::setSelectedIcon(const QString& icon) {
    selected_ = icon;
    for (IconButton* button : buttons_) button->setSelected(button->icon() == icon);
}

QSize EnvironmentIconGrid::sizeHint() const {
    const int rows = std::max<int>(1, (static_cast<int>(buttons_.size()) + columns - 1) / columns);
    return {columns * IconButton::cellSize + (columns - 1) * columnSpacing,
            rows * IconButton::cellSize + (rows - 1) * rowSpacing};
}

QSize EnvironmentIconGrid::minimumSizeHint() const { return {columns * 10 + (columns - 1) * columnSpacing, sizeHint().height()}; }

void EnvironmentIconGrid::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeButtons();
}

void EnvironmentIconGrid::placeButtons() {
    const qreal columnWidth = (width() - (columns - 1) * columnSpacing) / static_cast<qreal>(columns);
    for (int index = 0; index < buttons_.size(); ++index) {
        const int row = index / columns;
        const int column = index % columns;
        const qreal left = column * (columnWidth + columnSpacing) + (columnWidth - IconButton::cellSize) / 2;
        buttons_[index]->move(static_cast<int>(left), row * (IconButton::cellSize + rowSpacing));
    }
}

} // namespace tolvo::app
