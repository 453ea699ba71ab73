#include "Tolvo/Screens/Settings/FeedbackViewModel.hpp"

#include <QDesktopServices>
#include <QSysInfo>

#include "Tolvo/Services/ClipboardService.hpp"
#include "Tolvo/Screens/Settings/SettingsText.hpp"

// The build sets these for this file; a build that does not reports "Unknown".
#ifndef TOLVO_APP_VERSION
#define TOLVO_APP_VERSION ""
#endif
#ifndef TOLVO_APP_BUILD
#define TOLVO_APP_BUILD ""
#endif

namespace tolvo::app {

namespace text = settingsText::feedback;

namespace feedbackCategory {

namespace {
struct CategoryText {
    FeedbackCategory category;
    const char* title;
    const char* icon;
};
constexpr CategoryText categoryTexts[] = {
    {FeedbackCategory::bugReport, "Bug Report", "ladybug.fill"},
    {FeedbackCategory::featureRequest, "Feature Request", "lightbulb.fill"},
    {FeedbackCategory::generalFeedback, "General Feedback", "text.bubble.fill"},
};
const CategoryText& textsOf(FeedbackCategory category) { return categoryTexts[static_cast<std::size_t>(category)]; }
} // namespace

const std::vector<FeedbackCategory>& allCases() {
    static const std::vector<FeedbackCategory> cases{FeedbackCategory::bugReport, FeedbackCategory::featureRequest,
                                                     FeedbackCategory::generalFeedback};
    return cases;
}
QString title(FeedbackCategory category) { return QString::fromLatin1(textsOf(category).title); }
QString icon(FeedbackCategory category) { return QString::fromLatin1(textsOf(category).icon); }

} // namespace feedbackCategory

namespace {
std::optional<QString> nonEmpty(const char* text) {
    const QString value = QString::fromUtf8(text);
    return value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}
} // namespace

FeedbackDevice FeedbackDevice::current() {
    return {nonEmpty(TOLVO_APP_VERSION), nonEmpty(TOLVO_APP_BUILD), QSysInfo::prettyProductName(),
            QSysInfo::currentCpuArchitecture()};
}

bool FeedbackViewModel::openWithDesktop(const QUrl& url) { return QDesktopServices::openUrl(url); }

FeedbackViewModel::FeedbackViewModel(ClipboardService* clipboard, FeedbackDevice device, UrlOpener openUrl, QObject* parent)
    : QObject(parent), clipboard_(clipboard), device_(std::move(device)), openUrl_(std::move(openUrl)) {}

QString FeedbackViewModel::supportAddress() { return text::supportAddress; }

void FeedbackViewModel::setCategory(FeedbackCategory category) {
    if (category_ == category) return;
    category_ = category;
    emit categoryChanged(category);
}

void FeedbackViewModel::setMessage(const QString& message) {
    const bool could = canSend();
    message_ = message;
    if (canSend() != could) emit canSendChanged(canSend());
}

void FeedbackViewModel::setIncludeDeviceInfo(bool include) {
    if (includeDeviceInfo_ == include) return;
    includeDeviceInfo_ = include;
    emit includeDeviceInfoChanged(include);
}

bool FeedbackViewModel::canSend() const { return !message_.trimmed().isEmpty(); }

QString FeedbackViewModel::subject() const { return text::subjectPrefix + feedbackCategory::title(category_); }

QString FeedbackViewModel::body() const {
    if (!includeDeviceInfo_) return message_;
    return message_ + text::deviceBlockSeparator + deviceInfo();
}

QString FeedbackViewModel::deviceInfo() const {
    return QStringLiteral("App: Tolvo v") + device_.appVersion.value_or(text::unknown) + QStringLiteral(" (") +
           device_.buildNumber.value_or(text::unknown) + QStringLiteral(")\nOS: ") +
           (device_.osName.isEmpty() ? text::unknown : device_.osName) + QStringLiteral("\nArchitecture: ") +
           (device_.architecture.isEmpty() ? text::unknown : device_.architecture);
}

QUrl FeedbackViewModel::mailtoUrl() const {
    const QByteArray encoded = QByteArrayLiteral("mailto:") + QUrl::toPercentEncoding(text::supportAddress, "@") +
                               QByteArrayLiteral("?subject=") + QUrl::toPercentEncoding(subject()) + QByteArrayLiteral("&body=") +
                               QUrl::toPercentEncoding(body());
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

FeedbackViewModel::SendOutcome FeedbackViewModel::send() {
    if (!canSend()) return SendOutcome::nothingToSend;
    const QUrl url = mailtoUrl();
    if (url.isValid() && openUrl_ && openUrl_(url)) return SendOutcome::handedOver;
    // The alert that follows says the address is on the clipboard: it is put there first.
    copySupportAddress();
    return SendOutcome::mailUnavailable;
}

void FeedbackViewModel::copySupportAddress() {
    if (clipboard_ != nullptr) clipboard_->copyToClipboard(text::supportAddress);
}

} // namespace tolvo::app
