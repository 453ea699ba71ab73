#include "Tolvo/Screens/Environments/EnvironmentIconGrid.hpp"

#include <algorithm>

namespace tolvo::app {

EnvironmentIconGrid::EnvironmentIconGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("environmentIconGrid"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void EnvironmentIconGrid::setIcons(const QStringList& icons) {
    QStringList current;
    for (IconButton* button : buttons_) current << button->symbol();
    if (current == icons) return;

    int focusedPosition = -1;
    for (int index = 0; index < buttons_.size(); ++index)
        if (buttons_[index]->hasFocus()) focusedPosition = index;
    qDeleteAll(buttons_);
    buttons_.clear();
    for (const QString& icon : icons) {
        auto* button = new IconButton(icon, QStringLiteral("environmentIcon_"), IconButton::Look::accentFill, this);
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
    for (IconButton* button : buttons_) button->setSelected(button->symbol() == icon);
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

void EnvironmentIconGrid::placeButtons() { placeIconButtons(buttons_, width(), columns, columnSpacing, rowSpacing); }

} // namespace tolvo::app
