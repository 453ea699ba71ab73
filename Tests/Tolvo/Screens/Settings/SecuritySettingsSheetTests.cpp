#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include "AccessibleTree.hpp"
#include "SettingsTestSupport.hpp"
#include "Tolvo/Screens/Settings/SecuritySettingsSheet.hpp"
#include "Tolvo/Screens/Settings/SecuritySettingsViewModel.hpp"
#include "Tolvo/UI/SettingsForm.hpp"

namespace tolvo::app {
namespace {

using testing::findByName;
using Outcome = Authenticator::Outcome;
using Policy = Authenticator::Policy;
using LockTimeout = SecuritySettings::LockTimeout;

class SecuritySettingsSheetTest : public ::testing::Test {
protected:
    SecuritySettingsSheet& sheet() {
        if (!sheet_) sheet_ = std::make_unique<SecuritySettingsSheet>(env.services());
        return *sheet_;
    }
    template <class Widget = QWidget>
    Widget* widget(const char* name) {
        return findByName<Widget>(&sheet(), QString::fromLatin1(name));
    }
    QCheckBox* requireToggle() { return widget<QCheckBox>("requireAuthenticationToggle"); }
    bool sectionShown(const char* name) { return widget(name)->isVisibleTo(&sheet()); }
    QStringList shownSections() {
        QStringList shown;
        for (const char* name : {"authenticationSection", "requireSection", "lockBehaviorSection", "testingSection",
                                 "troubleshootingSection", "dataSecuritySection"})
            if (sectionShown(name)) shown << QString::fromLatin1(name);
        return shown;
    }
    QString labelText(const char* name) {
        auto* label = widget<QLabel>(name);
        return label->isVisibleTo(&sheet()) ? label->text() : QString();
    }
    // Security on as a previous session left it, the application unlocked.
    void startWithSecurityOn(LockTimeout timeout = LockTimeout::immediate) {
        env.securitySettings.setSecurityEnabled(true);
        env.securitySettings.setRequireAuthOnLaunch(false);
        env.securitySettings.setRequireAuthOnBackground(false);
        env.securitySettings.setLockTimeout(timeout);
        env.authManager.setUnlocked(true);
    }
    int passwordChecks() const {
        int count = 0;
        for (const auto& [policy, reason] : env.authenticator->evaluations)
            if (policy == Policy::deviceOwner) ++count;
        return count;
    }

    testing::SettingsEnvironment env;
    std::unique_ptr<SecuritySettingsSheet> sheet_;
};

TEST_F(SecuritySettingsSheetTest, WithSecurityOffOnlyThreeSectionsShowAndTheStatusNamesThePasswordCheck) {
    EXPECT_EQ(shownSections(), (QStringList{"authenticationSection", "requireSection", "dataSecuritySection"}));
    EXPECT_EQ(sheet().title(), "Security & Privacy");
    EXPECT_FALSE(requireToggle()->isChecked());
    EXPECT_EQ(sheet().authenticationSection()->headerLabel()->accessibleName(), "Authentication");
    EXPECT_EQ(labelText("authenticationMethodName"), "Password");
    EXPECT_EQ(labelText("authenticationAvailability"), "Available");
    EXPECT_FALSE(widget("authenticationAvailableCheckmark")->isHidden());
    EXPECT_TRUE(widget("authenticationWarning")->isHidden());
    EXPECT_EQ(labelText("requireAuthenticationFooter"), "Protect your environment variables with Password");
    // The data rows say what is true on this system.
    EXPECT_EQ(labelText("localStorageRowTitle"), "Local Storage");
    EXPECT_TRUE(labelText("localStorageRowDetail").contains("not encrypted"));
    EXPECT_TRUE(labelText("cloudSyncRowDetail").contains("Not available"));
    EXPECT_TRUE(labelText("secretValuesRowDetail").contains("keyring"));
    EXPECT_TRUE(labelText("secretValuesRowDetail").contains("AES-256-GCM"));
    for (const char* row : {"localStorageRowDetail", "cloudSyncRowDetail", "secretValuesRowDetail"})
        EXPECT_FALSE(labelText(row).contains("Apple")) << row;
}

TEST_F(SecuritySettingsSheetTest, WithNoPasswordCheckTheStatusSaysNotConfiguredWithTheWarning) {
    env.authenticator->deviceOwnerAvailable = false;
    EXPECT_EQ(labelText("authenticationAvailability"), "Not configured");
    EXPECT_TRUE(widget("authenticationAvailableCheckmark")->isHidden());
    EXPECT_FALSE(widget("authenticationWarning")->isHidden());
    EXPECT_TRUE(labelText("authenticationWarning").contains("No password check is available on this system"));
    EXPECT_EQ(widget<QLabel>("authenticationAvailability")->palette().color(QPalette::WindowText),
              toneColor(Tone::red, QPalette()));

    // Availability is asked again when the sheet is shown anew: the check came back.
    env.authenticator->deviceOwnerAvailable = true;
    sheet().viewModel()->refreshAvailability();
    EXPECT_EQ(labelText("authenticationAvailability"), "Available");
    EXPECT_TRUE(widget("authenticationWarning")->isHidden());
}

TEST_F(SecuritySettingsSheetTest, WhereBiometryExistsTheStatusNamesIt) {
    env.authenticator->biometricsAvailable = true;
    env.authenticator->biometryKind = Authenticator::Biometry::touchID;
    env.authManager.checkBiometricType();
    EXPECT_EQ(sheet().authenticationSection()->headerLabel()->accessibleName(), "Biometric Authentication");
    EXPECT_EQ(labelText("authenticationMethodName"), "Touch ID");
    EXPECT_EQ(widget<QLabel>("authenticationStatusIcon")->property("symbol").toString(), "touchid");
    EXPECT_EQ(labelText("authenticationAvailability"), "Available");
    EXPECT_FALSE(widget("authenticationAvailableCheckmark")->isHidden());
    EXPECT_EQ(labelText("requireAuthenticationFooter"), "Protect your environment variables with Touch ID");

    // The sensor became unusable; the password still works.
    env.authenticator->biometricsAvailable = false;
    sheet().viewModel()->refreshAvailability();
    EXPECT_EQ(labelText("authenticationAvailability"), "Password available");
    EXPECT_EQ(widget<QLabel>("authenticationAvailability")->palette().color(QPalette::WindowText),
              toneColor(Tone::orange, QPalette()));
    EXPECT_TRUE(widget("authenticationAvailableCheckmark")->isHidden());
    EXPECT_TRUE(widget("authenticationWarning")->isHidden());
}

TEST_F(SecuritySettingsSheetTest, TheTimeoutRowsStoreTheRawValuesAndShowTheirOwnTexts) {
    startWithSecurityOn();
    auto* picker = widget<QComboBox>("lockTimeoutPicker");
    QStringList rows;
    for (int i = 0; i < picker->count(); ++i) rows << picker->itemText(i);
    EXPECT_EQ(rows, (QStringList{"Immediately", "After 1 minute", "After 5 minutes", "After 15 minutes"}));

    // Longer timeouts weaken the lock: each is confirmed with the password.
    const std::pair<int, const char*> choices[] = {{1, "1 Minute"}, {2, "5 Minutes"}, {3, "15 Minutes"}, {0, "Immediate"}};
    for (const auto& [row, stored] : choices) {
        env.authenticator->queuedOutcomes.push_back(Outcome::success);
        picker->setCurrentIndex(row);
        EXPECT_EQ(env.storedPreference("security.lockTimeout").toString(), stored);
    }

    // A stored "5 Minutes" reads back as "After 5 minutes".
    sheet_.reset();
    env.securitySettings.setLockTimeout(LockTimeout::fiveMinutes);
    EXPECT_EQ(widget<QComboBox>("lockTimeoutPicker")->currentText(), "After 5 minutes");
    EXPECT_EQ(env.storedPreference("security.lockTimeout").toString(), "5 Minutes");
}

// One change of a lock detail as the user makes it on the sheet, with the stored value before and after.
struct LockDetailChange {
    const char* name;
    const char* key;
    QString before; // as the preferences file holds it
    QString after;
    std::function<void(SecuritySettings&)> store; // puts `before` in place
    std::function<void(QWidget& sheet)> change;
    std::function<QString(QWidget& sheet)> shown; // what the control shows, in the stored form
};

QString toggleShown(QWidget& sheet, const char* name) {
    return QVariant(findByName<QCheckBox>(&sheet, QString::fromLatin1(name))->isChecked()).toString();
}
void clickToggle(QWidget& sheet, const char* name) { findByName<QCheckBox>(&sheet, QString::fromLatin1(name))->click(); }
QString timeoutShown(QWidget& sheet) {
    const QVariant data = findByName<QComboBox>(&sheet, QStringLiteral("lockTimeoutPicker"))->currentData();
    return SecuritySettings::rawValue(data.value<LockTimeout>());
}
void pickTimeout(QWidget& sheet, int row) {
    findByName<QComboBox>(&sheet, QStringLiteral("lockTimeoutPicker"))->setCurrentIndex(row);
}

const std::vector<LockDetailChange>& weakeningChanges() {
    static const std::vector<LockDetailChange> changes = {
        {"Lock on Launch off", "security.authOnLaunch", "true", "false",
         [](SecuritySettings& s) { s.setRequireAuthOnLaunch(true); },
         [](QWidget& sheet) { clickToggle(sheet, "lockOnLaunchToggle"); },
         [](QWidget& sheet) { return toggleShown(sheet, "lockOnLaunchToggle"); }},
        {"Lock When Backgrounded off", "security.authOnBackground", "true", "false",
         [](SecuritySettings& s) { s.setRequireAuthOnBackground(true); },
         [](QWidget& sheet) { clickToggle(sheet, "lockWhenBackgroundedToggle"); },
         [](QWidget& sheet) { return toggleShown(sheet, "lockWhenBackgroundedToggle"); }},
        {"a longer timeout", "security.lockTimeout", "1 Minute", "15 Minutes",
         [](SecuritySettings& s) { s.setLockTimeout(LockTimeout::oneMinute); }, [](QWidget& sheet) { pickTimeout(sheet, 3); },
         timeoutShown},
    };
    return changes;
}

TEST_F(SecuritySettingsSheetTest, WeakeningALockDetailStoresNothingWithoutASuccessfulPasswordCheck) {
    struct Refusal {
        const char* name;
        bool checkPossible;
        std::optional<Outcome> outcome;
        const char* message;
    };
    const Refusal refusals[] = {
        {"wrong password", true, Outcome::authenticationFailed, "Authentication failed. The lock stays as it was."},
        // A cancel is no failure: nothing is said, and nothing stored.
        {"cancelled", true, Outcome::userCancel, ""},
        {"no check possible", false, std::nullopt, "No password check is available on this system. The lock stays as it was."},
    };
    for (const LockDetailChange& change : weakeningChanges()) {
        for (const Refusal& refusal : refusals) {
            SCOPED_TRACE(std::string(change.name) + ", " + refusal.name);
            sheet_.reset();
            startWithSecurityOn();
            change.store(env.securitySettings);
            env.authenticator->evaluations.clear();
            env.authenticator->deviceOwnerAvailable = refusal.checkPossible;

            change.change(sheet());
            if (refusal.outcome) {
                ASSERT_TRUE(env.authenticator->hasPendingEvaluation()) << "the password is asked first";
                EXPECT_EQ(env.storedPreference(change.key).toString(), change.before) << "nothing is stored before the answer";
                EXPECT_EQ(change.shown(sheet()), change.after) << "the control shows what was asked while it is checked";
                env.authenticator->answer(*refusal.outcome);
            } else {
                EXPECT_EQ(passwordChecks(), 0);
            }
            EXPECT_EQ(env.storedPreference(change.key).toString(), change.before);
            EXPECT_EQ(change.shown(sheet()), change.before) << "the control shows the stored value again";
            EXPECT_EQ(labelText("lockBehaviorMessage"), refusal.message);
            EXPECT_TRUE(env.securitySettings.isSecurityEnabled());
        }
    }
}

TEST_F(SecuritySettingsSheetTest, WeakeningALockDetailAfterASuccessfulCheckStoresItAndStrengtheningAsksNothing) {
    for (const LockDetailChange& change : weakeningChanges()) {
        SCOPED_TRACE(change.name);
        sheet_.reset();
        startWithSecurityOn();
        change.store(env.securitySettings);
        env.authenticator->evaluations.clear();

        change.change(sheet());
        ASSERT_TRUE(env.authenticator->hasPendingEvaluation());
        EXPECT_FALSE(widget("lockOnLaunchToggle")->isEnabled()) << "no second change while one is checked";
        env.authenticator->answer(Outcome::success);
        EXPECT_EQ(env.storedPreference(change.key).toString(), change.after);
        EXPECT_EQ(change.shown(sheet()), change.after);
        EXPECT_EQ(labelText("lockBehaviorMessage"), QString());
        EXPECT_EQ(passwordChecks(), 1);
    }

    // Back the other way, each change makes the lock stronger: stored at once, no password.
    sheet_.reset();
    env.authenticator->evaluations.clear();
    clickToggle(sheet(), "lockOnLaunchToggle");
    clickToggle(sheet(), "lockWhenBackgroundedToggle");
    pickTimeout(sheet(), 1);
    pickTimeout(sheet(), 0);
    EXPECT_TRUE(env.storedPreference("security.authOnLaunch").toBool());
    EXPECT_TRUE(env.storedPreference("security.authOnBackground").toBool());
    EXPECT_EQ(env.storedPreference("security.lockTimeout").toString(), "Immediate");
    EXPECT_EQ(passwordChecks(), 0);
}

TEST_F(SecuritySettingsSheetTest, WithTheLockOffItsDetailsChangeFreely) {
    env.authManager.setUnlocked(true);
    ASSERT_FALSE(env.securitySettings.isSecurityEnabled());
    SecuritySettingsViewModel model(env.authManager, env.securitySettings);
    model.setRequireAuthOnLaunch(false);
    model.setRequireAuthOnBackground(false);
    model.setLockTimeout(LockTimeout::fifteenMinutes);
    EXPECT_FALSE(env.storedPreference("security.authOnLaunch").toBool());
    EXPECT_FALSE(env.storedPreference("security.authOnBackground").toBool());
    EXPECT_EQ(env.storedPreference("security.lockTimeout").toString(), "15 Minutes");
    EXPECT_EQ(passwordChecks(), 0) << "turning the lock on asks for the password anyway";
}

TEST_F(SecuritySettingsSheetTest, TurningSecurityOnWithAFailingOrImpossibleCheckLeavesItOff) {
    struct Case {
        const char* name;
        bool checkPossible;
        std::optional<Outcome> outcome;
        const char* message;
    };
    const Case cases[] = {
        {"wrong password", true, Outcome::authenticationFailed, "Authentication failed. App lock stays off."},
        // A cancelled prompt checked nothing: the switch goes back without a word.
        {"cancelled", true, Outcome::userCancel, ""},
        {"cancelled by the system", true, Outcome::systemCancel, ""},
        {"PAM gave up", true, Outcome::notAvailable, "Authentication failed. App lock stays off."},
        {"no check possible", false, std::nullopt, "No password check is available on this system. App lock stays off."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sheet_.reset();
        env.authenticator->evaluations.clear();
        env.authenticator->deviceOwnerAvailable = c.checkPossible;
        env.authManager.setUnlocked(true);

        requireToggle()->click();
        if (c.outcome) {
            ASSERT_TRUE(env.authenticator->hasPendingEvaluation()) << "the password is asked first";
            EXPECT_FALSE(env.securitySettings.isSecurityEnabled()) << "nothing changes before the answer";
            EXPECT_FALSE(requireToggle()->isEnabled()) << "no second request while one is checked";
            env.authenticator->answer(*c.outcome);
        } else {
            EXPECT_EQ(passwordChecks(), 0);
        }
        EXPECT_FALSE(env.securitySettings.isSecurityEnabled());
        EXPECT_FALSE(env.storedPreference("security.enabled").toBool());
        EXPECT_FALSE(requireToggle()->isChecked());
        EXPECT_TRUE(requireToggle()->isEnabled());
        EXPECT_EQ(labelText("requireAuthenticationMessage"), c.message);
        EXPECT_EQ(shownSections(), (QStringList{"authenticationSection", "requireSection", "dataSecuritySection"}));
        EXPECT_TRUE(env.authManager.isUnlocked());
    }
}

TEST_F(SecuritySettingsSheetTest, TurningSecurityOnAfterASuccessfulCheckKeepsTheApplicationUnlocked) {
    env.authManager.setUnlocked(true);
    requireToggle()->click();
    ASSERT_TRUE(env.authenticator->hasPendingEvaluation());
    EXPECT_EQ(env.authenticator->evaluations.back().first, Policy::deviceOwner);
    env.authenticator->answer(Outcome::success);

    EXPECT_TRUE(env.securitySettings.isSecurityEnabled());
    EXPECT_TRUE(env.storedPreference("security.enabled").toBool());
    EXPECT_TRUE(requireToggle()->isChecked());
    EXPECT_TRUE(env.authManager.isUnlocked());
    EXPECT_EQ(labelText("requireAuthenticationMessage"), QString());
    EXPECT_EQ(shownSections().size(), 6);
}

TEST_F(SecuritySettingsSheetTest, TurningSecurityOffNeedsASuccessfulCheck) {
    startWithSecurityOn(LockTimeout::fiveMinutes);
    requireToggle()->click();
    ASSERT_TRUE(env.authenticator->hasPendingEvaluation());
    env.authenticator->answer(Outcome::authenticationFailed);
    EXPECT_TRUE(env.securitySettings.isSecurityEnabled());
    EXPECT_TRUE(requireToggle()->isChecked());
    EXPECT_EQ(labelText("requireAuthenticationMessage"), "Authentication failed. App lock stays on.");
    EXPECT_FALSE(widget("lockBehaviorSection")->isHidden());

    requireToggle()->click();
    env.authenticator->answer(Outcome::success);
    EXPECT_FALSE(env.securitySettings.isSecurityEnabled());
    EXPECT_FALSE(env.storedPreference("security.enabled").toBool());
    EXPECT_TRUE(widget("lockBehaviorSection")->isHidden());
    // The details stay as they were for the next time.
    EXPECT_EQ(env.storedPreference("security.lockTimeout").toString(), "5 Minutes");
    EXPECT_EQ(passwordChecks(), 2);
}

TEST_F(SecuritySettingsSheetTest, ResetNeedsASuccessfulCheckAndThenStoresTheDefaults) {
    startWithSecurityOn(LockTimeout::fifteenMinutes);
    auto* reset = widget<QPushButton>("resetSecurityButton");

    reset->click();
    ASSERT_TRUE(env.authenticator->hasPendingEvaluation());
    EXPECT_FALSE(reset->isEnabled());
    env.authenticator->answer(Outcome::authenticationFailed);
    EXPECT_TRUE(env.securitySettings.isSecurityEnabled());
    EXPECT_EQ(env.storedPreference("security.lockTimeout").toString(), "15 Minutes");
    EXPECT_EQ(labelText("resetSecurityMessage"), "Authentication failed. Security settings were not reset.");

    reset->click();
    env.authenticator->answer(Outcome::userCancel);
    EXPECT_TRUE(env.securitySettings.isSecurityEnabled());
    EXPECT_EQ(labelText("resetSecurityMessage"), QString()) << "a cancel is no failure";

    env.authManager.setUnlocked(false); // a lock that came meanwhile is lifted by the reset
    reset->click();
    env.authenticator->answer(Outcome::success);
    EXPECT_FALSE(env.storedPreference("security.enabled").toBool());
    EXPECT_TRUE(env.storedPreference("security.authOnLaunch").toBool());
    EXPECT_TRUE(env.storedPreference("security.authOnBackground").toBool());
    EXPECT_EQ(env.storedPreference("security.lockTimeout").toString(), "Immediate");
    EXPECT_TRUE(env.authManager.isUnlocked());
    EXPECT_EQ(shownSections(), (QStringList{"authenticationSection", "requireSection", "dataSecuritySection"}));
}

TEST_F(SecuritySettingsSheetTest, ATestReportsItsOutcomeAndASuccessLeavesTheApplicationUnlocked) {
    startWithSecurityOn();
    auto* test = widget<QPushButton>("testAuthenticationButton");
    EXPECT_EQ(labelText("testAuthenticationResult"), QString());

    test->click();
    ASSERT_TRUE(env.authenticator->hasPendingEvaluation());
    EXPECT_EQ(env.authenticator->evaluations.back().first, Policy::deviceOwner);
    env.authenticator->answer(Outcome::success);
    EXPECT_EQ(labelText("testAuthenticationResult"), "Authentication succeeded");
    EXPECT_TRUE(env.authManager.isUnlocked());
    EXPECT_TRUE(env.securitySettings.isSecurityEnabled());

    test->click();
    env.authenticator->answer(Outcome::authenticationFailed);
    EXPECT_EQ(labelText("testAuthenticationResult"), "Authentication failed");
    EXPECT_TRUE(env.authManager.isUnlocked()) << "a failed test locks nothing";

    // "Cancel" in the password prompt: the test did not happen, and the sheet says nothing about it.
    for (const Outcome cancel : {Outcome::userCancel, Outcome::systemCancel}) {
        test->click();
        env.authenticator->answer(cancel);
        EXPECT_EQ(labelText("testAuthenticationResult"), QString());
        EXPECT_TRUE(test->isEnabled());
    }
    test->click();
    env.authenticator->answer(Outcome::authenticationFailed);
    EXPECT_EQ(labelText("testAuthenticationResult"), "Authentication failed") << "a cancel leaves nothing behind";
}

TEST_F(SecuritySettingsSheetTest, ChangesMadeElsewhereShowAtOnce) {
    startWithSecurityOn();
    EXPECT_TRUE(requireToggle()->isChecked());
    // The lock screen's own reset.
    env.securitySettings.resetToDefaults();
    EXPECT_FALSE(requireToggle()->isChecked());
    EXPECT_TRUE(widget("testingSection")->isHidden());
}

TEST_F(SecuritySettingsSheetTest, EveryControlHasAnAccessibleNameAndTheSheetClosesWithDone) {
    startWithSecurityOn();
    for (const char* name : {"requireAuthenticationToggle", "lockOnLaunchToggle", "lockWhenBackgroundedToggle",
                             "lockTimeoutPicker", "testAuthenticationButton", "resetSecurityButton"}) {
        EXPECT_FALSE(tolvo::testing::readerName(widget(name)).isEmpty()) << name;
        EXPECT_NE(widget(name)->focusPolicy() & Qt::TabFocus, 0) << name;
    }
    auto* done = sheet().findChild<QAction*>("doneAction");
    ASSERT_NE(done, nullptr);
    EXPECT_EQ(done->text(), "Done");
}

} // namespace
} // namespace tolvo::app
