#pragma once

#include <functional>
#include <memory>
#include <optional>

#include <QList>
#include <QObject>
#include <QSettings>
#include <QString>

#include "Tolvo/Services/Preferences.hpp"

namespace tolvo::app {

// The user's app-lock preferences. Every assignment is written to the preferences at once, even
// when the value is unchanged; observers are told only of real changes. GUI thread only.
class SecuritySettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isSecurityEnabled READ isSecurityEnabled WRITE setSecurityEnabled NOTIFY isSecurityEnabledChanged)
    Q_PROPERTY(bool requireAuthOnLaunch READ requireAuthOnLaunch WRITE setRequireAuthOnLaunch NOTIFY requireAuthOnLaunchChanged)
    Q_PROPERTY(bool requireAuthOnBackground READ requireAuthOnBackground WRITE setRequireAuthOnBackground NOTIFY
                   requireAuthOnBackgroundChanged)
    Q_PROPERTY(LockTimeout lockTimeout READ lockTimeout WRITE setLockTimeout NOTIFY lockTimeoutChanged)

public:
    enum class LockTimeout { immediate, oneMinute, fiveMinutes, fifteenMinutes };
    Q_ENUM(LockTimeout)

    // In picker order.
    static QList<LockTimeout> allLockTimeouts();
    // What is stored ("Immediate", "1 Minute", ...).
    static QString rawValue(LockTimeout timeout);
    // What the picker shows ("Immediately", "After 1 minute", ...).
    static QString displayName(LockTimeout timeout);
    static int seconds(LockTimeout timeout);
    // Whether `timeout` leaves the application open longer than `than` does: a weaker lock.
    static bool isLonger(LockTimeout timeout, LockTimeout than);
    static std::optional<LockTimeout> lockTimeoutFromRawValue(const QString& rawValue);

    // Seconds since 1970.
    using Clock = std::function<double()>;
    static double systemTime();

    // Loads the preferences; on the very first launch stores the defaults (security off, lock on
    // launch and on going to the background on, timeout immediate) and marks the launch.
    explicit SecuritySettings(const PreferencesLocation& preferences, Clock clock = systemTime, QObject* parent = nullptr);
    ~SecuritySettings() override;

    bool isSecurityEnabled() const { return isSecurityEnabled_; }
    bool requireAuthOnLaunch() const { return requireAuthOnLaunch_; }
    bool requireAuthOnBackground() const { return requireAuthOnBackground_; }
    LockTimeout lockTimeout() const { return lockTimeout_; }

    void setSecurityEnabled(bool enabled);
    void setRequireAuthOnLaunch(bool required);
    void setRequireAuthOnBackground(bool required);
    void setLockTimeout(LockTimeout timeout);

    // Security off, lock on launch and on background on, timeout immediate; each an ordinary
    // assignment. The launch mark and the last active time stay.
    void resetToDefaults();

    // Whether the lock timeout has run out since the last recorded active time: never with
    // security off, always with `immediate`, otherwise when at least the timeout's seconds passed.
    bool shouldLock() const;

    // Stores the current time as the last active time; the scene handling calls it as the
    // application goes to the background, and shouldLock() measures from it.
    void recordLastActiveTime();
    double lastActiveTime() const;

signals:
    void isSecurityEnabledChanged(bool isSecurityEnabled);
    void requireAuthOnLaunchChanged(bool requireAuthOnLaunch);
    void requireAuthOnBackgroundChanged(bool requireAuthOnBackground);
    void lockTimeoutChanged(tolvo::app::SecuritySettings::LockTimeout lockTimeout);

private:
    std::unique_ptr<QSettings> settings_;
    Clock clock_;
    bool isSecurityEnabled_ = false;
    bool requireAuthOnLaunch_ = false;
    bool requireAuthOnBackground_ = false;
    LockTimeout lockTimeout_ = LockTimeout::immediate;
};

} // namespace tolvo::app
