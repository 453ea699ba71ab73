#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>
#include <QUrl>

namespace tolvo::app {

class ClipboardService;

enum class FeedbackCategory { bugReport, featureRequest, generalFeedback };

namespace feedbackCategory {
const std::vector<FeedbackCategory>& allCases();
QString title(FeedbackCategory category);
QString icon(FeedbackCategory category);
} // namespace feedbackCategory

// What the optional device block tells about this installation, and nothing more: the application's
// version, the operating system's name and the CPU architecture (no host name, no user, no hardware
// identifiers).
struct FeedbackDevice {
    std::optional<QString> appVersion;
    std::optional<QString> buildNumber;
    QString osName;
    QString architecture;

    // The version this build was made with, the OS's pretty name, the CPU architecture.
    static FeedbackDevice current();
};

// The state and commands of the "Send Feedback" sheet. Nothing is sent from here: the message is
// handed to the user's mail client as a "mailto" link to the support address. GUI thread only.
class FeedbackViewModel : public QObject {
    Q_OBJECT

public:
    // Asks the desktop to open a link; true when something took it.
    using UrlOpener = std::function<bool(const QUrl& url)>;
    // QDesktopServices::openUrl: the desktop's mail client, or a handler registered for "mailto".
    static bool openWithDesktop(const QUrl& url);

    enum class SendOutcome {
        handedOver,      // the mail client took the link; the sheet closes
        mailUnavailable, // no client took it; the support address is on the clipboard
        nothingToSend,   // the message is blank
    };

    // `clipboard` may be null (nothing is copied).
    explicit FeedbackViewModel(ClipboardService* clipboard, FeedbackDevice device = FeedbackDevice::current(),
                               UrlOpener openUrl = openWithDesktop, QObject* parent = nullptr);

    static QString supportAddress();

    FeedbackCategory category() const { return category_; }
    void setCategory(FeedbackCategory category);
    // Kept exactly as typed.
    QString message() const { return message_; }
    void setMessage(const QString& message);
    bool includeDeviceInfo() const { return includeDeviceInfo_; }
    void setIncludeDeviceInfo(bool include);
    // The message holds more than blanks and line breaks.
    bool canSend() const;

    QString subject() const;
    // The message as typed, followed by the device block when it is included.
    QString body() const;
    // "App: Tolvo v<version> (<build>)", "OS: <name>", "Architecture: <arch>".
    QString deviceInfo() const;
    // mailto:<address>?subject=...&body=..., every reserved character percent-encoded, so that "+",
    // "&" or "#" in the text reach the mail client as themselves.
    QUrl mailtoUrl() const;

    SendOutcome send();
    // Replaces the clipboard's content with the support address; nothing clears it later.
    void copySupportAddress();

signals:
    void categoryChanged(tolvo::app::FeedbackCategory category);
    void canSendChanged(bool canSend);
    void includeDeviceInfoChanged(bool include);

private:
    ClipboardService* clipboard_;
    FeedbackDevice device_;
    UrlOpener openUrl_;
    FeedbackCategory category_ = FeedbackCategory::generalFeedback;
    QString message_;
    bool includeDeviceInfo_ = true;
};

} // namespace tolvo::app
