#pragma once

#include <QObject>

#include "Tolvo/Services/Lock/LockGate.hpp"
#include "Tolvo/Shell/ScenePhase.hpp"

namespace tolvo::app {

class BiometricAuthManager;
class SecuritySettings;

// The application-wide flags (migration running, privacy cover, backgrounded, first launch) and the
// lock: the application is locked while security is on and the user has not authenticated. Only the
// start-up task (isMigrating) and the scene-phase handling change the flags. GUI thread only.
//
// Locking:
// - at launch, when security is on and "Lock on Launch" is on (with it off a launch opens unlocked);
// - on the way to the background, when security and "Lock on Background" are on: at once with the
//   timeout "Immediate", otherwise when the application comes back after at least the timeout.
// The privacy cover shows from a move to inactive (security on) until the next activation.
class AppState : public QObject {
    Q_OBJECT

public:
    // Applies the launch rule at once.
    AppState(BiometricAuthManager& authManager, SecuritySettings& securitySettings, QObject* parent = nullptr);

    bool isMigrating() const { return isMigrating_; }
    void setMigrating(bool migrating);
    bool showPrivacyScreen() const { return showPrivacyScreen_; }
    bool hasBeenBackgrounded() const { return hasBeenBackgrounded_; }
    bool isFirstLaunch() const { return isFirstLaunch_; }

    bool isLocked() const;
    // The lock as the services and view models see it; it turns before isLockedChanged is emitted.
    LockGate& lockGate() { return lockGate_; }

    // The scene's phase moved from `from` to `to` (never called for the phase at launch).
    void handleScenePhaseChange(ScenePhase from, ScenePhase to);

signals:
    void isMigratingChanged(bool isMigrating);
    void showPrivacyScreenChanged(bool show);
    void isLockedChanged(bool locked);

private:
    void setShowPrivacyScreen(bool show);
    void lockStateMayHaveChanged();

    BiometricAuthManager& authManager_;
    SecuritySettings& securitySettings_;
    LockGate lockGate_;
    bool isMigrating_ = false;
    bool showPrivacyScreen_ = false;
    bool hasBeenBackgrounded_ = false;
    bool isFirstLaunch_ = true;
    bool wasLocked_ = false;
    // Went to the background with a lock timeout other than "Immediate": the return decides.
    bool lockDueOnReturn_ = false;
};

} // namespace tolvo::app
