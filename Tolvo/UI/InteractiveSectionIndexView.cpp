/*
 * Implements the section index strip. Clicks, keys and a reader's press all lead to selectLetter,
 * which sets the highlighted title, emits tapped and starts the clear timer. Two states are kept
 * apart: selectedLetter_, the brief highlight that the timer clears, and keyboardIndex_, the
 * focus-framed cursor moved by the arrow keys, which is announced to readers while the strip has
 * focus. cellRect is the one geometry used for painting, hit testing and the accessible items.
 */
#include "Tolvo/UI/InteractiveSectionIndexView.hpp"

#include <algorithm>

#include <QAccessible>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include "Tolvo/Services/SingleShotTimer.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/TextStyle.hpp"

namespace tolvo::app {

namespace {
// The highlight disc: the cell's height scaled by 1.5, overhanging the cell.
constexpr int discDiameter = 24;
} // namespace

InteractiveSectionIndexView::InteractiveSectionIndexView(const QStringList& titles, QWidget* parent,
                                                         std::unique_ptr<SingleShotTimer> clearTimer)
    : QWidget(parent), titles_(titles), clearTimer_(clearTimer ? std::move(clearTimer) : std::make_unique<QtSingleShotTimer>()) {
    installAccessibleInterfaces();
    setObjectName(QStringLiteral("sectionIndex"));
    setAccessibleName(QStringLiteral("Section Index"));
    // With TabFocus only, a click never gives the strip focus, so mouse use shows no focus frame.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

InteractiveSectionIndexView::~InteractiveSectionIndexView() = default;

void InteractiveSectionIndexView::setTitles(const QStringList& titles) {
    if (titles == titles_) return;
    titles_ = titles;
    // The cursor is clamped into the new list without an announcement. For example, a cursor at 20
    // becomes 4 with five titles, and 0 with none. A highlighted title that is no longer listed
    // simply stops being drawn.
    keyboardIndex_ = std::clamp(keyboardIndex_, 0, std::max(0, static_cast<int>(titles_.size()) - 1));
    updateGeometry();
    update();
}

QSize InteractiveSectionIndexView::sizeHint() const {
    const int count = static_cast<int>(titles_.size());
    // Twenty-six titles give 26 × 16 + 25 × 2 = 466; with the padding that makes 482 high by 24
    // wide.
    const int cells = count == 0 ? 0 : count * cellHeight + (count - 1) * cellSpacing;
    return {cellWidth + trailingPadding, cells + 2 * verticalPadding};
}

QRect InteractiveSectionIndexView::cellRect(int index) const {
    if (index < 0 || index >= titles_.size()) return {};
    // The column is centred horizontally in the space left of the trailing padding.
    const int left = (width() - trailingPadding - cellWidth) / 2;
    // At the hint's width of 24, left is (24 - 4 - 20) / 2 = 0. The cell at index 3 starts at 8 +
    // 3 × 18 = 62.
    return {left, verticalPadding + index * (cellHeight + cellSpacing), cellWidth, cellHeight};
}

// Points in the padding or in the 2-pixel gaps between cells belong to no cell and give -1.
int InteractiveSectionIndexView::indexAt(const QPoint& point) const {
    for (int index = 0; index < titles_.size(); ++index)
        if (cellRect(index).contains(point)) return index;
    return -1;
}

void InteractiveSectionIndexView::setSelectedLetter(std::optional<QString> letter) {
    // An unchanged value costs no repaint and no selectedLetterChanged signal.
    if (letter == selectedLetter_) return;
    selectedLetter_ = std::move(letter);
    update();
    emit selectedLetterChanged();
}

void InteractiveSectionIndexView::selectLetter(const QString& title) {
    setSelectedLetter(title);
    emit tapped(title);
    // The clear of the first tap stands: a later tap within the delay does not put it off.
    if (!clearTimer_->isActive()) clearTimer_->start(clearDelay, [this] { setSelectedLetter(std::nullopt); });
}

void InteractiveSectionIndexView::activateIndex(int index) {
    if (index < 0 || index >= titles_.size()) return;
    // The cursor moves, and is announced when focused, before tapped is emitted.
    moveKeyboardIndex(index);
    selectLetter(titles_.at(index));
}

void InteractiveSectionIndexView::moveKeyboardIndex(int index) {
    // A repeated click on the current cell announces nothing again.
    if (index == keyboardIndex_) return;
    keyboardIndex_ = index;
    update();
    announceKeyboardIndex();
}

void InteractiveSectionIndexView::announceKeyboardIndex() {
    if (!hasFocus() || titles_.isEmpty()) return;
    QAccessibleEvent event(this, QAccessible::Focus);
    // The Focus event names the item by its child index, which the accessible list maps to a
    // title.
    event.setChild(keyboardIndex_);
    QAccessible::updateAccessibility(&event);
}

void InteractiveSectionIndexView::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    // Announcements are skipped while the strip is unfocused, so gaining focus reports where the
    // cursor already stands.
    announceKeyboardIndex();
}

void InteractiveSectionIndexView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    QColor disc = colors.color(QPalette::WindowText);
    disc.setAlphaF(0.12);
    for (int index = 0; index < titles_.size(); ++index) {
        const QString& title = titles_.at(index);
        const QRect cell = cellRect(index);
        const bool selected = selectedLetter_ && *selectedLetter_ == title;
        if (selected) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(disc);
            // The 24-pixel disc on a 20 × 16 cell overhangs 2 pixels at each side and 4 pixels
            // above and below, into the 2-pixel gaps.
            painter.drawEllipse(QRectF(cell).center(), discDiameter / 2.0, discDiameter / 2.0);
        }
        if (hasFocus() && index == keyboardIndex_) {
            painter.setPen(QPen(colors.color(QPalette::Highlight), 1.5));
            painter.setBrush(Qt::NoBrush);
            // The inset of half the 1.5-pixel pen keeps the whole stroke inside the cell.
            painter.drawRoundedRect(QRectF(cell).adjusted(0.75, 0.75, -0.75, -0.75), 4, 4);
        }
        painter.setFont(fontFor(TextStyle::Caption2, FontDesign::Default, selected ? QFont::Bold : QFont::Medium));
        painter.setPen(selected ? colors.color(QPalette::WindowText) : etherealSecondary(colors));
        painter.drawText(cell, Qt::AlignCenter, title);
    }
}

void InteractiveSectionIndexView::mousePressEvent(QMouseEvent* event) {
    const int index = indexAt(event->position().toPoint());
    // Other buttons, and presses outside any cell, go to QWidget.
    if (event->button() != Qt::LeftButton || index < 0) {
        QWidget::mousePressEvent(event);
        return;
    }
    activateIndex(index);
}

void InteractiveSectionIndexView::keyPressEvent(QKeyEvent* event) {
    const int count = static_cast<int>(titles_.size());
    if (count == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    // The arrows stop at the ends and do not wrap: Up at 0 stays at 0.
    case Qt::Key_Up: moveKeyboardIndex(std::max(0, keyboardIndex_ - 1)); return;
    case Qt::Key_Down: moveKeyboardIndex(std::min(count - 1, keyboardIndex_ + 1)); return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    // The cursor is already on this title, so only the tap itself is needed.
    case Qt::Key_Space: selectLetter(titles_.at(keyboardIndex_)); return;
    default: break;
    }
    // Typing a title jumps to it.
    const QString typed = event->text();
    if (!typed.isEmpty()) {
        for (int index = 0; index < count; ++index) {
            // The whole title must equal one key event's text, ignoring case: typing "b" matches
            // "B". With duplicate titles, the first one wins.
            if (titles_.at(index).compare(typed, Qt::CaseInsensitive) == 0) {
                activateIndex(index);
                return;
            }
        }
    }
    // Keys the strip does not use go to QWidget, which passes them on to the parent.
    QWidget::keyPressEvent(event);
}

} // namespace tolvo::app
