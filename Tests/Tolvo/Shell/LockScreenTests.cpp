/*
 * Tests the lock screen with security on and a check at launch. Starting shows the lock and
 * prompts for the password once by itself. Failed or cancelled prompts count and raise an alert
 * whose Try Again prompts again. From the third failure a Disable Security button appears, which
 * changes settings only after a successful password check. An unlock resets the count, and a later
 * lock starts afresh. Each test writes the settings file, starts a ShellEnvironment and shows the
 * window. FakeAuthenticator records every evaluation in order, and answer() completes the pending
 * one, so each test steps through prompts one outcome at a time.
 */
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>

#include "TestDoubles/ShellEnvironment.hpp"
#include "Tolvo/Services/Lock/BiometricAuthManager.hpp"
#include "Tolvo/Services/Lock/SecuritySettings.hpp"
#include "Tolvo/Shell/AppState.hpp"
#include "Tolvo/Shell/LockScreen.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"

namespace tolvo::app {
namespace {

using testing::findByName;
using testing::ShellEnvironment;
using tolvo::testing::FakeAuthenticator;
using Outcome = Authenticator::Outcome;
using Policy = Authenticator::Policy;

// A locked application on screen: security on, the user's last settings not the defaults.
class LockScreenTest : public ::testing::Test {
protected:
    // passwordCheckPossible sets whether the fake can check the device owner, before the
    // application reads it at start.
    void start(bool passwordCheckPossible = true) {
        environment.authenticator->deviceOwnerAvailable = passwordCheckPossible;
        QSettings settings((environment.home.path() / "Tolvo.conf").c_str(), QSettings::IniFormat);
        settings.setValue("security.hasLaunchedBefore", true);
        settings.setValue("security.enabled", true);
        settings.setValue("security.authOnLaunch", true);
        // Background checks off and a five-minute timeout, so the disable test can see that
        // disabling security changes them.
        settings.setValue("security.authOnBackground", false);
        settings.setValue("security.lockTimeout", "5 Minutes");
        settings.sync();
        environment.start();
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        // Runs the queued events once the window is exposed, before the tests count prompts.
        QCoreApplication::processEvents();
    }

    RootWindow& window() const { return environment.app->window(); }
    LockScreen& lock() const { return *window().lockScreen(); }
    AlertPresenter& alerts() const { return environment.app->alerts(); }
    FakeAuthenticator& authenticator() const { return *environment.authenticator; }
    SecuritySettings& security() const { return environment.app->securitySettings(); }
    bool locked() const { return environment.app->state().isLocked(); }
    bool disableOffered() const { return lock().disableSecurityButton()->isVisibleTo(&lock()); }
    // Every evaluation requested, answered or still pending.
    std::size_t prompts() const { return authenticator().evaluations.size(); }

    // Fails the open prompt; the alert that follows is answered with `answer`.
    void fail(const QString& answer = QStringLiteral("Cancel")) {
        // The answer must be queued before the failure, because the alert shows while answer()
        // runs.
        alerts().scriptNextAnswer(answer);
        authenticator().answer(Outcome::authenticationFailed);
    }

    ShellEnvironment environment;
};

TEST_F(LockScreenTest, ShowsItsTextsAndPromptsOnceByItself) {
    start();
    ASSERT_TRUE(locked());
    EXPECT_TRUE(lock().isVisible());
    EXPECT_EQ(findByName<QLabel>(&lock(), "lockTitle")->text(), "Tolvo is Locked");
    EXPECT_EQ(findByName<QLabel>(&lock(), "lockMessage")->text(), "Authenticate to continue");

    ASSERT_EQ(prompts(), 1u) << "the prompt comes without a click";
    EXPECT_EQ(authenticator().evaluations[0],
              std::make_pair(Policy::deviceOwner, QStringLiteral("Unlock Tolvo with your passcode")));
    EXPECT_TRUE(lock().isAuthenticating());
    EXPECT_FALSE(lock().unlockButton()->isEnabled());
    // Both a direct authenticate() and a click are ignored while a prompt is still open.
    lock().authenticate();
    QTest::mouseClick(lock().unlockButton(), Qt::LeftButton);
    EXPECT_EQ(prompts(), 1u) << "no second prompt while one is open";

    fail();
    EXPECT_TRUE(lock().unlockButton()->isEnabled());
    EXPECT_EQ(lock().unlockButton()->text(), "Unlock with Password");
    // The quit button is kept for when no password check is possible.
    EXPECT_FALSE(findByName(&lock(), "lockQuitButton")->isVisibleTo(&lock()));
}

TEST_F(LockScreenTest, AFailureShowsTheAlertAndTryAgainPromptsAgain) {
    start();
    fail("Try Again");
    const AlertRequest* alert = alerts().lastAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "Authentication Failed");
    EXPECT_EQ(alert->informativeText, "Unable to authenticate. Please try again.");
    EXPECT_EQ(alert->buttonTexts(), (QStringList{"Try Again", "Cancel"}));
    // The second button has the cancel role, so Escape gives Cancel.
    EXPECT_EQ(alert->buttons[1].role, AlertButtonRole::Cancel);
    // "Try Again" started a second prompt.
    EXPECT_EQ(prompts(), 2u);
    EXPECT_EQ(lock().failedAttempts(), 1);

    // A cancelled prompt counts as a failure too; "Cancel" leaves the lock up, ready for a click.
    alerts().scriptNextAnswer("Cancel");
    // A cancel counts toward the failures just like a wrong password.
    authenticator().answer(Outcome::userCancel);
    EXPECT_EQ(lock().failedAttempts(), 2);
    EXPECT_TRUE(locked());
    EXPECT_TRUE(lock().unlockButton()->isEnabled());
    EXPECT_FALSE(disableOffered());
}

TEST_F(LockScreenTest, DisableSecurityComesFromTheThirdFailureOnAndASuccessResetsTheCount) {
    start();
    fail("Try Again");
    fail("Try Again");
    EXPECT_FALSE(disableOffered());
    fail("Try Again");
    // The button becomes visible on the third failure even though Try Again has already opened
    // another prompt.
    EXPECT_TRUE(disableOffered()) << "shown from the third failure, behind the alert";
    fail();
    EXPECT_TRUE(disableOffered()) << "and after a fourth";
    EXPECT_EQ(lock().failedAttempts(), 4);

    // The click opens a new prompt and the success answers it.
    QTest::mouseClick(lock().unlockButton(), Qt::LeftButton);
    authenticator().answer(Outcome::success);
    EXPECT_FALSE(locked());
    EXPECT_EQ(lock().failedAttempts(), 0);
    EXPECT_FALSE(disableOffered());
    EXPECT_TRUE(security().isSecurityEnabled()) << "an unlock leaves the settings alone";
}

TEST_F(LockScreenTest, DisableSecurityChangesNothingWithoutASuccessfulPasswordCheck) {
    start();
    // Two Try Again answers then a Cancel: three failures and three prompts, with none left open.
    for (int i = 0; i < 3; ++i) fail(i < 2 ? "Try Again" : "Cancel");
    ASSERT_TRUE(disableOffered());

    QTest::mouseClick(lock().disableSecurityButton(), Qt::LeftButton);
    // The Disable Security button opens the fourth prompt, a device-owner check.
    ASSERT_EQ(prompts(), 4u) << "the password is asked first";
    EXPECT_EQ(authenticator().evaluations.back().first, Policy::deviceOwner);
    fail();
    EXPECT_TRUE(locked());
    EXPECT_TRUE(security().isSecurityEnabled());
    // At least one of the checks is still off, as the fixture set it, so the failed attempt wrote
    // nothing.
    EXPECT_FALSE(security().requireAuthOnLaunch() && security().requireAuthOnBackground()) << "the user's settings are untouched";
    EXPECT_EQ(lock().failedAttempts(), 4);

    QTest::mouseClick(lock().disableSecurityButton(), Qt::LeftButton);
    authenticator().answer(Outcome::success);
    EXPECT_FALSE(locked());
    EXPECT_FALSE(lock().isVisible());
    // Disabling turns security off and sets the checks and the timeout to these values, not to
    // those the user had.
    EXPECT_FALSE(security().isSecurityEnabled());
    EXPECT_TRUE(security().requireAuthOnLaunch());
    EXPECT_TRUE(security().requireAuthOnBackground());
    EXPECT_EQ(security().lockTimeout(), SecuritySettings::LockTimeout::immediate);
    EXPECT_TRUE(environment.app->authManager().isUnlocked());
}

TEST_F(LockScreenTest, ALaterLockStartsAfreshAndPromptsAgain) {
    start();
    for (int i = 0; i < 3; ++i) fail(i < 2 ? "Try Again" : "Cancel");
    QTest::mouseClick(lock().unlockButton(), Qt::LeftButton);
    authenticator().answer(Outcome::success);
    ASSERT_FALSE(lock().isVisible());

    // Locking through the auth manager brings the lock back and makes it prompt by itself.
    environment.app->authManager().setUnlocked(false);
    ASSERT_TRUE(lock().isVisible());
    QCoreApplication::processEvents();
    EXPECT_EQ(lock().failedAttempts(), 0);
    EXPECT_FALSE(disableOffered());
    // Five prompts: one at start, two from Try Again, one from the unlock click and one new
    // automatic prompt; the cancel added none.
    EXPECT_EQ(prompts(), 5u);
    EXPECT_TRUE(authenticator().hasPendingEvaluation());
}

TEST_F(LockScreenTest, ALockWhileMinimisedPromptsOnlyOnceTheWindowIsBack) {
    start();
    authenticator().answer(Outcome::success);
    ASSERT_FALSE(locked());
    // Background checks with an immediate timeout are turned on only after the first unlock.
    security().setRequireAuthOnBackground(true);
    security().setLockTimeout(SecuritySettings::LockTimeout::immediate);

    // Minimising counts as going to the background, so it locks.
    window().setWindowState(Qt::WindowMinimized);
    QCoreApplication::processEvents();
    ASSERT_TRUE(locked()) << "minimising is going to the background";
    EXPECT_EQ(prompts(), 1u) << "no password dialog pops up over other applications";

    // Restoring the window brings the lock on screen, and the prompt comes with it.
    window().setWindowState(Qt::WindowNoState);
    QCoreApplication::processEvents();
    EXPECT_EQ(prompts(), 2u) << "the prompt comes as the lock comes on screen";
    EXPECT_TRUE(authenticator().hasPendingEvaluation());
}

TEST_F(LockScreenTest, WithoutAPasswordCheckItStaysLockedSaysSoAndOffersQuit) {
    start(/*passwordCheckPossible=*/false);
    EXPECT_TRUE(locked()) << "no way to check: the application does not open unchecked";
    // With no way to check, no prompt is made, since it could only fail.
    EXPECT_EQ(prompts(), 0u) << "no prompt that could only fail";
    auto* message = findByName<QLabel>(&lock(), "lockUnavailableMessage");
    EXPECT_TRUE(message->isVisibleTo(&lock()));
    EXPECT_TRUE(message->text().contains("cannot check your password"));
    auto* quit = findByName<QPushButton>(&lock(), "lockQuitButton");
    EXPECT_TRUE(quit->isVisibleTo(&lock()));
    // The quit request comes from the lock screen itself.
    QSignalSpy quits(&lock(), &LockScreen::quitRequested);
    QTest::mouseClick(quit, Qt::LeftButton);
    EXPECT_EQ(quits.count(), 1);
}

} // namespace
} // namespace tolvo::app
