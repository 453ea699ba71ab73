#pragma once

#include <QDateTime>
#include <QSettings>

#include "Tolvo/Services/Preferences.hpp"

namespace tolvo::app {

// Counts the days on which the application was used and decides when a review prompt would be
// due: at most once in 90 days, never before the third usage day and the seventh day after the
// first use. All state is in the "AppReviewManager.*" preferences. No prompt is shown on this
// platform: a passed decision only stores its date.
//
// Days are calendar days in the time zone of `now` (local time for the system clock). The
// overloads with preferences and a moment serve tests and other tools.
class AppReviewManager {
public:
    AppReviewManager() = delete;

    // Standard preferences, the current local time.
    static void recordUsage();
    static void requestReviewIfAppropriate();

    // Records the day of `now` as a usage day unless it is counted already.
    static void recordUsage(QSettings& settings, const QDateTime& now);
    // Stores `now` as the last prompt date when the decision passes; returns whether it did.
    static bool requestReviewIfAppropriate(QSettings& settings, const QDateTime& now);

    // Whole calendar days from `from` to `to` in the time zone of `to` (negative when `to` is
    // earlier): a day counts once the same time of day is reached again.
    static qint64 wholeDaysBetween(const QDateTime& from, const QDateTime& to);

    static constexpr qint64 minimumUsageDays = 3;
    static constexpr qint64 minimumDaysSinceFirstLaunch = 7;
    static constexpr qint64 minimumDaysBetweenPrompts = 90;
};

} // namespace tolvo::app
