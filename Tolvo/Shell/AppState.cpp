/*
 * Decides the application's lock and its shell flags from the authenticator and the security
 * settings. Lock changes from either source funnel into lockStateMayHaveChanged, which turns the
 * LockGate before it emits isLockedChanged. Scene-phase changes apply the background-lock rules
 * and drive the privacy cover.
 */
#include "Tolvo/Shell/AppState.hpp"

#include <utility>

#include "Tolvo/Services/Lock/BiometricAuthManager.hpp"
#include "Tolvo/Services/Lock/SecuritySettings.hpp"

namespace tolvo::app {

AppState::AppState(BiometricAuthManager& authManager, SecuritySettings& securitySettings, QObject* parent)
    : QObject(parent), authManager_(authManager), securitySettings_(securitySettings) {
    // The authenticator always starts locked; "Lock on Launch" decides whether that lock stands.
    if (securitySettings_.isSecurityEnabled() && !securitySettings_.requireAuthOnLaunch()) authManager_.setUnlocked(true);
    // The launch state is recorded before the signals are connected, so later changes are compared
    // with it.
    wasLocked_ = isLocked();
    lockGate_.setLocked(wasLocked_);
    connect(&authManager_, &BiometricAuthManager::isUnlockedChanged, this, &AppState::lockStateMayHaveChanged);
    connect(&securitySettings_, &SecuritySettings::isSecurityEnabledChanged, this, &AppState::lockStateMayHaveChanged);
}

// The lock is worked out on each call and never stored. wasLocked_ only remembers it for change
// detection.
bool AppState::isLocked() const { return securitySettings_.isSecurityEnabled() && !authManager_.isUnlocked(); }

void AppState::setMigrating(bool migrating) {
    if (isMigrating_ == migrating) return;
    isMigrating_ = migrating;
    emit isMigratingChanged(migrating);
}

void AppState::setShowPrivacyScreen(bool show) {
    if (showPrivacyScreen_ == show) return;
    showPrivacyScreen_ = show;
    emit showPrivacyScreenChanged(show);
}

void AppState::lockStateMayHaveChanged() {
    const bool locked = isLocked();
    // Both signal sources call this, so it emits only on a real transition. For example, turning
    // security on while the authenticator is unlocked emits nothing.
    if (locked == wasLocked_) return;
    wasLocked_ = locked;
    lockGate_.setLocked(locked);
    emit isLockedChanged(locked);
}

void AppState::handleScenePhaseChange(ScenePhase, ScenePhase to) {
    // This is read once on entry, so every branch below sees the settings as they were when the
    // phase changed.
    const bool lockOnBackground = securitySettings_.isSecurityEnabled() && securitySettings_.requireAuthOnBackground();
    switch (to) {
    case ScenePhase::background:
        hasBeenBackgrounded_ = true;
        if (lockOnBackground) {
            securitySettings_.recordLastActiveTime();
            // With "Immediate" the lock falls at once. Any other timeout defers the decision to
            // the next activation, which shouldLock() judges against the recorded time.
            if (securitySettings_.lockTimeout() == SecuritySettings::LockTimeout::immediate)
                authManager_.setUnlocked(false);
            else
                lockDueOnReturn_ = true;
        }
        break;
    case ScenePhase::inactive:
        if (securitySettings_.isSecurityEnabled()) setShowPrivacyScreen(true);
        break;
    case ScenePhase::active:
        // Back after the grace period: lock before the privacy cover goes, so the content never shows.
        if (std::exchange(lockDueOnReturn_, false) && lockOnBackground && authManager_.isUnlocked() &&
            securitySettings_.shouldLock())
            authManager_.setUnlocked(false);
        setShowPrivacyScreen(false);
        // The backgrounded flag stays set while the application comes back locked, and clears only
        // once it is unlocked.
        if (authManager_.isUnlocked()) hasBeenBackgrounded_ = false;
        // Any activation, locked or not, ends the first launch.
        isFirstLaunch_ = false;
        break;
    }
}

} // namespace tolvo::app
