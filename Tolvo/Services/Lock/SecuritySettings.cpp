/*
 * Backs the app-lock preferences with a preference store and a constant table of lock timeouts.
 * Each table row maps a timeout to its stored text, its picker text and its seconds. Every static
 * helper looks a timeout up in that table, and parsing matches stored text back to a row. The
 * constructor loads each value, and on a first launch it routes the defaults through the ordinary
 * setters, so they are written and their signals fire. shouldLock compares the injected clock with
 * the time stored by recordLastActiveTime.
 */
#include "Tolvo/Services/Lock/SecuritySettings.hpp"

#include <QDateTime>

namespace tolvo::app {

namespace {

struct LockTimeoutEntry {
    SecuritySettings::LockTimeout timeout;
    const char* rawValue;
    const char* displayName;
    int seconds;
};

// Row order is picker order, because allLockTimeouts walks the table. The first row also serves as
// the fallback that entryOf returns.
constexpr LockTimeoutEntry lockTimeoutTable[] = {
    {SecuritySettings::LockTimeout::immediate, "Immediate", "Immediately", 0},
    {SecuritySettings::LockTimeout::oneMinute, "1 Minute", "After 1 minute", 60},
    {SecuritySettings::LockTimeout::fiveMinutes, "5 Minutes", "After 5 minutes", 300},
    {SecuritySettings::LockTimeout::fifteenMinutes, "15 Minutes", "After 15 minutes", 900},
};

// Linear search. An enumerator missing from the table falls back to the first row, so it behaves
// as immediate with 0 seconds.
const LockTimeoutEntry& entryOf(SecuritySettings::LockTimeout timeout) {
    for (const auto& entry : lockTimeoutTable)
        if (entry.timeout == timeout) return entry;
    return lockTimeoutTable[0];
}

// What a fresh installation and a reset start from.
struct LockDefaults {
    bool isSecurityEnabled = false;
    bool requireAuthOnLaunch = true;
    bool requireAuthOnBackground = true;
    SecuritySettings::LockTimeout lockTimeout = SecuritySettings::LockTimeout::immediate;
};

} // namespace

QList<SecuritySettings::LockTimeout> SecuritySettings::allLockTimeouts() {
    QList<LockTimeout> all;
    for (const auto& entry : lockTimeoutTable) all.append(entry.timeout);
    return all;
}

QString SecuritySettings::rawValue(LockTimeout timeout) { return QString::fromUtf8(entryOf(timeout).rawValue); }

QString SecuritySettings::displayName(LockTimeout timeout) { return QString::fromUtf8(entryOf(timeout).displayName); }

int SecuritySettings::seconds(LockTimeout timeout) { return entryOf(timeout).seconds; }

// For example, isLonger(fiveMinutes, oneMinute) compares 300 > 60 and gives true. Equal timeouts
// give false.
bool SecuritySettings::isLonger(LockTimeout timeout, LockTimeout than) { return seconds(timeout) > seconds(than); }

// The match is exact and case-sensitive, so "1 minute" or an empty text gives none.
std::optional<SecuritySettings::LockTimeout> SecuritySettings::lockTimeoutFromRawValue(const QString& rawValue) {
    for (const auto& entry : lockTimeoutTable)
        if (rawValue == QLatin1String(entry.rawValue)) return entry.timeout;
    return std::nullopt;
}

// Milliseconds are divided by 1000 so that fractions of a second survive: 1500 ms becomes 1.5.
double SecuritySettings::systemTime() { return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0; }

SecuritySettings::SecuritySettings(const PreferencesLocation& preferences, Clock clock, QObject* parent)
    : QObject(parent), settings_(preferences.open()), clock_(std::move(clock)) {
    isSecurityEnabled_ = readPreference(*settings_, preference::securityEnabled);
    requireAuthOnLaunch_ = readPreference(*settings_, preference::securityAuthOnLaunch);
    requireAuthOnBackground_ = readPreference(*settings_, preference::securityAuthOnBackground);
    // A stored text that matches no row, or no stored text at all, reads as immediate.
    lockTimeout_ =
        lockTimeoutFromRawValue(readPreference(*settings_, preference::securityLockTimeout)).value_or(LockTimeout::immediate);

    // On a first launch the values just read are overwritten by resetToDefaults. The launch mark
    // is not touched by later resets.
    if (!readPreference(*settings_, preference::securityHasLaunchedBefore)) {
        writePreference(*settings_, preference::securityHasLaunchedBefore, true);
        resetToDefaults();
    }
}

SecuritySettings::~SecuritySettings() = default;

void SecuritySettings::setSecurityEnabled(bool enabled) {
    // The write comes before the equality check, so the store always receives the value even when
    // memory already matches. Only the signal is skipped.
    writePreference(*settings_, preference::securityEnabled, enabled);
    if (isSecurityEnabled_ == enabled) return;
    isSecurityEnabled_ = enabled;
    emit isSecurityEnabledChanged(enabled);
}

void SecuritySettings::setRequireAuthOnLaunch(bool required) {
    writePreference(*settings_, preference::securityAuthOnLaunch, required);
    if (requireAuthOnLaunch_ == required) return;
    requireAuthOnLaunch_ = required;
    emit requireAuthOnLaunchChanged(required);
}

void SecuritySettings::setRequireAuthOnBackground(bool required) {
    writePreference(*settings_, preference::securityAuthOnBackground, required);
    if (requireAuthOnBackground_ == required) return;
    requireAuthOnBackground_ = required;
    emit requireAuthOnBackgroundChanged(required);
}

void SecuritySettings::setLockTimeout(LockTimeout timeout) {
    writePreference(*settings_, preference::securityLockTimeout, rawValue(timeout));
    if (lockTimeout_ == timeout) return;
    lockTimeout_ = timeout;
    emit lockTimeoutChanged(timeout);
}

// Each default goes through its setter, so every value is written. A signal fires only for values
// that differ from the current ones.
void SecuritySettings::resetToDefaults() {
    const LockDefaults defaults;
    setSecurityEnabled(defaults.isSecurityEnabled);
    setRequireAuthOnLaunch(defaults.requireAuthOnLaunch);
    setRequireAuthOnBackground(defaults.requireAuthOnBackground);
    setLockTimeout(defaults.lockTimeout);
}

bool SecuritySettings::shouldLock() const {
    if (!isSecurityEnabled_) return false;
    if (lockTimeout_ == LockTimeout::immediate) return true;
    // Example with fiveMinutes: last active at 1000.0 and now 1299.9 gives 299.9 < 300, so no
    // lock. At 1300.0 it locks.
    return clock_() - lastActiveTime() >= static_cast<double>(seconds(lockTimeout_));
}

// Reads the injected clock, so tests can fix the time that shouldLock later measures against.
void SecuritySettings::recordLastActiveTime() { writePreference(*settings_, preference::securityLastActiveTime, clock_()); }

double SecuritySettings::lastActiveTime() const { return readPreference(*settings_, preference::securityLastActiveTime); }

} // namespace tolvo::app
