/*
 * Tests SecuritySettings against an INI preferences file in a fresh temporary folder, with the
 * clock supplied by a lambda so each test can fix or move the time. The fixture's helpers open
 * their own QSettings on the same file, so assertions see what another reader of the file sees and
 * tests can change keys beneath a live object. The cases cover the defaults written on first
 * launch, persistence across instances, fallback on later launches, signals sent only on real
 * changes, reset, the shouldLock threshold and the lock timeout table.
 */
#include <memory>

#include <QSettings>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "TemporaryFolder.hpp"
#include "Tolvo/Services/Lock/SecuritySettings.hpp"

using tolvo::app::PreferencesLocation;
using tolvo::app::SecuritySettings;
using LockTimeout = SecuritySettings::LockTimeout;

namespace {

// Each test gets its own temporary folder, so the preferences file starts absent and every test
// begins as a first launch.
class SecuritySettingsTest : public ::testing::Test {
protected:
    tolvo::testing::TemporaryFolder folder;
    // Built from `folder`, which is declared first, so `folder.path()` already exists when this
    // member is initialised.
    PreferencesLocation location = PreferencesLocation::file(QString::fromStdString((folder.path() / "Tolvo.conf").string()));
    // Fixed clock reading that the injected lambda returns; tests assign to it to move time.
    double now = 1'700'000'000.0;

    std::unique_ptr<SecuritySettings> makeSettings() {
        // The lambda captures `this` and reads `now` at each call, so later changes to `now` reach
        // an existing instance; the instance must not outlive the fixture.
        return std::make_unique<SecuritySettings>(location, [this] { return now; });
    }
    // What another reader of the file sees.
    QVariant stored(const char* key) const { return QSettings(location.fileName(), QSettings::IniFormat).value(key); }
    // Each helper opens a short-lived QSettings, whose destruction writes the change to the file
    // before the test goes on.
    void store(const char* key, const QVariant& value) {
        QSettings settings(location.fileName(), QSettings::IniFormat);
        settings.setValue(key, value);
    }
    void remove(const char* key) {
        QSettings settings(location.fileName(), QSettings::IniFormat);
        settings.remove(key);
    }
};

} // namespace

// With no file yet, construction writes every default plus the launch mark, but writes no last
// active time.
TEST_F(SecuritySettingsTest, FirstLaunchStoresTheDefaults) {
    auto settings = makeSettings();
    EXPECT_FALSE(settings->isSecurityEnabled());
    EXPECT_TRUE(settings->requireAuthOnLaunch());
    EXPECT_TRUE(settings->requireAuthOnBackground());
    EXPECT_EQ(settings->lockTimeout(), LockTimeout::immediate);

    EXPECT_EQ(stored("security.hasLaunchedBefore").toBool(), true);
    EXPECT_EQ(stored("security.enabled").toBool(), false);
    // `toBool()` also gives false for a missing key, so `isValid()` is what proves that false was
    // actually written.
    EXPECT_TRUE(stored("security.enabled").isValid());
    EXPECT_EQ(stored("security.authOnLaunch").toBool(), true);
    EXPECT_EQ(stored("security.authOnBackground").toBool(), true);
    EXPECT_EQ(stored("security.lockTimeout").toString(), "Immediate");
    EXPECT_FALSE(stored("security.lastActiveTime").isValid());
}

// The first instance is destroyed at the end of the block, so the reopened one can only see what
// reached the file.
TEST_F(SecuritySettingsTest, ChoicesRoundTripThroughThePreferencesFile) {
    {
        auto settings = makeSettings();
        settings->setSecurityEnabled(true);
        settings->setRequireAuthOnLaunch(false);
        settings->setLockTimeout(LockTimeout::fifteenMinutes);
    }
    // The file holds the raw text of a timeout, not its display name.
    EXPECT_EQ(stored("security.lockTimeout").toString(), "15 Minutes");
    auto reopened = makeSettings();
    EXPECT_TRUE(reopened->isSecurityEnabled());
    EXPECT_FALSE(reopened->requireAuthOnLaunch());
    EXPECT_TRUE(reopened->requireAuthOnBackground());
    EXPECT_EQ(reopened->lockTimeout(), LockTimeout::fifteenMinutes);
}

// Once the launch mark exists, construction writes nothing: absent booleans read as false, and the
// unknown text "10 Minutes" reads as immediate while staying in the file unchanged.
TEST_F(SecuritySettingsTest, AfterTheFirstLaunchMissingOrUnknownValuesFallBackWithoutResetting) {
    store("security.hasLaunchedBefore", true);
    store("security.enabled", true);
    store("security.lockTimeout", "10 Minutes");
    auto settings = makeSettings();
    EXPECT_TRUE(settings->isSecurityEnabled());
    EXPECT_FALSE(settings->requireAuthOnLaunch()) << "an absent key reads as false";
    EXPECT_FALSE(settings->requireAuthOnBackground());
    EXPECT_EQ(settings->lockTimeout(), LockTimeout::immediate);
    EXPECT_FALSE(stored("security.authOnLaunch").isValid()) << "nothing is written at a later launch";
    EXPECT_EQ(stored("security.lockTimeout").toString(), "10 Minutes");
}

// The keys are deleted behind the live object, so only a setter that writes even when the value is
// unchanged can bring them back.
TEST_F(SecuritySettingsTest, EveryAssignmentIsWrittenButObserversHearOnlyChanges) {
    auto settings = makeSettings();
    QSignalSpy enabled(settings.get(), &SecuritySettings::isSecurityEnabledChanged);
    QSignalSpy timeout(settings.get(), &SecuritySettings::lockTimeoutChanged);

    remove("security.enabled");
    remove("security.lockTimeout");
    settings->setSecurityEnabled(false);
    settings->setLockTimeout(LockTimeout::immediate);
    EXPECT_TRUE(stored("security.enabled").isValid()) << "an unchanged value is still written";
    EXPECT_EQ(stored("security.lockTimeout").toString(), "Immediate");
    EXPECT_EQ(enabled.count(), 0);
    EXPECT_EQ(timeout.count(), 0);

    settings->setSecurityEnabled(true);
    settings->setLockTimeout(LockTimeout::fiveMinutes);
    ASSERT_EQ(enabled.count(), 1);
    EXPECT_TRUE(enabled.at(0).at(0).toBool());
    ASSERT_EQ(timeout.count(), 1);
    // The signal carries the new LockTimeout as its first argument, wrapped in a QVariant.
    EXPECT_EQ(timeout.at(0).at(0).value<LockTimeout>(), LockTimeout::fiveMinutes);
}

// Reset rewrites the four choices to their first-launch values and leaves the launch mark and the
// recorded last active time in place.
TEST_F(SecuritySettingsTest, ResetRestoresTheDefaultsAndKeepsTheLaunchMarkAndLastActiveTime) {
    auto settings = makeSettings();
    settings->setSecurityEnabled(true);
    settings->setRequireAuthOnLaunch(false);
    settings->setRequireAuthOnBackground(false);
    settings->setLockTimeout(LockTimeout::oneMinute);
    settings->recordLastActiveTime();

    settings->resetToDefaults();
    EXPECT_FALSE(settings->isSecurityEnabled());
    EXPECT_TRUE(settings->requireAuthOnLaunch());
    EXPECT_TRUE(settings->requireAuthOnBackground());
    EXPECT_EQ(settings->lockTimeout(), LockTimeout::immediate);
    EXPECT_EQ(stored("security.enabled").toBool(), false);
    EXPECT_EQ(stored("security.lockTimeout").toString(), "Immediate");
    EXPECT_EQ(stored("security.hasLaunchedBefore").toBool(), true);
    EXPECT_DOUBLE_EQ(stored("security.lastActiveTime").toDouble(), now);
}

// Locking is off whenever security is disabled; when enabled, a missing time locks, otherwise it
// locks once the elapsed seconds reach the timeout: fiveMinutes locks at 300 s and not at 299 s,
// and fifteenMinutes does not lock at 899.5 s, below 900.
TEST_F(SecuritySettingsTest, ShouldLockComparesTheTimeSinceLastActiveWithTheTimeout) {
    auto settings = makeSettings();
    struct Case {
        bool enabled;
        LockTimeout timeout;
        std::optional<double> secondsAgo; // none: no time stored
        bool expected;
    };
    for (const Case& c :
         {Case{false, LockTimeout::immediate, 0.0, false}, Case{false, LockTimeout::oneMinute, 10'000.0, false},
          Case{true, LockTimeout::immediate, std::nullopt, true}, Case{true, LockTimeout::immediate, 0.0, true},
          Case{true, LockTimeout::fiveMinutes, 300.0, true}, Case{true, LockTimeout::fiveMinutes, 299.0, false},
          Case{true, LockTimeout::fifteenMinutes, 899.5, false}, Case{true, LockTimeout::fifteenMinutes, 900.0, true},
          Case{true, LockTimeout::oneMinute, std::nullopt, true}}) {
        // One instance serves every case, so each case sets both choices anew.
        settings->setSecurityEnabled(c.enabled);
        settings->setLockTimeout(c.timeout);
        // Cleared first so that a case without a time cannot see the time stored by the one before
        // it.
        remove("security.lastActiveTime");
        if (c.secondsAgo) store("security.lastActiveTime", now - *c.secondsAgo);
        EXPECT_EQ(settings->shouldLock(), c.expected)
            << c.enabled << " " << SecuritySettings::rawValue(c.timeout).toStdString() << " " << c.secondsAgo.value_or(-1);
    }
}

// The clock moves after construction, so the stored value shows that the time is read at the call,
// with its fractional part kept.
TEST_F(SecuritySettingsTest, RecordLastActiveTimeStoresTheClock) {
    auto settings = makeSettings();
    now = 1'700'000'123.25;
    settings->recordLastActiveTime();
    EXPECT_DOUBLE_EQ(stored("security.lastActiveTime").toDouble(), 1'700'000'123.25);
}

// The four timeouts in picker order, each with its raw text, display name and seconds; the raw
// text converts back to the same timeout.
TEST(SecuritySettingsLockTimeout, TableInPickerOrder) {
    const auto all = SecuritySettings::allLockTimeouts();
    ASSERT_EQ(all, (QList<LockTimeout>{LockTimeout::immediate, LockTimeout::oneMinute, LockTimeout::fiveMinutes,
                                       LockTimeout::fifteenMinutes}));
    const QStringList raw{"Immediate", "1 Minute", "5 Minutes", "15 Minutes"};
    const QStringList shown{"Immediately", "After 1 minute", "After 5 minutes", "After 15 minutes"};
    const QList<int> seconds{0, 60, 300, 900};
    for (qsizetype i = 0; i < all.size(); ++i) {
        EXPECT_EQ(SecuritySettings::rawValue(all[i]), raw[i]);
        EXPECT_EQ(SecuritySettings::displayName(all[i]), shown[i]);
        EXPECT_EQ(SecuritySettings::seconds(all[i]), seconds[i]);
        EXPECT_EQ(SecuritySettings::lockTimeoutFromRawValue(raw[i]), all[i]);
    }
    // The lookup is case sensitive: a lowercase spelling is not recognised.
    EXPECT_EQ(SecuritySettings::lockTimeoutFromRawValue("immediate"), std::nullopt);
    // Picker order is strength order: each later row leaves the application open longer.
    for (qsizetype i = 0; i < all.size(); ++i)
        for (qsizetype j = 0; j < all.size(); ++j) EXPECT_EQ(SecuritySettings::isLonger(all[i], all[j]), i > j) << i << " " << j;
}
