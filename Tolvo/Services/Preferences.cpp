/*
 * Reads and writes typed preference entries through a QSettings that the caller opens from a
 * PreferencesLocation. Each read passes the entry's absent value as the QSettings default, so a
 * missing key yields that value. The numeric reads also fall back to it when the stored text does
 * not convert. Every write syncs at once, and dates are stored as UTC ISO 8601 text with
 * milliseconds.
 */
#include "Tolvo/Services/Preferences.hpp"

namespace tolvo::app {

namespace {

void store(QSettings& settings, const char* key, const QVariant& value) {
    settings.setValue(QString::fromLatin1(key), value);
    // Syncing after each write puts the value in the file before the call returns, where other
    // QSettings on that file can see it.
    settings.sync();
}

} // namespace

PreferencesLocation PreferencesLocation::standard() {
    // A temporary QSettings, used only to learn the per-user native path; open() then reads that
    // path as INI.
    const QSettings standardSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("mossgatelabs"),
                                     QStringLiteral("Tolvo"));
    return PreferencesLocation(standardSettings.fileName());
}

PreferencesLocation PreferencesLocation::file(const QString& path) { return PreferencesLocation(path); }

std::unique_ptr<QSettings> PreferencesLocation::open() const {
    return std::make_unique<QSettings>(fileName_, QSettings::IniFormat);
}

bool readPreference(const QSettings& settings, preference::BoolKey key) {
    return settings.value(QString::fromLatin1(key.name), key.absent).toBool();
}

double readPreference(const QSettings& settings, preference::DoubleKey key) {
    bool ok = false;
    // ok is false for text that is not a number, and such text then reads as the absent value
    // rather than 0.
    const double value = settings.value(QString::fromLatin1(key.name), key.absent).toDouble(&ok);
    return ok ? value : key.absent;
}

QString readPreference(const QSettings& settings, preference::TextKey key) {
    return settings.value(QString::fromLatin1(key.name), QString::fromUtf8(key.absent)).toString();
}

qint64 readPreference(const QSettings& settings, preference::IntKey key) {
    bool ok = false;
    const qint64 value = settings.value(QString::fromLatin1(key.name), key.absent).toLongLong(&ok);
    return ok ? value : key.absent;
}

std::optional<QDateTime> readPreference(const QSettings& settings, preference::DateKey key) {
    const QVariant stored = settings.value(QString::fromLatin1(key.name));
    if (!stored.isValid()) return std::nullopt;
    const QDateTime value = QDateTime::fromString(stored.toString(), Qt::ISODateWithMs);
    if (!value.isValid()) return std::nullopt;
    return value;
}

void writePreference(QSettings& settings, preference::BoolKey key, bool value) { store(settings, key.name, value); }

void writePreference(QSettings& settings, preference::DoubleKey key, double value) { store(settings, key.name, value); }

void writePreference(QSettings& settings, preference::TextKey key, const QString& value) { store(settings, key.name, value); }

void writePreference(QSettings& settings, preference::IntKey key, qint64 value) { store(settings, key.name, value); }

void writePreference(QSettings& settings, preference::DateKey key, const QDateTime& value) {
    // The value is converted to UTC first, so the stored text does not depend on the writer's
    // local time zone.
    store(settings, key.name, value.toUTC().toString(Qt::ISODateWithMs));
}

} // namespace tolvo::app
