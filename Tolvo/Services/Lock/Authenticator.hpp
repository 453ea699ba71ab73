#pragma once

#include <functional>

#include <QString>

namespace tolvo::app {

// What the app lock asks of the system's owner authentication: whether a policy can be evaluated
// now, which biometry the machine offers, and one evaluation with a reason text. On Linux the one
// form is PamAuthenticator (no biometry; the device-owner policy is the account password checked
// with PAM); tests supply fakes.
class Authenticator {
public:
    enum class Policy {
        biometrics,  // biometry only
        deviceOwner, // biometry or the account password
    };

    enum class Biometry { none, touchID, faceID, opticID };

    enum class Outcome {
        success,
        authenticationFailed,
        userCancel,
        systemCancel,
        userFallback,    // the user asked for the password instead of biometry
        biometryLockout, // too many failed biometric attempts
        notAvailable,    // the policy cannot be evaluated (no prompt, no account, PAM cannot check)
    };

    using Reply = std::function<void(Outcome)>;

    virtual ~Authenticator() = default;

    // Asked afresh on every call: availability may change while the application runs.
    virtual bool canEvaluate(Policy policy) const = 0;
    virtual Biometry biometry() const = 0;

    // Evaluates `policy`, showing `reason` to the user. `reply` is called exactly once, on the GUI
    // thread, possibly before evaluate() returns; it is dropped when the authenticator is destroyed
    // before it could answer.
    virtual void evaluate(Policy policy, const QString& reason, Reply reply) = 0;
};

} // namespace tolvo::app
