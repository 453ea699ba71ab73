#pragma once

#include "Tolvo/UI/AppServices.hpp"
#include "Tolvo/UI/CoverOverlay.hpp"

class QLabel;
class QPushButton;
class QProgressBar;

namespace tolvo::app {

// The full-window cover while the application is locked: it asks the application's authenticator
// to unlock and never unlocks anything itself. Named "lockScreen"; its parts "lockIcon", "lockTitle",
// "lockMessage" and "unlockButton".
class LockScreen : public CoverOverlay {
    Q_OBJECT

public:
    // Uses the authenticator and the security settings of `services`.
    LockScreen(const AppServices& services, QWidget* covered, int layer);

    bool isAuthenticating() const { return isAuthenticating_; }
    QPushButton* unlockButton() const { return unlock_; }

    // Starts one authentication; does nothing while one is running.
    void authenticate();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void refresh();
    void setAuthenticating(bool authenticating);

    AppServices services_;
    QLabel* icon_;
    QPushButton* unlock_;
    QProgressBar* busy_;
    bool isAuthenticating_ = false;
};

} // namespace tolvo::app
