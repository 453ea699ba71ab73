/*
 * Tests run PamAuthenticator and the platform password check against the real PAM library.
 * pam_wrapper redirects service lookups to a folder this file writes once per process. The fixture
 * requires the preload, resolves the running account and points PAM_WRAPPER_SERVICE_DIR at that
 * folder before each test. prompt() builds a password dialog callback that answers at once and
 * records its reasons, and unlock() waits on the event loop for the manager's answer.
 */
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include <QString>
#include <QTest>
#include <gtest/gtest.h>

#include "Platform/PasswordCheck.hpp"
#include "TemporaryFolder.hpp"
#include "Tolvo/Services/Lock/BiometricAuthManager.hpp"
#include "Tolvo/Services/Lock/PamAuthenticator.hpp"

// These tests run the real PAM library, redirected by pam_wrapper (preloaded by ctest) to service
// files written here, which check passwords with pam_matrix against a password list written here.

namespace fs = std::filesystem;
using tolvo::app::Authenticator;
using tolvo::app::BiometricAuthManager;
using tolvo::app::PamAuthenticator;
using tolvo::platform::Password;
using tolvo::platform::PasswordCheckResult;

namespace {

// This password is written into the password list, and the prompts that are meant to succeed type
// it.
constexpr const char* rightPassword = "correct horse";

// Both conditions must hold: LD_PRELOAD names pam_wrapper and PAM_WRAPPER is exactly "1". SetUp
// fails the test when either is missing.
bool pamWrapperActive() {
    const char* preload = std::getenv("LD_PRELOAD");
    const char* enabled = std::getenv("PAM_WRAPPER");
    return preload != nullptr && std::string(preload).find("pam_wrapper") != std::string::npos && enabled != nullptr &&
           std::string(enabled) == "1";
}

// pam_wrapper reads the service folder once per process, at the first PAM call, so every test
// shares one folder: the service "tolvo" checks against a list holding the running account with
// rightPassword. There is no "other" service, so any other service name cannot be started.
const fs::path& serviceFolder(const std::string& account) {
    // The statics are initialised on the first call only, so the files are written for the account
    // passed first, and later calls return the same path whatever account they pass.
    static const tolvo::testing::TemporaryFolder folder;
    static const fs::path services = [&] {
        const fs::path path = folder.path() / "services";
        const fs::path passwords = folder.path() / "passdb";
        fs::create_directories(path);
        // The list has one line: the account, rightPassword and the service name, separated by
        // colons.
        std::ofstream(passwords) << account << ":" << rightPassword << ":tolvo\n";
        const std::string module = std::string(TOLVO_PAM_MATRIX_MODULE) + " passdb=" + passwords.string();
        // The service requires the pam_matrix module, with this passdb, for both the auth and the
        // account stages.
        std::ofstream(path / "tolvo") << "auth required " << module << "\naccount required " << module << "\n";
        return path;
    }();
    return services;
}

class PamAuthenticatorTest : public ::testing::Test {
protected:
    std::string account;

    void SetUp() override {
        // An ASSERT in SetUp ends the test before its body runs, so no test reaches PAM without
        // the wrapper or an account.
        ASSERT_TRUE(pamWrapperActive()) << "run through ctest, which preloads libpam_wrapper.so with PAM_WRAPPER=1";
        const auto current = tolvo::platform::currentAccountName();
        ASSERT_TRUE(current.has_value()) << "the account running the tests has no entry in the account database";
        account = *current;
        ::setenv("PAM_WRAPPER_SERVICE_DIR", serviceFolder(account).c_str(), 1);
    }

    // A dialog that answers at once with `typed` (none: the user cancels) and records its reason.
    PamAuthenticator::PasswordPrompt prompt(std::optional<std::string> typed) {
        // A missing typed value answers nullopt, which is the cancel. Otherwise takePassword moves
        // the text into a Password and empties the QString.
        return [this, typed](const QString& reason, PamAuthenticator::PasswordAnswer answer) {
            reasons.push_back(reason);
            if (!typed) return answer(std::nullopt);
            QString text = QString::fromStdString(*typed);
            answer(PamAuthenticator::takePassword(text));
        };
    }

    // Unlocks through the manager and waits for the worker's answer.
    std::optional<bool> unlock(BiometricAuthManager& manager) {
        std::optional<bool> result;
        manager.authenticate(BiometricAuthManager::unlockReason, [&](bool success) { result = success; });
        // The wait is up to 20 s because the check runs on a worker and its answer comes back
        // through the event loop; on timeout the result stays empty and the EXPECT fails.
        EXPECT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 20'000));
        return result;
    }

    std::vector<QString> reasons;
};

} // namespace

TEST_F(PamAuthenticatorTest, ThePasswordCheckAcceptsOnlyTheRightPassword) {
    EXPECT_TRUE(tolvo::platform::passwordCheckAvailable("tolvo", account));
    EXPECT_EQ(tolvo::platform::checkPassword("tolvo", account, Password(rightPassword)), PasswordCheckResult::accepted);
    EXPECT_EQ(tolvo::platform::checkPassword("tolvo", account, Password("wrong")), PasswordCheckResult::rejected);
    EXPECT_EQ(tolvo::platform::checkPassword("tolvo", account, Password("")), PasswordCheckResult::rejected);
    // An unknown account (the real name plus "x") is rejected rather than unavailable, because the
    // service itself exists.
    EXPECT_EQ(tolvo::platform::checkPassword("tolvo", account + "x", Password(rightPassword)), PasswordCheckResult::rejected);
}

TEST_F(PamAuthenticatorTest, WithoutItsServiceNoCheckIsPossible) {
    EXPECT_FALSE(tolvo::platform::passwordCheckAvailable("tolvo-absent", account));
    // A service with no file cannot be started, which gives unavailable instead of rejected, and
    // the manager then offers no passcode and never unlocks.
    EXPECT_EQ(tolvo::platform::checkPassword("tolvo-absent", account, Password(rightPassword)), PasswordCheckResult::unavailable);

    BiometricAuthManager manager(
        std::make_shared<PamAuthenticator>(prompt(rightPassword), PamAuthenticator::Options{.service = "tolvo-absent"}));
    EXPECT_FALSE(manager.isPasscodeAvailable());
    EXPECT_EQ(unlock(manager), false);
    EXPECT_FALSE(manager.isUnlocked());
}

TEST_F(PamAuthenticatorTest, TheRightPasswordUnlocksAndAWrongOneDoesNot) {
    {
        BiometricAuthManager manager(std::make_shared<PamAuthenticator>(prompt("wrong")));
        EXPECT_TRUE(manager.isPasscodeAvailable());
        EXPECT_FALSE(manager.isBiometricsAvailable());
        EXPECT_EQ(manager.biometricType(), BiometricAuthManager::BiometricType::none);
        EXPECT_EQ(unlock(manager), false);
        EXPECT_FALSE(manager.isUnlocked());
    }
    {
        BiometricAuthManager manager(std::make_shared<PamAuthenticator>(prompt(rightPassword)));
        EXPECT_EQ(unlock(manager), true);
        EXPECT_TRUE(manager.isUnlocked());
    }
    // Both managers record into the fixture's reasons, so exactly two prompts were shown.
    ASSERT_EQ(reasons.size(), 2u);
    EXPECT_EQ(reasons[0], "Unlock Tolvo with your passcode");
}

TEST_F(PamAuthenticatorTest, NoDialogNoAccountOrACancelledDialogMeanNoUnlock) {
    PamAuthenticator withoutPrompt;
    // A default-constructed authenticator has no prompt, so it cannot evaluate and answers
    // notAvailable at once.
    EXPECT_FALSE(withoutPrompt.canEvaluate(Authenticator::Policy::deviceOwner));
    std::optional<Authenticator::Outcome> outcome;
    withoutPrompt.evaluate(Authenticator::Policy::deviceOwner, "Unlock Tolvo", [&](auto o) { outcome = o; });
    EXPECT_EQ(outcome, Authenticator::Outcome::notAvailable);

    PamAuthenticator withoutAccount(prompt(rightPassword), {.service = "tolvo", .account = [] { return std::nullopt; }});
    EXPECT_FALSE(withoutAccount.canEvaluate(Authenticator::Policy::deviceOwner));
    outcome.reset();
    withoutAccount.evaluate(Authenticator::Policy::deviceOwner, "Unlock Tolvo", [&](auto o) { outcome = o; });
    EXPECT_EQ(outcome, Authenticator::Outcome::notAvailable);
    // Neither the prompt-less nor the account-less authenticator showed a dialog, because their
    // evaluations end before any prompt.
    EXPECT_TRUE(reasons.empty()) << "no dialog is shown when no check can follow";

    PamAuthenticator cancelled(prompt(std::nullopt));
    // Even an authenticator with a prompt offers no biometric policy.
    EXPECT_FALSE(cancelled.canEvaluate(Authenticator::Policy::biometrics));
    outcome.reset();
    cancelled.evaluate(Authenticator::Policy::deviceOwner, "Unlock Tolvo", [&](auto o) { outcome = o; });
    EXPECT_EQ(outcome, Authenticator::Outcome::userCancel);
}

TEST(PamAuthenticatorPassword, TakingThePasswordLeavesNothingInTheText) {
    QString typed = QStringLiteral("pässword");
    const Password password = PamAuthenticator::takePassword(typed);
    EXPECT_STREQ(password.c_str(), "pässword");
    // The size is 9 bytes because 'ä' takes two bytes in UTF-8, so the 8 characters give 9 bytes.
    EXPECT_EQ(password.size(), 9u);
    EXPECT_TRUE(typed.isEmpty());
}
