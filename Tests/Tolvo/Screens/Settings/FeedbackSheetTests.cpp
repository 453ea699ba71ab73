#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QPlainTextEdit>
#include <QUrlQuery>

#include "SettingsTestSupport.hpp"
#include "Tolvo/Screens/Settings/FeedbackSheet.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/SheetDialog.hpp"

namespace tolvo::app {
namespace {

using testing::findByName;

// Stands in for the desktop's mail client: takes every "mailto" link handed to QDesktopServices.
class MailClient : public QObject {
    Q_OBJECT

public:
    MailClient() { QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "open"); }
    ~MailClient() override { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }
    QList<QUrl> opened;

public slots:
    void open(const QUrl& url) { opened.append(url); }
};

const FeedbackDevice device{QStringLiteral("1.2.3"), QStringLiteral("45"), QStringLiteral("Debian GNU/Linux 12 (bookworm)"),
                            QStringLiteral("x86_64")};
const QString deviceBlock = QStringLiteral("App: Tolvo v1.2.3 (45)\nOS: Debian GNU/Linux 12 (bookworm)\nArchitecture: x86_64");

// The link's parts as a mail client reads them.
struct DecodedMail {
    QString scheme;
    QString address;
    QStringList queryNames;
    QString subject;
    QString body;
};

DecodedMail decode(const QUrl& url) {
    const QUrlQuery query(url);
    DecodedMail mail{url.scheme(), url.path(QUrl::FullyDecoded), {}, {}, {}};
    for (const auto& [name, value] : query.queryItems(QUrl::FullyDecoded)) mail.queryNames << name;
    mail.subject = query.queryItemValue("subject", QUrl::FullyDecoded);
    mail.body = query.queryItemValue("body", QUrl::FullyDecoded);
    return mail;
}

class FeedbackSheetTest : public ::testing::Test {
protected:
    // The sheet in a sheet dialog, so that handing over closes it.
    FeedbackSheet& open(FeedbackViewModel::UrlOpener opener = FeedbackViewModel::openWithDesktop, FeedbackDevice info = device) {
        page = new FeedbackSheet(env.services(), std::move(info), std::move(opener));
        dialog = new SheetDialog(page, nullptr);
        dialog->setAttribute(Qt::WA_DeleteOnClose, false);
        dialog->present();
        return *page;
    }
    void type(const QString& text) { findByName<QPlainTextEdit>(page, "feedbackMessageEditor")->setPlainText(text); }
    void chooseCategory(int row) {
        auto* picker = findByName<QComboBox>(page, "feedbackCategoryPicker");
        picker->setCurrentIndex(row);
    }
    QAction* sendAction() { return page->sendAction(); }

    ~FeedbackSheetTest() override { delete dialog; }

    testing::SettingsEnvironment env;
    FeedbackSheet* page = nullptr;
    SheetDialog* dialog = nullptr;
};

TEST_F(FeedbackSheetTest, TheMailtoLinkCarriesTheSubjectTheMessageAsTypedAndTheDeviceBlock) {
    MailClient mail;
    open();
    EXPECT_EQ(findByName<QComboBox>(page, "feedbackCategoryPicker")->currentText(), "General Feedback");
    EXPECT_TRUE(findByName<QCheckBox>(page, "includeDeviceInfoToggle")->isChecked());
    chooseCategory(0);
    // Blanks around the text, reserved characters and letters beyond ASCII all arrive as typed.
    const QString message =
        QString::fromUtf8("  It crashed + froze & then #3 failed 100% = bad?\nZweite Zeile: \u00FC\u00F1\u00EF \U0001F41B ");
    type(message);
    ASSERT_TRUE(sendAction()->isEnabled());
    sendAction()->trigger();

    ASSERT_EQ(mail.opened.size(), 1);
    const QUrl& url = mail.opened.front();
    const DecodedMail decoded = decode(url);
    EXPECT_EQ(decoded.scheme, "mailto");
    EXPECT_EQ(decoded.address, "support@mossgatelabs.com");
    EXPECT_EQ(decoded.queryNames, (QStringList{"subject", "body"}));
    EXPECT_EQ(decoded.subject, "[Tolvo] Bug Report");
    EXPECT_EQ(decoded.body, message + "\n\n---\n" + deviceBlock);
    // "+" would read as a blank to some mail clients; it travels encoded.
    EXPECT_FALSE(url.toEncoded().contains('+'));
    EXPECT_FALSE(dialog->isVisible()) << "handed over, the sheet closes";
}

TEST_F(FeedbackSheetTest, WithoutTheDeviceBlockTheBodyIsExactlyTheMessage) {
    MailClient mail;
    open();
    findByName<QCheckBox>(page, "includeDeviceInfoToggle")->click();
    chooseCategory(1);
    type("Dark mode, please");
    sendAction()->trigger();
    ASSERT_EQ(mail.opened.size(), 1);
    EXPECT_EQ(decode(mail.opened.front()).subject, "[Tolvo] Feature Request");
    EXPECT_EQ(decode(mail.opened.front()).body, "Dark mode, please");
}

TEST_F(FeedbackSheetTest, SendIsDisabledForABlankMessage) {
    MailClient mail;
    open();
    const std::pair<QString, bool> cases[] = {
        {"", false}, {"   ", false}, {"\n\n\t ", false}, {" x ", true}, {"\n.\n", true}, {" ", false},
    };
    for (const auto& [text, enabled] : cases) {
        type(text);
        EXPECT_EQ(sendAction()->isEnabled(), enabled) << text.toStdString();
    }
    // Even when asked directly, a blank message sends nothing.
    page->send();
    EXPECT_TRUE(mail.opened.isEmpty());
}

TEST_F(FeedbackSheetTest, WithNoMailClientTheAlertNamesTheAddressThatIsReallyOnTheClipboard) {
    QList<QUrl> tried;
    open([&tried](const QUrl& url) {
        tried.append(url);
        return false;
    });
    QGuiApplication::clipboard()->setText("something else");
    type("Hello");
    env.alerts.scriptNextAnswer("OK");
    sendAction()->trigger();

    ASSERT_EQ(tried.size(), 1);
    const AlertRequest* alert = env.alerts.lastAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title, "Mail Unavailable");
    EXPECT_EQ(alert->buttonTexts(), (QStringList{"Copy Email Address", "OK"}));
    EXPECT_TRUE(alert->informativeText.contains("support@mossgatelabs.com"));
    EXPECT_TRUE(alert->informativeText.contains("copied to your clipboard"));
    EXPECT_EQ(testing::SettingsEnvironment::clipboardText(), "support@mossgatelabs.com");
    EXPECT_TRUE(dialog->isVisible()) << "the sheet stays, with the message";
    EXPECT_EQ(findByName<QPlainTextEdit>(page, "feedbackMessageEditor")->toPlainText(), "Hello");

    // "Copy Email Address" copies it (again).
    QGuiApplication::clipboard()->setText("something else");
    env.alerts.scriptNextAnswer("Copy Email Address");
    sendAction()->trigger();
    EXPECT_EQ(testing::SettingsEnvironment::clipboardText(), "support@mossgatelabs.com");
    EXPECT_FALSE(env.clipboard.hasPendingClear());
}

TEST_F(FeedbackSheetTest, TheDeviceBlockHoldsOnlyVersionSystemAndArchitecture) {
    FeedbackViewModel model(nullptr, device, {});
    const QStringList lines = model.deviceInfo().split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], "App: Tolvo v1.2.3 (45)");
    EXPECT_EQ(lines[1], "OS: Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(lines[2], "Architecture: x86_64");

    FeedbackViewModel unversioned(nullptr, FeedbackDevice{std::nullopt, QStringLiteral("45"), QString(), QString()}, {});
    EXPECT_EQ(unversioned.deviceInfo(), "App: Tolvo vUnknown (45)\nOS: Unknown\nArchitecture: Unknown");

    // This build's own block names nothing that identifies the machine or its user.
    const QString own = FeedbackViewModel(nullptr).deviceInfo();
    EXPECT_TRUE(own.startsWith("App: Tolvo v1.0.0 (")) << own.toStdString();
    EXPECT_FALSE(own.contains(QSysInfo::machineHostName())) << own.toStdString();
    EXPECT_FALSE(own.contains(qEnvironmentVariable("USER", "\x01"))) << own.toStdString();
}

} // namespace
} // namespace tolvo::app

#include "FeedbackSheetTests.moc"
