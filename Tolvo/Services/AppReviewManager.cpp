/*
 * Keeps the review-prompt state in preferences. recordUsage stamps the first-launch day once, then
 * adds one to the usage-day count at most once per calendar day of `now`.
 * requestReviewIfAppropriate passes only when all three thresholds are met, and then stores `now`
 * as the prompt date. The overloads without arguments use the standard preferences and the current
 * local time.
 */
#include "Tolvo/Services/AppReviewManager.hpp"

#include <QTimeZone>

namespace tolvo::app {

namespace {

// `moment` seen in the calendar of `reference`.
QDateTime inZoneOf(const QDateTime& moment, const QDateTime& reference) {
    // A local-time reference yields local time, so the result keeps following the system clock's
    // zone like `reference`.
    if (reference.timeSpec() == Qt::LocalTime) return moment.toLocalTime();
    return moment.toTimeZone(reference.timeZone());
}

QDateTime startOfDay(const QDateTime& now) {
    if (now.timeSpec() == Qt::LocalTime) return now.date().startOfDay();
    return now.date().startOfDay(now.timeZone());
}

} // namespace

void AppReviewManager::recordUsage() {
    auto settings = PreferencesLocation::standard().open();
    recordUsage(*settings, QDateTime::currentDateTime());
}

void AppReviewManager::requestReviewIfAppropriate() {
    auto settings = PreferencesLocation::standard().open();
    requestReviewIfAppropriate(*settings, QDateTime::currentDateTime());
}

void AppReviewManager::recordUsage(QSettings& settings, const QDateTime& now) {
    const QDateTime today = startOfDay(now);
    if (!readPreference(settings, preference::reviewFirstLaunchDate))
        writePreference(settings, preference::reviewFirstLaunchDate, today);

    const auto lastUsage = readPreference(settings, preference::reviewLastUsageDate);
    // The stored day, seen in the zone of `now`, falls on today's date, so today is counted
    // already.
    if (lastUsage && inZoneOf(*lastUsage, now).date() == now.date()) return;

    writePreference(settings, preference::reviewLastUsageDate, today);
    writePreference(settings, preference::reviewUsageDayCount, readPreference(settings, preference::reviewUsageDayCount) + 1);
}

bool AppReviewManager::requestReviewIfAppropriate(QSettings& settings, const QDateTime& now) {
    if (readPreference(settings, preference::reviewUsageDayCount) < minimumUsageDays) return false;

    const auto firstLaunch = readPreference(settings, preference::reviewFirstLaunchDate);
    if (!firstLaunch || wholeDaysBetween(*firstLaunch, now) < minimumDaysSinceFirstLaunch) return false;

    const auto lastPrompt = readPreference(settings, preference::reviewLastPromptDate);
    if (lastPrompt && wholeDaysBetween(*lastPrompt, now) < minimumDaysBetweenPrompts) return false;

    // The full moment is kept, so the next 90 days count from this time of day.
    writePreference(settings, preference::reviewLastPromptDate, now);
    return true;
}

qint64 AppReviewManager::wholeDaysBetween(const QDateTime& from, const QDateTime& to) {
    const QDateTime start = inZoneOf(from, to);
    qint64 days = start.date().daysTo(to.date());
    // Calendar arithmetic keeps the time of day across daylight-saving changes.
    if (days > 0 && start.addDays(days) > to) --days;
    // From Thursday 10:00 to Monday 11:00, daysTo gives -3 but Monday 10:00 is earlier than `to`,
    // so -2.
    if (days < 0 && start.addDays(days) < to) ++days;
    return days;
}

} // namespace tolvo::app
