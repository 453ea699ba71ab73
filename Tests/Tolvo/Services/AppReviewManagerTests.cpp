/*
 * Tests for AppReviewManager's usage counting and review decision, run against a preferences file
 * in a temporary folder. recordUsage stores the start of the current day as the first-launch and
 * last-usage dates and raises the day count once per calendar day. requestReviewIfAppropriate
 * passes only with at least three usage days and seven whole days since the first launch, at most
 * once per ninety days, and stores the moment it passes. All times use a fixed zone one hour ahead
 * of UTC.
 */
#include <memory>

#include <QDateTime>
#include <QTimeZone>
#include <gtest/gtest.h>

#include "TemporaryFolder.hpp"
#include "Tolvo/Services/AppReviewManager.hpp"

using tolvo::app::AppReviewManager;
using tolvo::app::PreferencesLocation;
using tolvo::app::readPreference;
namespace preference = tolvo::app::preference;

namespace {

// A fixed zone an hour ahead of UTC, so the day boundaries do not depend on the machine.
const QTimeZone zone(3600);

QDateTime at(int year, int month, int day, int hour, int minute = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute), zone);
}

struct Preferences {
    tolvo::testing::TemporaryFolder folder;
    // The folder is declared before location, and location before settings, because each is built
    // from the one before it.
    PreferencesLocation location = PreferencesLocation::file(QString::fromStdString((folder.path() / "prefs.conf").string()));
    std::unique_ptr<QSettings> settings = location.open();

    qint64 dayCount() const { return readPreference(*settings, preference::reviewUsageDayCount); }
    // Returns nullopt when the key is absent.
    std::optional<QDateTime> date(preference::DateKey key) const { return readPreference(*settings, key); }
};

} // namespace

TEST(AppReviewManager, FirstUseStoresTheStartOfTodayAndCountsOneDay) {
    Preferences p;
    // A first use at 15:30 stores midnight of that day in both dates.
    AppReviewManager::recordUsage(*p.settings, at(2024, 3, 10, 15, 30));
    EXPECT_EQ(p.dayCount(), 1);
    EXPECT_EQ(p.date(preference::reviewFirstLaunchDate), at(2024, 3, 10, 0));
    EXPECT_EQ(p.date(preference::reviewLastUsageDate), at(2024, 3, 10, 0));
    EXPECT_EQ(p.date(preference::reviewLastPromptDate), std::nullopt);

    // The keys are written where other instances see them.
    auto reread = p.location.open();
    EXPECT_EQ(reread->value("AppReviewManager.usageDayCount").toLongLong(), 1);
    EXPECT_TRUE(reread->contains("AppReviewManager.firstLaunchDate"));
    EXPECT_TRUE(reread->contains("AppReviewManager.lastUsageDate"));
}

TEST(AppReviewManager, CountsEachCalendarDayOnce) {
    Preferences p;
    AppReviewManager::recordUsage(*p.settings, at(2024, 3, 10, 9));
    // Uses at 09:00, 18:00 and 23:58 on one day leave the count at 1.
    AppReviewManager::recordUsage(*p.settings, at(2024, 3, 10, 18));
    AppReviewManager::recordUsage(*p.settings, at(2024, 3, 10, 23, 58));
    EXPECT_EQ(p.dayCount(), 1);
    // Minutes later, just after midnight: a new day.
    AppReviewManager::recordUsage(*p.settings, at(2024, 3, 11, 0, 2));
    EXPECT_EQ(p.dayCount(), 2);
    EXPECT_EQ(p.date(preference::reviewLastUsageDate), at(2024, 3, 11, 0));
    EXPECT_EQ(p.date(preference::reviewFirstLaunchDate), at(2024, 3, 10, 0));
    // A gap of nine days still adds only one usage day.
    AppReviewManager::recordUsage(*p.settings, at(2024, 3, 20, 12));
    EXPECT_EQ(p.dayCount(), 3);
}

TEST(AppReviewManager, DecisionNeedsThreeUsageDaysAndSevenDaysSinceTheFirstUse) {
    Preferences p;
    AppReviewManager::recordUsage(*p.settings, at(2024, 3, 10, 9));
    AppReviewManager::recordUsage(*p.settings, at(2024, 3, 11, 9));
    // With only two usage days the answer is false, however late the date.
    EXPECT_FALSE(AppReviewManager::requestReviewIfAppropriate(*p.settings, at(2024, 3, 30, 9))); // two days only
    AppReviewManager::recordUsage(*p.settings, at(2024, 3, 12, 9));

    // Six whole days since the start of the first day: nothing stored.
    EXPECT_FALSE(AppReviewManager::requestReviewIfAppropriate(*p.settings, at(2024, 3, 16, 23, 59)));
    // A failed decision writes no prompt date.
    EXPECT_EQ(p.date(preference::reviewLastPromptDate), std::nullopt);
    // Day seven.
    EXPECT_TRUE(AppReviewManager::requestReviewIfAppropriate(*p.settings, at(2024, 3, 17, 0, 1)));
    // The stored prompt date is the exact moment, not the start of that day.
    EXPECT_EQ(p.date(preference::reviewLastPromptDate), at(2024, 3, 17, 0, 1));
}

TEST(AppReviewManager, PassesAtMostOnceInNinetyDays) {
    Preferences p;
    for (int day = 1; day <= 3; ++day) AppReviewManager::recordUsage(*p.settings, at(2024, 1, day, 9));
    const QDateTime prompted = at(2024, 2, 1, 10);
    ASSERT_TRUE(AppReviewManager::requestReviewIfAppropriate(*p.settings, prompted));

    // 89 days and 23 hours later: nothing changes.
    const QDateTime almost = prompted.addDays(90).addSecs(-3600);
    EXPECT_FALSE(AppReviewManager::requestReviewIfAppropriate(*p.settings, almost));
    EXPECT_EQ(p.date(preference::reviewLastPromptDate), prompted);
    // At 90 days the date is replaced by the current moment.
    const QDateTime due = prompted.addDays(90);
    // Exactly ninety days passes, so the boundary counts toward the next prompt.
    EXPECT_TRUE(AppReviewManager::requestReviewIfAppropriate(*p.settings, due));
    EXPECT_EQ(p.date(preference::reviewLastPromptDate), due);
}

TEST(AppReviewManager, WholeDaysGoByTheCalendarOfNow) {
    // Whole days count complete 24-hour spans: noon to 11:00 the next day is 0, and noon to noon
    // is 1.
    EXPECT_EQ(AppReviewManager::wholeDaysBetween(at(2024, 3, 10, 12), at(2024, 3, 11, 11)), 0);
    EXPECT_EQ(AppReviewManager::wholeDaysBetween(at(2024, 3, 10, 12), at(2024, 3, 11, 12)), 1);
    // Going backwards, 23.5 hours is still 0 and exactly 24 hours is -1, so partial days round
    // toward zero.
    EXPECT_EQ(AppReviewManager::wholeDaysBetween(at(2024, 3, 11, 12), at(2024, 3, 10, 12, 30)), 0);
    EXPECT_EQ(AppReviewManager::wholeDaysBetween(at(2024, 3, 11, 12), at(2024, 3, 10, 12)), -1);
    // A stored moment from another zone is seen in now's calendar: 23:30 UTC is 00:30 here.
    const QDateTime utcLate(QDate(2024, 3, 9), QTime(23, 30), Qt::UTC);
    // utcLate is 00:30 on the tenth in the test zone, so 00:30 a week later is exactly 7 days, and
    // one minute earlier gives 6.
    EXPECT_EQ(AppReviewManager::wholeDaysBetween(utcLate, at(2024, 3, 17, 0, 30)), 7);
    EXPECT_EQ(AppReviewManager::wholeDaysBetween(utcLate, at(2024, 3, 17, 0, 29)), 6);
}

TEST(AppReviewManager, UnreadableDatesCountAsAbsent) {
    Preferences p;
    p.settings->setValue("AppReviewManager.firstLaunchDate", "not a date");
    p.settings->setValue("AppReviewManager.usageDayCount", 5);
    // An unparsable first-launch date counts as absent, so the answer is false even with five
    // usage days.
    EXPECT_FALSE(AppReviewManager::requestReviewIfAppropriate(*p.settings, at(2024, 6, 1, 9)));
    AppReviewManager::recordUsage(*p.settings, at(2024, 6, 1, 9));
    EXPECT_EQ(p.date(preference::reviewFirstLaunchDate), at(2024, 6, 1, 0));
    // The unreadable date is replaced by the start of that day, while the stored count is kept and
    // rises from 5 to 6 rather than restarting.
    EXPECT_EQ(p.dayCount(), 6);
}
