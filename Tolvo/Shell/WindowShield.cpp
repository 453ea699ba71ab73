#include "Tolvo/Shell/WindowShield.hpp"

#include <QApplication>

namespace tolvo::app {

void WindowShield::update(bool lockShown, bool privacyShown) {
    if (lockShown && !lockShown_) {
        // What privacy hid before the lock came was open before the lock: it waits for the unlock.
        hiddenForLock_ += std::exchange(hiddenForPrivacy_, {});
        hiddenForLock_ += hideOtherWindows();
    }
    if (privacyShown && !privacyShown_) hiddenForPrivacy_ += hideOtherWindows();
    if (!privacyShown && privacyShown_) showAgain(hiddenForPrivacy_);
    if (!lockShown && lockShown_) {
        if (privacyShown)
            hiddenForPrivacy_ += std::exchange(hiddenForLock_, {});
        else
            showAgain(hiddenForLock_);
    }
    lockShown_ = lockShown;
    privacyShown_ = privacyShown;
}

int WindowShield::hiddenWindowCount() const {
    int count = 0;
    for (const auto& list : {hiddenForLock_, hiddenForPrivacy_})
        for (const auto& window : list)
            if (window != nullptr) ++count;
    return count;
}

QList<QPointer<QWidget>> WindowShield::hideOtherWindows() const {
    // An open menu would close anyway as the cover takes the focus; close it now, for good.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close()) break;
    }
    QList<QPointer<QWidget>> hidden;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget == mainWindow_ || !widget->isVisible() || !widget->isWindow()) continue;
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::Desktop) continue;
        widget->hide();
        hidden.append(widget);
    }
    return hidden;
}

void WindowShield::showAgain(QList<QPointer<QWidget>>& windows) {
    for (const QPointer<QWidget>& window : std::exchange(windows, {}))
        if (window != nullptr) window->show();
}

} // namespace tolvo::app
