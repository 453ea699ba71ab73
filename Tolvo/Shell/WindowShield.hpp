#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

namespace tolvo::app {

// Covers drawn inside the main window do not reach the application's other windows (sheets, alerts,
// file and share dialogs, menus). While the lock or the privacy cover is up, those windows are
// hidden, and they come back as the covers go: the lock's windows when the application is unlocked,
// the privacy cover's when it goes, except those that were open before a lock that is still up.
// Windows opened while the lock is up (its password dialog and alerts) are the lock's own and stay,
// unless the privacy cover comes.
//
// The lock does more than hide: a hidden window is still there for the accessibility bus, with its
// texts and its buttons. While locked, every other window (shown or not, menus included) is also
// disabled and sealed (AccessibilitySeal), so no program can read or press anything in it, and open
// menus and tooltips are closed. Nothing is closed that the user could not open again as it was.
class WindowShield {
public:
    explicit WindowShield(QWidget* mainWindow) : mainWindow_(mainWindow) {}

    // Tell the shield the covers' current state after each change.
    void update(bool lockShown, bool privacyShown);

    int hiddenWindowCount() const;
    // Windows sealed and disabled by the lock now.
    int sealedWindowCount() const;

private:
    struct Sealed {
        QPointer<QWidget> window;
        bool wasEnabled = true;
    };

    QList<QPointer<QWidget>> hideOtherWindows() const;
    static void showAgain(QList<QPointer<QWidget>>& windows);
    void sealOtherWindows();
    void unsealWindows();

    QPointer<QWidget> mainWindow_;
    bool lockShown_ = false;
    bool privacyShown_ = false;
    QList<QPointer<QWidget>> hiddenForLock_;
    QList<QPointer<QWidget>> hiddenForPrivacy_;
    QList<Sealed> sealedForLock_;
};

} // namespace tolvo::app
