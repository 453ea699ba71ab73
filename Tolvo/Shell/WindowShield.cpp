#include "Tolvo/Shell/WindowShield.hpp"

#include <QApplication>
#include <QToolTip>

#include "Tolvo/UI/AccessibilitySeal.hpp"

namespace tolvo::app {

namespace {
bool isOtherWindow(const QWidget* widget, const QWidget* mainWindow) {
    return widget != mainWindow && widget->isWindow() && widget->windowType() != Qt::Desktop;
}
} // namespace

void WindowShield::update(bool lockShown, bool privacyShown) {
    if (lockShown && !lockShown_) {
        // What privacy hid before the lock came was open before the lock: it waits for the unlock.
        hiddenForLock_ += std::exchange(hiddenForPrivacy_, {});
        hiddenForLock_ += hideOtherWindows();
        sealOtherWindows();
    }
    if (privacyShown && !privacyShown_) hiddenForPrivacy_ += hideOtherWindows();
    if (!privacyShown && privacyShown_) showAgain(hiddenForPrivacy_);
    if (!lockShown && lockShown_) {
        if (privacyShown)
            hiddenForPrivacy_ += std::exchange(hiddenForLock_, {});
        else
            showAgain(hiddenForLock_);
        // Last: what sealed windows asked for meanwhile comes now, over the windows as they were.
        unsealWindows();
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

int WindowShield::sealedWindowCount() const {
    int count = 0;
    for (const Sealed& sealed : sealedForLock_)
        if (sealed.window != nullptr) ++count;
    return count;
}

QList<QPointer<QWidget>> WindowShield::hideOtherWindows() const {
    // An open menu would close anyway as the cover takes the focus; close it now, for good.
    while (QWidget* popup = QApplication::activePopupWidget()) {
        if (!popup->close()) break;
    }
    QToolTip::hideText();
    QList<QPointer<QWidget>> hidden;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!isOtherWindow(widget, mainWindow_) || !widget->isVisible()) continue;
        const Qt::WindowType type = widget->windowType();
        if (type == Qt::Popup || type == Qt::ToolTip) continue;
        widget->hide();
        hidden.append(widget);
    }
    return hidden;
}

void WindowShield::sealOtherWindows() {
    // Every window but the main one, the hidden ones too: Qt answers for them all on the bus.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (!isOtherWindow(widget, mainWindow_)) continue;
        sealedForLock_.append({widget, widget->isEnabled()});
        widget->setEnabled(false);
        AccessibilitySeal::seal(widget);
    }
}

void WindowShield::unsealWindows() {
    for (const Sealed& sealed : std::exchange(sealedForLock_, {})) {
        if (sealed.window == nullptr) continue;
        if (sealed.wasEnabled) sealed.window->setEnabled(true);
        AccessibilitySeal::unseal(sealed.window);
    }
}

void WindowShield::showAgain(QList<QPointer<QWidget>>& windows) {
    for (const QPointer<QWidget>& window : std::exchange(windows, {}))
        if (window != nullptr) window->show();
}

} // namespace tolvo::app
