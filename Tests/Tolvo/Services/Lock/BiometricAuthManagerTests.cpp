/*
 * Tests drive BiometricAuthManager through a FakeAuthenticator that records each evaluation as a
 * policy and reason pair. The fake answers either at once from queuedOutcomes or later through
 * answer(). Cases cover how availability and the biometric type are derived and when a biometric
 * attempt falls back to the password. They also check when the unlocked flag and its change signal
 * move, what lastOutcome and lastWasCancelled report, and that a completion is dropped once its
 * caller or the manager is gone.
 */
#include <deque>
#include <memory>
#include <optional>

#include <QSignalSpy>
#include <gtest/gtest.h>

#include "TestDoubles/FakeAuthenticator.hpp"
#include "Tolvo/Services/Lock/BiometricAuthManager.hpp"

using tolvo::app::Authenticator;
using tolvo::app::BiometricAuthManager;
using tolvo::testing::FakeAuthenticator;
using Outcome = Authenticator::Outcome;
using Policy = Authenticator::Policy;
using BiometricType = BiometricAuthManager::BiometricType;

namespace {

struct Fixture {
    std::shared_ptr<FakeAuthenticator> authenticator = std::make_shared<FakeAuthenticator>();

    // Each test sets the fake's flags first and only then builds a manager over the same shared
    // fake.
    std::unique_ptr<BiometricAuthManager> makeManager() { return std::make_unique<BiometricAuthManager>(authenticator); }
};

// Runs one authentication and returns what its completion reported (none: not called).
std::optional<bool> authenticate(BiometricAuthManager& manager, const QString& reason) {
    // The optional stays empty unless the completion runs before authenticate returns, so "not
    // answered yet" can be told apart from false.
    std::optional<bool> result;
    manager.authenticate(reason, [&](bool success) { result = success; });
    return result;
}

} // namespace

TEST(BiometricAuthManager, StaysLockedWhenNoPasswordCheckIsPossible) {
    Fixture f;
    // With no device-owner check possible and notAvailable queued, every capability reads false
    // and the unlock attempt reports false.
    f.authenticator->deviceOwnerAvailable = false;
    f.authenticator->queuedOutcomes = {Outcome::notAvailable};
    auto manager = f.makeManager();

    EXPECT_FALSE(manager->isUnlocked());
    EXPECT_FALSE(manager->isPasscodeAvailable());
    EXPECT_FALSE(manager->isBiometricsAvailable());
    EXPECT_EQ(manager->biometricType(), BiometricType::none);
    EXPECT_EQ(authenticate(*manager, BiometricAuthManager::unlockReason), false);
    EXPECT_FALSE(manager->isUnlocked());
}

TEST(BiometricAuthManager, BiometricTypeComesFromTheAuthenticatorOnlyWhenBiometryCanBeEvaluated) {
    struct Case {
        bool biometricsAvailable;
        Authenticator::Biometry biometry;
        BiometricType expected;
    };
    // opticID is reported as faceID, and when biometrics cannot be evaluated even a touchID device
    // gives none.
    for (const Case& c : {Case{true, Authenticator::Biometry::touchID, BiometricType::touchID},
                          Case{true, Authenticator::Biometry::faceID, BiometricType::faceID},
                          Case{true, Authenticator::Biometry::opticID, BiometricType::faceID},
                          Case{true, Authenticator::Biometry::none, BiometricType::none},
                          Case{false, Authenticator::Biometry::touchID, BiometricType::none}}) {
        Fixture f;
        f.authenticator->biometricsAvailable = c.biometricsAvailable;
        f.authenticator->biometryKind = c.biometry;
        // The biometry's enum value goes into the failure message so the failing case can be
        // identified.
        EXPECT_EQ(f.makeManager()->biometricType(), c.expected) << static_cast<int>(c.biometry);
    }
}

TEST(BiometricAuthManager, BiometricTypeTexts) {
    EXPECT_EQ(BiometricAuthManager::displayName(BiometricType::faceID), "Face ID");
    EXPECT_EQ(BiometricAuthManager::iconName(BiometricType::faceID), "faceid");
    EXPECT_EQ(BiometricAuthManager::displayName(BiometricType::touchID), "Touch ID");
    EXPECT_EQ(BiometricAuthManager::iconName(BiometricType::touchID), "touchid");
    EXPECT_EQ(BiometricAuthManager::displayName(BiometricType::none), "Password");
    EXPECT_EQ(BiometricAuthManager::iconName(BiometricType::none), "lock.fill");
}

TEST(BiometricAuthManager, WithoutBiometryASuccessfulPasswordUnlocks) {
    Fixture f;
    auto manager = f.makeManager();
    QSignalSpy changes(manager.get(), &BiometricAuthManager::isUnlockedChanged);

    std::optional<bool> result;
    manager->authenticate(BiometricAuthManager::unlockReason, [&](bool success) { result = success; });
    // No outcome is queued, so the evaluation stays pending until answer() below, and the
    // completion must not have run yet.
    ASSERT_TRUE(f.authenticator->hasPendingEvaluation());
    EXPECT_FALSE(result.has_value()) << "answered before the password was checked";
    f.authenticator->answer(Outcome::success);

    EXPECT_EQ(result, true);
    EXPECT_TRUE(manager->isUnlocked());
    // Exactly one change is signalled, and it carries true.
    ASSERT_EQ(changes.count(), 1);
    EXPECT_EQ(changes.at(0).at(0).toBool(), true);
    // Only the password is asked, with the manager's own reason.
    ASSERT_EQ(f.authenticator->evaluations.size(), 1u);
    EXPECT_EQ(f.authenticator->evaluations[0].first, Policy::deviceOwner);
    EXPECT_EQ(f.authenticator->evaluations[0].second, "Unlock Tolvo with your passcode");
}

TEST(BiometricAuthManager, AFailedCancelledOrImpossiblePasswordCheckLeavesTheLockAsItWas) {
    // Each failing outcome is tried from both lock states, and none may change the state or emit
    // isUnlockedChanged.
    for (const Outcome outcome :
         {Outcome::authenticationFailed, Outcome::userCancel, Outcome::systemCancel, Outcome::notAvailable}) {
        for (const bool unlockedBefore : {false, true}) {
            Fixture f;
            f.authenticator->queuedOutcomes = {outcome};
            auto manager = f.makeManager();
            manager->setUnlocked(unlockedBefore);
            QSignalSpy changes(manager.get(), &BiometricAuthManager::isUnlockedChanged);

            EXPECT_EQ(authenticate(*manager, BiometricAuthManager::testReason), false) << static_cast<int>(outcome);
            EXPECT_EQ(manager->isUnlocked(), unlockedBefore);
            EXPECT_EQ(changes.count(), 0);
        }
    }
}

TEST(BiometricAuthManager, ACompletionToldFalseCanTellACancelFromAFailure) {
    struct Case {
        bool biometrics;
        std::deque<Outcome> outcomes;
        bool cancelled;
    };
    // Cancel outcomes count as cancelled even after a lockout fallback, because the last outcome
    // decides. userFallback followed by a failed password is not a cancel.
    for (const Case& c :
         {Case{false, {Outcome::userCancel}, true}, Case{false, {Outcome::systemCancel}, true},
          Case{false, {Outcome::authenticationFailed}, false}, Case{false, {Outcome::notAvailable}, false},
          Case{true, {Outcome::userCancel}, true}, Case{true, {Outcome::biometryLockout, Outcome::userCancel}, true},
          Case{true, {Outcome::userFallback, Outcome::authenticationFailed}, false}}) {
        Fixture f;
        f.authenticator->biometricsAvailable = c.biometrics;
        f.authenticator->queuedOutcomes = c.outcomes;
        auto manager = f.makeManager();
        std::optional<bool> cancelledSeen;
        manager->authenticate(BiometricAuthManager::testReason, [&](bool success) {
            EXPECT_FALSE(success);
            // lastWasCancelled is read inside the completion, so the manager must record the
            // outcome before it calls the completion.
            cancelledSeen = manager->lastWasCancelled();
        });
        EXPECT_EQ(cancelledSeen, c.cancelled) << static_cast<int>(c.outcomes.back());
        // lastOutcome is the outcome of the final evaluation, here the password one whenever a
        // fallback happened.
        EXPECT_EQ(manager->lastOutcome(), c.outcomes.back());
    }
}

TEST(BiometricAuthManager, BiometryUsesTheCallersReasonAndFallsBackToThePasswordOnlyWhenAskedOrLockedOut) {
    struct Case {
        Outcome biometricOutcome;
        std::optional<Outcome> passwordOutcome; // none: no password prompt may follow
        bool expected;
    };
    // Only userFallback and biometryLockout lead to a password prompt. Success, cancels, failures
    // and notAvailable end the attempt after the single biometric evaluation.
    for (const Case& c :
         {Case{Outcome::success, std::nullopt, true}, Case{Outcome::userFallback, Outcome::success, true},
          Case{Outcome::userFallback, Outcome::authenticationFailed, false},
          Case{Outcome::biometryLockout, Outcome::success, true}, Case{Outcome::biometryLockout, Outcome::userCancel, false},
          Case{Outcome::userCancel, std::nullopt, false}, Case{Outcome::systemCancel, std::nullopt, false},
          Case{Outcome::authenticationFailed, std::nullopt, false}, Case{Outcome::notAvailable, std::nullopt, false}}) {
        Fixture f;
        f.authenticator->biometricsAvailable = true;
        f.authenticator->biometryKind = Authenticator::Biometry::touchID;
        f.authenticator->queuedOutcomes = {c.biometricOutcome};
        if (c.passwordOutcome) f.authenticator->queuedOutcomes.push_back(*c.passwordOutcome);
        auto manager = f.makeManager();

        const auto trace = ::testing::Message() << "biometric outcome " << static_cast<int>(c.biometricOutcome);
        EXPECT_EQ(authenticate(*manager, BiometricAuthManager::unlockReason), c.expected) << trace;
        EXPECT_EQ(manager->isUnlocked(), c.expected) << trace;
        // Two evaluations are expected exactly when a password outcome was queued; any extra
        // prompt or missing fallback fails here.
        ASSERT_EQ(f.authenticator->evaluations.size(), c.passwordOutcome ? 2u : 1u) << trace;
        // The biometric prompt carries the plain unlock reason, while the password prompt carries
        // the manager's passcode wording.
        EXPECT_EQ(f.authenticator->evaluations[0], std::make_pair(Policy::biometrics, QString("Unlock Tolvo"))) << trace;
        if (c.passwordOutcome) {
            EXPECT_EQ(f.authenticator->evaluations[1],
                      std::make_pair(Policy::deviceOwner, QString("Unlock Tolvo with your passcode")))
                << trace;
        }
    }
}

TEST(BiometricAuthManager, ObserversHearOnlyRealChanges) {
    Fixture f;
    auto manager = f.makeManager();
    QSignalSpy changes(manager.get(), &BiometricAuthManager::isUnlockedChanged);
    // setUnlocked(false) on a locked manager and the repeated true emit nothing, which leaves
    // exactly two signals.
    manager->setUnlocked(false);
    manager->setUnlocked(true);
    manager->setUnlocked(true);
    manager->setUnlocked(false);
    ASSERT_EQ(changes.count(), 2);
    EXPECT_TRUE(changes.at(0).at(0).toBool());
    EXPECT_FALSE(changes.at(1).at(0).toBool());
}

TEST(BiometricAuthManager, AnAnswerArrivingAfterTheCallerOrTheManagerIsGoneIsDropped) {
    Fixture f;
    auto manager = f.makeManager();
    auto caller = std::make_unique<QObject>();
    bool called = false;
    manager->authenticate(
        BiometricAuthManager::unlockReason, [&](bool) { called = true; }, caller.get());
    // The caller is destroyed before the answer arrives, so its completion is dropped while the
    // unlock still applies.
    caller.reset();
    f.authenticator->answer(Outcome::success);
    EXPECT_FALSE(called);
    EXPECT_TRUE(manager->isUnlocked()) << "the unlock itself does not depend on the caller";

    manager->setUnlocked(false);
    manager->authenticate(BiometricAuthManager::unlockReason, [&](bool) { called = true; });
    // The manager is destroyed with an evaluation still pending, and answering afterwards must not
    // reach the completion.
    manager.reset();
    f.authenticator->answer(Outcome::success);
    EXPECT_FALSE(called);
}
