#include "Tolvo/UI/CoverOverlay.hpp"

#include <algorithm>

#include <QEvent>

namespace tolvo::app {

namespace {
// How many blocking covers hold a widget, and whether it was enabled before the first one did.
const char* const blockCountProperty = "tolvoCoverBlockCount";
const char* const enabledBeforeProperty = "tolvoCoverEnabledBefore";
} // namespace

CoverOverlay::CoverOverlay(QWidget* covered, int layer, bool blocksInput)
    : QWidget(covered), layer_(layer), blocksInput_(blocksInput) {
    setAttribute(Qt::WA_StyledBackground);
    setFocusPolicy(Qt::StrongFocus);
    setGeometry(covered->rect());
    covered->installEventFilter(this);
    hide();
    // A cover made while a blocking one of its layer or above is up lies under it like the rest of the
    // covered widget: it takes no input and cannot take the keyboard focus from it when it shows.
    for (QObject* child : covered->children())
        if (auto* cover = qobject_cast<CoverOverlay*>(child);
            cover != nullptr && cover != this && cover->blocking_ && cover->layer_ >= layer_)
            cover->hold(this);
}

CoverOverlay::~CoverOverlay() { unblock(); }

bool CoverOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget()) {
        if (event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
        // Something new laid over the window must not rise above a cover that is up.
        if (event->type() == QEvent::ChildAdded && isVisible()) restack();
    }
    return QWidget::eventFilter(watched, event);
}

void CoverOverlay::showEvent(QShowEvent* event) {
    setGeometry(parentWidget()->rect());
    raise();
    restack();
    block();
    QWidget::showEvent(event);
}

void CoverOverlay::hideEvent(QHideEvent* event) {
    unblock();
    QWidget::hideEvent(event);
}

// Raises every shown cover of the same widget, lowest layer first (equal layers keep their order).
void CoverOverlay::restack() {
    QList<CoverOverlay*> covers;
    for (QObject* child : parentWidget()->children())
        if (auto* cover = qobject_cast<CoverOverlay*>(child); cover != nullptr && cover->isVisible()) covers.append(cover);
    std::stable_sort(covers.begin(), covers.end(),
                     [](const CoverOverlay* a, const CoverOverlay* b) { return a->layer_ < b->layer_; });
    for (CoverOverlay* cover : covers) cover->raise();
}

void CoverOverlay::block() {
    if (!blocksInput_ || blocking_) return;
    blocking_ = true;
    for (QObject* child : parentWidget()->children()) {
        auto* widget = qobject_cast<QWidget*>(child);
        if (widget == nullptr || widget == this || widget->isWindow()) continue;
        // A cover of a higher layer lies above this one and keeps its input.
        if (auto* cover = qobject_cast<CoverOverlay*>(widget); cover != nullptr && cover->layer_ > layer_) continue;
        hold(widget);
    }
    setFocus(Qt::OtherFocusReason);
}

void CoverOverlay::hold(QWidget* widget) {
    const int count = widget->property(blockCountProperty).toInt();
    if (count == 0) {
        widget->setProperty(enabledBeforeProperty, widget->isEnabled());
        widget->setEnabled(false);
    }
    widget->setProperty(blockCountProperty, count + 1);
    blocked_.append(widget);
}

void CoverOverlay::unblock() {
    if (!blocking_) return;
    blocking_ = false;
    for (const QPointer<QWidget>& widget : std::as_const(blocked_)) {
        if (widget == nullptr) continue;
        const int count = widget->property(blockCountProperty).toInt() - 1;
        widget->setProperty(blockCountProperty, count > 0 ? QVariant(count) : QVariant());
        if (count <= 0) {
            widget->setEnabled(widget->property(enabledBeforeProperty).toBool());
            widget->setProperty(enabledBeforeProperty, QVariant());
        }
    }
    blocked_.clear();
}

} // namespace tolvo::app
