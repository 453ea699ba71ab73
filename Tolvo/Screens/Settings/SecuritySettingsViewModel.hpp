#pragma once

#include <functional>

#include <QList>
#include <QObject>
#include <QString>

#include "Tolvo/UI/SettingsForm.hpp"
#include "Tolvo/Services/Lock/SecuritySettings.hpp"

namespace tolvo::app {

class BiometricAuthManager;

// The state and commands of the "Security & Privacy" sheet over the two long-lived lock services.
//
// The app lock is only as good as the password that guards it, so every change that weakens or arms
// it needs a successful password check first: turning "Require Authentication" on (refused when the
// check fails or none is possible; the application stays unlocked, as the user just proved who they
// are), turning it off, resetting, and, while the lock is on, weakening one of its details ("Lock on
// Launch" or "Lock When Backgrounded" off, a longer timeout). A refused or cancelled check stores
// nothing. Strengthening a detail is written at once. The checks run in the authenticator, off the
// GUI thread; while one runs the guarded commands do nothing. GUI thread only.
class SecuritySettingsViewModel : public QObject {
    Q_OBJECT

public:
    using LockTimeout = SecuritySettings::LockTimeout;

    SecuritySettingsViewModel(BiometricAuthManager& authManager, SecuritySettings& settings, QObject* parent = nullptr);

    // The status row: the authentication method's name and symbol, and whether it can be used. Asked
    // afresh on each call.
    QString statusHeader() const;
    QString methodName() const;
    QString methodSymbol() const;
    QString availabilityText() const;
    Tone availabilityTone() const;
    bool showsAvailableCheckmark() const;
    // Set while no password check is possible.
    QString warningFooter() const;
    QString requireFooter() const;

    bool isSecurityEnabled() const;
    bool requireAuthOnLaunch() const;
    bool requireAuthOnBackground() const;
    LockTimeout lockTimeout() const;
    static QList<LockTimeout> lockTimeouts() { return SecuritySettings::allLockTimeouts(); }
    static QString lockTimeoutRowText(LockTimeout timeout) { return SecuritySettings::displayName(timeout); }

    // A password check asked for by this sheet is running.
    bool isChecking() const { return isChecking_; }
    // What became of the last refused "Require Authentication" change or reset; empty otherwise.
    QString requireMessage() const { return requireMessage_; }
    QString resetMessage() const { return resetMessage_; }
    // What became of the last refused weakening of a lock detail; empty otherwise.
    QString lockBehaviorMessage() const { return lockBehaviorMessage_; }
    // "Authentication succeeded" or "Authentication failed" after a test; empty before and after a
    // cancelled one.
    QString testResult() const { return testResult_; }

    // Checks the password, then turns the lock on or off; refuses with a message otherwise.
    void requestSecurityEnabled(bool enabled);
    // Written at once when they make the lock stronger (or the lock is off); otherwise after a
    // successful password check, and refused with a message when it fails.
    void setRequireAuthOnLaunch(bool required);
    void setRequireAuthOnBackground(bool required);
    void setLockTimeout(LockTimeout timeout);
    // Runs the authentication the lock screen runs and reports the outcome; a success leaves the
    // application unlocked.
    void testAuthentication();
    // After a successful password check: security off, lock on launch and when backgrounded on,
    // timeout immediate, and the application unlocked.
    void resetSecuritySettings();

    // Tells the sheet to ask availability again (it may have changed since it was drawn).
    void refreshAvailability();

signals:
    void settingsChanged();
    void availabilityChanged();
    void checkingChanged(bool checking);
    void messagesChanged();

private:
    void setChecking(bool checking);
    // Runs `onSuccess` after a successful password check; otherwise puts `failure` (or the text for
    // "no check is possible") into `messageSlot`, and nothing when the user cancelled the prompt.
    void withPasswordCheck(std::function<void()> onSuccess, QString* messageSlot, QString failure, QString noCheck);
    void changeLockDetail(bool weakens, const std::function<void()>& write);

    BiometricAuthManager& authManager_;
    SecuritySettings& settings_;
    bool isChecking_ = false;
    QString requireMessage_;
    QString resetMessage_;
    QString lockBehaviorMessage_;
    QString testResult_;
};

} // namespace tolvo::app
