#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QString>
#include <QUrl>

namespace tolvo::app {

class BackgroundWork;
class ClipboardService;
class LockGate;
class ShareFileFolder;

// The share dialog's logic: hands an export text to the user's choice of Save to File, Copy to
// Clipboard or Open in Default Application. Opening needs a file, which is written to the private
// share folder only then; while it exists, every choice schedules a wipe of it wipeDelay later (the
// opening application has that long to read it), each on a timer of its own in the share folder, so
// a later choice does not delay an earlier one's wipe, and closing the dialog cancels none. GUI
// thread only.
class ShareViewModel : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds wipeDelay{5};

    struct Services {
        ShareFileFolder* folder = nullptr;
        ClipboardService* clipboard = nullptr;
        BackgroundWork* background = nullptr;
        // Opens a file in the application the desktop assigns to its type; the desktop's when none.
        std::function<bool(const QUrl&)> openUrl;
        // While it reports the application locked, every choice refuses; none: never.
        const LockGate* lock = nullptr;
    };

    ShareViewModel(std::string content, std::string fileName, bool holdsSecretValues, Services services,
                   QObject* parent = nullptr);

    const std::string& content() const { return content_; }
    const std::string& fileName() const { return fileName_; }
    bool holdsSecretValues() const { return holdsSecretValues_; }

    // What the last choice came to, for the dialog's status line; empty before any.
    const QString& status() const { return status_; }
    bool isSaving() const { return saving_; }

    // Writes the text as the file at `path` (mode 0600 when it holds secret values), on a worker.
    // Refused (false) while the application is locked or a save runs.
    bool saveTo(const QString& path);
    // A copy that holds secret values is marked for clipboard managers and cleared after 30 seconds.
    // Refused (false, nothing copied) while the application is locked.
    bool copyToClipboard();
    // Writes the shared file if it is not there (any more) and asks the desktop to open it. False when
    // the application is locked (nothing written), the file could not be written or nothing opened it.
    bool openInDefaultApplication();

    // The shared file while it exists (until its first wipe comes due, or the application quits).
    std::optional<std::filesystem::path> sharedFile() const;

signals:
    void statusChanged();
    void savingChanged();

private:
    void choiceMade();
    void setStatus(const QString& status);

    std::string content_;
    std::string fileName_;
    bool holdsSecretValues_;
    ShareFileFolder& folder_;
    ClipboardService& clipboard_;
    BackgroundWork& background_;
    std::function<bool(const QUrl&)> openUrl_;
    const LockGate* lock_;
    std::optional<std::filesystem::path> sharedFile_;
    QString status_;
    bool saving_ = false;
};

} // namespace tolvo::app
