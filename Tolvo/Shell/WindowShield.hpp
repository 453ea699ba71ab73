#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace tolvo::app {

// Covers drawn inside the main window do not reach the application's other windows (sheets, alerts,
// file dialogs). While the lock or the privacy cover is up, those windows are hidden, and they come
// back as the covers go: the lock's windows when the application is unlocked, the privacy cover's when
// it goes, except those that were open before a lock that is still up. Windows opened while the lock
// is up (its password dialog and alerts) are the lock's own and stay, unless the privacy cover comes.
class WindowShield {
public:
    explicit WindowShield(QWidget* mainWindow) : mainWindow_(mainWindow) {}

    // Tell the shield the covers' current state after each change.
    void update(bool lockShown, bool privacyShown);

    int hiddenWindowCount() const;

private:
    QList<QPointer<QWidget>> hideOtherWindows() const;
    static void showAgain(QList<QPointer<QWidget>>& windows);

    QPointer<QWidget> mainWindow_;
    bool lockShown_ = false;
    bool privacyShown_ = false;
    QList<QPointer<QWidget>> hiddenForLock_;
    QList<QPointer<QWidget>> hiddenForPrivacy_;
};

} // namespace tolvo::app
