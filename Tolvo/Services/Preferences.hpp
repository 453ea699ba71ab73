#pragma once

#include <memory>
#include <optional>

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QVariant>

namespace tolvo::app {

// Every preference the application keeps, with the value an absent key reads as. Services read and
// write them only through these entries.
namespace preference {

struct BoolKey {
    const char* name;
    bool absent;
};
struct DoubleKey {
    const char* name;
    double absent;
};
struct TextKey {
    const char* name;
    const char* absent;
};
struct IntKey {
    const char* name;
    qint64 absent;
};
// A moment in time; an absent key reads as none.
struct DateKey {
    const char* name;
};

// App lock (SecuritySettings).
inline constexpr BoolKey securityEnabled{"security.enabled", false};
inline constexpr BoolKey securityAuthOnLaunch{"security.authOnLaunch", false};
inline constexpr BoolKey securityAuthOnBackground{"security.authOnBackground", false};
inline constexpr TextKey securityLockTimeout{"security.lockTimeout", "Immediate"};
inline constexpr BoolKey securityHasLaunchedBefore{"security.hasLaunchedBefore", false};
// Seconds since 1970 at which the application last locked on its way to the background.
inline constexpr DoubleKey securityLastActiveTime{"security.lastActiveTime", 0.0};

// Assistant auto-configuration (MCPAutoConfig).
inline constexpr BoolKey mcpAutoConfigDisabled{"MCPAutoConfigDisabled", false};
// The folder the user granted for the assistant's configuration file, as a plain absolute path (the
// key keeps the name it has wherever the grant is a security-scoped bookmark).
inline constexpr TextKey mcpGrantedFolder{"MCPConfigFileBookmark", ""};

// Review-prompt bookkeeping (AppReviewManager).
inline constexpr DateKey reviewFirstLaunchDate{"AppReviewManager.firstLaunchDate"};
inline constexpr DateKey reviewLastUsageDate{"AppReviewManager.lastUsageDate"};
inline constexpr IntKey reviewUsageDayCount{"AppReviewManager.usageDayCount", 0};
inline constexpr DateKey reviewLastPromptDate{"AppReviewManager.lastReviewPromptDate"};

} // namespace preference

// Where the preferences live. Each service opens its own QSettings on it: QSettings objects must
// not be shared between threads, and objects on the same file within one process see each other's
// writes at once.
class PreferencesLocation {
public:
    // $XDG_CONFIG_HOME/mossgatelabs/Tolvo.conf (~/.config/... when unset).
    static PreferencesLocation standard();
    // An INI file of the caller's choice (tests, other tools).
    static PreferencesLocation file(const QString& path);

    std::unique_ptr<QSettings> open() const;
    const QString& fileName() const { return fileName_; }

private:
    explicit PreferencesLocation(QString fileName) : fileName_(std::move(fileName)) {}
    QString fileName_;
};

// Reads fall back to the entry's absent value; writes reach the file at once.
bool readPreference(const QSettings& settings, preference::BoolKey key);
double readPreference(const QSettings& settings, preference::DoubleKey key);
QString readPreference(const QSettings& settings, preference::TextKey key);
qint64 readPreference(const QSettings& settings, preference::IntKey key);
// Stored as ISO 8601 text in UTC with milliseconds; a value that does not parse reads as none.
std::optional<QDateTime> readPreference(const QSettings& settings, preference::DateKey key);
void writePreference(QSettings& settings, preference::BoolKey key, bool value);
void writePreference(QSettings& settings, preference::DoubleKey key, double value);
void writePreference(QSettings& settings, preference::TextKey key, const QString& value);
void writePreference(QSettings& settings, preference::IntKey key, qint64 value);
void writePreference(QSettings& settings, preference::DateKey key, const QDateTime& value);

} // namespace tolvo::app
