#pragma once

#include <QPointer>
#include <QString>
#include <QWindow>

#include "Tolvo/UI/AppServices.hpp"
#include "Tolvo/UI/CoverOverlay.hpp"

class QLabel;
class QPushButton;
class QProgressBar;

namespace tolvo::app {

// The full-window cover while the application is locked. It asks the application's authenticator to
// unlock (at once when it comes on screen, and from its button) and never unlocks anything itself. A
// lock that comes while the window is minimised asks once the window is back, not over whatever the
// user is doing meanwhile.
// Every failed attempt shows "Authentication Failed"; from the third one on it offers "Disable
// Security", which switches the lock off only after a successful password check. When no password
// check is possible on this system it says so and offers to quit.
//
// Named "lockScreen"; its parts "lockIcon", "lockTitle", "lockMessage", "unlockButton",
// "disableSecurityButton", "lockUnavailableMessage" and "lockQuitButton".
class LockScreen : public CoverOverlay {
    Q_OBJECT

public:
    // Uses the authenticator, the security settings and the alerts of `services`.
    LockScreen(const AppServices& services, QWidget* covered, int layer);

    bool isAuthenticating() const { return isAuthenticating_; }
    int failedAttempts() const { return failedAttempts_; }
    bool showsError() const { return showError_; }
    QPushButton* unlockButton() const { return unlock_; }
    QPushButton* disableSecurityButton() const { return disableSecurity_; }

    // One unlock attempt; does nothing while an authentication is running.
    void authenticate();
    // Checks the password, then turns the lock off (its other settings back to their defaults) and
    // unlocks. Without a successful check nothing changes and the attempt counts as a failure.
    void disableSecurity();

signals:
    // The user chose to quit because the application cannot be unlocked here.
    void quitRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void setAuthenticating(bool authenticating);
    void attemptFinished(bool success);
    void showFailure();
    // Runs the automatic prompt once the lock is really on screen (the window shown and not minimised).
    void promptWhenOnScreen();

    AppServices services_;
    QLabel* icon_;
    QPushButton* unlock_;
    QProgressBar* busy_;
    QPushButton* disableSecurity_;
    QLabel* unavailable_;
    QPushButton* quit_;
    bool isAuthenticating_ = false;
    bool showError_ = false;
    QString errorMessage_;
    int failedAttempts_ = 0;
    bool promptPending_ = false;
    QPointer<QWindow> exposeWatched_;
};

} // namespace tolvo::app
