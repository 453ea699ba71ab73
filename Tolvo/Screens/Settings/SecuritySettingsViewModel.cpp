#include "Tolvo/Screens/Settings/SecuritySettingsViewModel.hpp"

#include "Tolvo/Services/Lock/BiometricAuthManager.hpp"
#include "Tolvo/Screens/Settings/SettingsText.hpp"

namespace tolvo::app {

namespace text = settingsText::security;
using BiometricType = BiometricAuthManager::BiometricType;

SecuritySettingsViewModel::SecuritySettingsViewModel(BiometricAuthManager& authManager, SecuritySettings& settings,
                                                     QObject* parent)
    : QObject(parent), authManager_(authManager), settings_(settings) {
    // Changes made elsewhere (the lock screen's own reset) show here too.
    connect(&settings_, &SecuritySettings::isSecurityEnabledChanged, this, &SecuritySettingsViewModel::settingsChanged);
    connect(&settings_, &SecuritySettings::requireAuthOnLaunchChanged, this, &SecuritySettingsViewModel::settingsChanged);
    connect(&settings_, &SecuritySettings::requireAuthOnBackgroundChanged, this, &SecuritySettingsViewModel::settingsChanged);
    connect(&settings_, &SecuritySettings::lockTimeoutChanged, this, &SecuritySettingsViewModel::settingsChanged);
    connect(&authManager_, &BiometricAuthManager::biometricTypeChanged, this, &SecuritySettingsViewModel::availabilityChanged);
}

QString SecuritySettingsViewModel::statusHeader() const {
    return authManager_.biometricType() == BiometricType::none ? text::authenticationHeader : text::biometricAuthenticationHeader;
}

QString SecuritySettingsViewModel::methodName() const { return BiometricAuthManager::displayName(authManager_.biometricType()); }

QString SecuritySettingsViewModel::methodSymbol() const { return BiometricAuthManager::iconName(authManager_.biometricType()); }

QString SecuritySettingsViewModel::availabilityText() const {
    if (authManager_.isBiometricsAvailable()) return text::available;
    if (authManager_.isPasscodeAvailable())
        // Without biometry the method named in the row is the password itself.
        return authManager_.biometricType() == BiometricType::none ? text::available : text::passwordAvailable;
    return text::notConfigured;
}

Tone SecuritySettingsViewModel::availabilityTone() const {
    if (authManager_.isBiometricsAvailable()) return Tone::green;
    if (authManager_.isPasscodeAvailable())
        return authManager_.biometricType() == BiometricType::none ? Tone::green : Tone::orange;
    return Tone::red;
}

bool SecuritySettingsViewModel::showsAvailableCheckmark() const {
    return authManager_.isBiometricsAvailable() ||
           (authManager_.biometricType() == BiometricType::none && authManager_.isPasscodeAvailable());
}

QString SecuritySettingsViewModel::warningFooter() const {
    return authManager_.isBiometricsAvailable() || authManager_.isPasscodeAvailable() ? QString() : text::noCheckFooter;
}

QString SecuritySettingsViewModel::requireFooter() const { return text::protectWith(methodName()); }

bool SecuritySettingsViewModel::isSecurityEnabled() const { return settings_.isSecurityEnabled(); }
bool SecuritySettingsViewModel::requireAuthOnLaunch() const { return settings_.requireAuthOnLaunch(); }
bool SecuritySettingsViewModel::requireAuthOnBackground() const { return settings_.requireAuthOnBackground(); }
SecuritySettingsViewModel::LockTimeout SecuritySettingsViewModel::lockTimeout() const { return settings_.lockTimeout(); }

void SecuritySettingsViewModel::setChecking(bool checking) {
    if (isChecking_ == checking) return;
    isChecking_ = checking;
    emit checkingChanged(checking);
}

void SecuritySettingsViewModel::withPasswordCheck(std::function<void()> onSuccess, QString* messageSlot, QString failure,
                                                  QString noCheck) {
    requireMessage_.clear();
    resetMessage_.clear();
    lockBehaviorMessage_.clear();
    if (!authManager_.isPasscodeAvailable()) {
        *messageSlot = std::move(noCheck);
        emit messagesChanged();
        emit settingsChanged();
        emit availabilityChanged();
        return;
    }
    setChecking(true);
    emit messagesChanged();
    authManager_.authenticateWithPasscode(
        [this, onSuccess = std::move(onSuccess), messageSlot, failure = std::move(failure)](bool success) {
            setChecking(false);
            if (success) {
                onSuccess();
            } else {
                // Cancelling the prompt is no failed check: the switch just goes back, without a word.
                if (!authManager_.lastWasCancelled()) *messageSlot = failure;
                emit messagesChanged();
                // The toggle showed the asked-for state while the check ran; it goes back.
                emit settingsChanged();
            }
            emit availabilityChanged();
        },
        this);
}

void SecuritySettingsViewModel::requestSecurityEnabled(bool enabled) {
    if (isChecking_) return;
    if (enabled == settings_.isSecurityEnabled()) {
        emit settingsChanged();
        return;
    }
    // Without a password check a lock could never be opened again, so it is never armed; nor can it
    // be taken off without one.
    withPasswordCheck(
        [this, enabled] {
            settings_.setSecurityEnabled(enabled);
            // The user has just authenticated: whichever way the lock went, the application is open.
            authManager_.setUnlocked(true);
        },
        &requireMessage_, enabled ? text::notTurnedOnFailed : text::notTurnedOffFailed,
        enabled ? text::notTurnedOnNoCheck : text::notTurnedOffNoCheck);
}

void SecuritySettingsViewModel::changeLockDetail(bool weakens, const std::function<void()>& write) {
    if (isChecking_) {
        // The control shows the stored value again.
        emit settingsChanged();
        return;
    }
    // With the lock off there is nothing to weaken; turning it on again asks for the password anyway.
    if (!weakens || !settings_.isSecurityEnabled()) {
        if (!lockBehaviorMessage_.isEmpty()) {
            lockBehaviorMessage_.clear();
            emit messagesChanged();
        }
        write();
        return;
    }
    withPasswordCheck(write, &lockBehaviorMessage_, text::notWeakenedFailed, text::notWeakenedNoCheck);
}

void SecuritySettingsViewModel::setRequireAuthOnLaunch(bool required) {
    changeLockDetail(!required && settings_.requireAuthOnLaunch(),
                     [this, required] { settings_.setRequireAuthOnLaunch(required); });
}

void SecuritySettingsViewModel::setRequireAuthOnBackground(bool required) {
    changeLockDetail(!required && settings_.requireAuthOnBackground(),
                     [this, required] { settings_.setRequireAuthOnBackground(required); });
}

void SecuritySettingsViewModel::setLockTimeout(LockTimeout timeout) {
    changeLockDetail(SecuritySettings::isLonger(timeout, settings_.lockTimeout()),
                     [this, timeout] { settings_.setLockTimeout(timeout); });
}

void SecuritySettingsViewModel::testAuthentication() {
    if (isChecking_) return;
    testResult_.clear();
    setChecking(true);
    emit messagesChanged();
    authManager_.authenticate(
        BiometricAuthManager::testReason,
        [this](bool success) {
            // A success has unlocked the application (it was unlocked already, or this sheet could
            // not be in use); it is left that way.
            setChecking(false);
            // A cancelled prompt tested nothing: the result stays empty, as before the test.
            if (success)
                testResult_ = text::authenticationSucceeded;
            else if (!authManager_.lastWasCancelled())
                testResult_ = text::authenticationFailed;
            emit messagesChanged();
            emit availabilityChanged();
        },
        this);
}

void SecuritySettingsViewModel::resetSecuritySettings() {
    if (isChecking_) return;
    withPasswordCheck(
        [this] {
            settings_.resetToDefaults();
            authManager_.setUnlocked(true);
        },
        &resetMessage_, text::notResetFailed, text::notResetNoCheck);
}

void SecuritySettingsViewModel::refreshAvailability() { emit availabilityChanged(); }

} // namespace tolvo::app
