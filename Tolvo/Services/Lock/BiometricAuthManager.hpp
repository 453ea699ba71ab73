#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "Tolvo/Services/Lock/Authenticator.hpp"

namespace tolvo::app {

// The application's one authenticator for the app lock: whether the content may be shown
// (isUnlocked), which biometry the machine offers, and the unlock itself. GUI thread only.
class BiometricAuthManager : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isUnlocked READ isUnlocked WRITE setUnlocked NOTIFY isUnlockedChanged)
    Q_PROPERTY(BiometricType biometricType READ biometricType NOTIFY biometricTypeChanged)

public:
    enum class BiometricType { faceID, touchID, none };
    Q_ENUM(BiometricType)

    static QString displayName(BiometricType type);
    // The symbol name screens look their icon up by.
    static QString iconName(BiometricType type);

    // Reasons shown in the password dialog.
    static const QString unlockReason;   // the lock screen
    static const QString testReason;     // the security settings' test
    static const QString passcodeReason; // the password fallback, whatever the caller's reason

    // Called once with the outcome of an authentication, on the GUI thread.
    using Completion = std::function<void(bool success)>;

    // Starts locked, whatever the machine offers: when no password check is possible the
    // application stays locked (and says so) rather than opening without one.
    explicit BiometricAuthManager(std::shared_ptr<Authenticator> authenticator, QObject* parent = nullptr);

    bool isUnlocked() const { return isUnlocked_; }
    // Written by authentication and by the application (locking on the way to the background,
    // unlocking after security was switched off).
    void setUnlocked(bool unlocked);

    BiometricType biometricType() const { return biometricType_; }
    void checkBiometricType();

    // Asked afresh on each read.
    bool isBiometricsAvailable() const;
    bool isPasscodeAvailable() const; // false: no password check is possible right now
    bool canEvaluatePolicy(Authenticator::Policy policy) const;

    // Unlocks: biometry first when available (falling back to the password when the user asks for
    // it or biometry is locked out), otherwise the password. Success sets isUnlocked; any failure,
    // cancelling included, leaves it as it was. `completion` is skipped when `context` is given and
    // destroyed before the answer; it may run before authenticate() returns.
    void authenticate(const QString& reason, Completion completion = {}, QObject* context = nullptr);
    void authenticateWithPasscode(Completion completion = {}, QObject* context = nullptr);

    // How the latest authentication ended, set before its completion runs: a completion told `false`
    // asks whether the user (or the system) cancelled the prompt, which is no failed check.
    Authenticator::Outcome lastOutcome() const { return lastOutcome_; }
    bool lastWasCancelled() const;

signals:
    void isUnlockedChanged(bool isUnlocked);
    void biometricTypeChanged(tolvo::app::BiometricAuthManager::BiometricType biometricType);

private:
    void setBiometricType(BiometricType type);

    std::shared_ptr<Authenticator> authenticator_;
    bool isUnlocked_ = false;
    BiometricType biometricType_ = BiometricType::none;
    Authenticator::Outcome lastOutcome_ = Authenticator::Outcome::notAvailable;
};

} // namespace tolvo::app
