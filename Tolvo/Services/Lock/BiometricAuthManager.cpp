/*
 * Turns an Authenticator's policies and outcomes into the lock's unlocked state and a biometric
 * type for screens. authenticate tries the biometrics policy when it can be evaluated. Otherwise,
 * or after a fallback or lockout outcome, it goes to the device-owner policy through
 * authenticateWithPasscode. Each reply records lastOutcome_ before the caller's completion runs,
 * and only success writes isUnlocked. Completions are wrapped so that a destroyed caller context
 * skips them, and replies that arrive after the manager is gone are ignored.
 */
#include "Tolvo/Services/Lock/BiometricAuthManager.hpp"

#include <QPointer>

namespace tolvo::app {

using Policy = Authenticator::Policy;
using Outcome = Authenticator::Outcome;

const QString BiometricAuthManager::unlockReason = QStringLiteral("Unlock Tolvo");
const QString BiometricAuthManager::testReason = QStringLiteral("Test authentication");
const QString BiometricAuthManager::passcodeReason = QStringLiteral("Unlock Tolvo with your passcode");

namespace {

struct BiometricTypeText {
    BiometricAuthManager::BiometricType type;
    const char* displayName;
    const char* iconName;
};

constexpr BiometricTypeText biometricTypeTexts[] = {
    {BiometricAuthManager::BiometricType::faceID, "Face ID", "faceid"},
    {BiometricAuthManager::BiometricType::touchID, "Touch ID", "touchid"},
    // Without a sensor the account password is what unlocks; saying "Biometrics" would be untrue.
    {BiometricAuthManager::BiometricType::none, "Password", "lock.fill"},
};

// A linear lookup; a type missing from the table gets the last entry, the password texts.
const BiometricTypeText& textsOf(BiometricAuthManager::BiometricType type) {
    for (const auto& entry : biometricTypeTexts)
        if (entry.type == type) return entry;
    return biometricTypeTexts[2];
}

// Runs the caller's completion unless the object it belongs to has gone meanwhile.
BiometricAuthManager::Completion guarded(BiometricAuthManager::Completion completion, QObject* context) {
    // Always hands back something callable, so callers can invoke finish without checking it.
    if (!completion) return [](bool) {};
    // With no context, the completion is never skipped.
    if (context == nullptr) return completion;
    return [completion = std::move(completion), context = QPointer<QObject>(context)](bool success) {
        if (context) completion(success);
    };
}

} // namespace

QString BiometricAuthManager::displayName(BiometricType type) { return QString::fromUtf8(textsOf(type).displayName); }

QString BiometricAuthManager::iconName(BiometricType type) { return QString::fromUtf8(textsOf(type).iconName); }

BiometricAuthManager::BiometricAuthManager(std::shared_ptr<Authenticator> authenticator, QObject* parent)
    : QObject(parent), authenticator_(std::move(authenticator)) {
    // The type is read once here; changes on the machine show only after another
    // checkBiometricType call.
    checkBiometricType();
}

void BiometricAuthManager::setUnlocked(bool unlocked) {
    // Equal values emit nothing, so listeners hear only real changes.
    if (isUnlocked_ == unlocked) return;
    isUnlocked_ = unlocked;
    emit isUnlockedChanged(unlocked);
}

void BiometricAuthManager::setBiometricType(BiometricType type) {
    if (biometricType_ == type) return;
    biometricType_ = type;
    emit biometricTypeChanged(type);
}

void BiometricAuthManager::checkBiometricType() {
    // Biometrics that cannot be evaluated right now count as none, whatever biometry() would
    // report.
    if (!canEvaluatePolicy(Policy::biometrics)) {
        setBiometricType(BiometricType::none);
        return;
    }
    switch (authenticator_->biometry()) {
    case Authenticator::Biometry::touchID: setBiometricType(BiometricType::touchID); break;
    case Authenticator::Biometry::faceID:
    // The optical kind shares the face entry, so screens have only two sensor kinds to draw.
    case Authenticator::Biometry::opticID: setBiometricType(BiometricType::faceID); break;
    case Authenticator::Biometry::none: setBiometricType(BiometricType::none); break;
    }
}

bool BiometricAuthManager::canEvaluatePolicy(Policy policy) const {
    // A null authenticator makes every policy unavailable instead of being dereferenced.
    return authenticator_ && authenticator_->canEvaluate(policy);
}

bool BiometricAuthManager::isBiometricsAvailable() const { return canEvaluatePolicy(Policy::biometrics); }

bool BiometricAuthManager::lastWasCancelled() const {
    return lastOutcome_ == Outcome::userCancel || lastOutcome_ == Outcome::systemCancel;
}

bool BiometricAuthManager::isPasscodeAvailable() const { return canEvaluatePolicy(Policy::deviceOwner); }

void BiometricAuthManager::authenticate(const QString& reason, Completion completion, QObject* context) {
    Completion finish = guarded(std::move(completion), context);
    // On this path the caller's reason is not shown; the password path always uses passcodeReason.
    if (!canEvaluatePolicy(Policy::biometrics)) {
        authenticateWithPasscode(std::move(finish));
        return;
    }
    // A reply that outlives the manager finds this pointer null and returns without touching state
    // or calling the completion.
    QPointer<BiometricAuthManager> self(this);
    authenticator_->evaluate(Policy::biometrics, reason, [self, finish = std::move(finish)](Outcome outcome) {
        if (!self) return;
        self->lastOutcome_ = outcome;
        switch (outcome) {
        case Outcome::success:
            self->setUnlocked(true);
            finish(true);
            return;
        case Outcome::userFallback:
        // The password attempt reports through the same guarded completion, and its outcome then
        // replaces this one in lastOutcome_.
        case Outcome::biometryLockout: self->authenticateWithPasscode(finish); return;
        // Any other outcome, cancellation included, leaves isUnlocked as it was.
        default: finish(false); return;
        }
    });
}

void BiometricAuthManager::authenticateWithPasscode(Completion completion, QObject* context) {
    Completion finish = guarded(std::move(completion), context);
    if (!authenticator_) {
        // Recording notAvailable makes lastWasCancelled read false for this failure.
        lastOutcome_ = Outcome::notAvailable;
        finish(false);
        return;
    }
    QPointer<BiometricAuthManager> self(this);
    authenticator_->evaluate(Policy::deviceOwner, passcodeReason, [self, finish = std::move(finish)](Outcome outcome) {
        if (!self) return;
        self->lastOutcome_ = outcome;
        if (outcome == Outcome::success) self->setUnlocked(true);
        // A failure never calls setUnlocked(false), so an already unlocked manager stays unlocked
        // after a failed check.
        finish(outcome == Outcome::success);
    });
}

} // namespace tolvo::app
