#include <QLabel>
#include <QToolButton>

#include "AccessibleTree.hpp"
#include "SettingsTestSupport.hpp"
#include "Tolvo/Screens/Settings/HelpSheet.hpp"
#include "Tolvo/Screens/Settings/HelpViewModel.hpp"

namespace tolvo::app {
namespace {

using testing::findByName;

class HelpSheetTest : public ::testing::Test {
protected:
    HelpSheet& sheet() {
        if (!sheet_) sheet_ = std::make_unique<HelpSheet>(env.services(), env.timers.factory());
        return *sheet_;
    }
    QToolButton* toggle(const QString& key) { return findByName<QToolButton>(&sheet(), "helpSection_" + key); }
    QWidget* content(const QString& key) { return findByName(&sheet(), "helpSectionContent_" + key); }
    QStringList openSections() {
        QStringList open;
        for (const HelpSection section : helpContent::allSections())
            if (!content(helpContent::key(section))->isHidden()) open << helpContent::key(section);
        return open;
    }
    QToolButton* copyButton(const QString& key, int item) {
        return sheet().findChild<QToolButton*>("helpCopy_" + key + "_" + QString::number(item));
    }

    testing::SettingsEnvironment env;
    std::unique_ptr<HelpSheet> sheet_;
};

TEST_F(HelpSheetTest, SevenSectionsWithTheirEntriesInOrder) {
    struct Expected {
        QString key;
        QString title;
        int entries;
    };
    const Expected expected[] = {
        {"gettingStarted", "Getting Started", 3},  {"installation", "Installation", 4}, {"linking", "Linking Projects", 5},
        {"variables", "Managing Variables", 5},    {"export", "Exporting", 6},          {"shortcuts", "Quick Commands", 3},
        {"troubleshooting", "Troubleshooting", 5},
    };
    ASSERT_EQ(helpContent::allSections().size(), std::size(expected));
    int total = 0;
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        const HelpSection section = helpContent::allSections()[i];
        SCOPED_TRACE(expected[i].key.toStdString());
        EXPECT_EQ(helpContent::key(section), expected[i].key);
        EXPECT_EQ(toggle(expected[i].key)->text(), expected[i].title);
        const auto items =
            content(expected[i].key)->findChildren<QWidget*>(QRegularExpression("^helpItem_" + expected[i].key + "_\\d+$"));
        EXPECT_EQ(static_cast<int>(items.size()), expected[i].entries);
        total += expected[i].entries;
    }
    EXPECT_EQ(total, 31);
    EXPECT_EQ(sheet().title(), "Help & CLI Docs");
    EXPECT_EQ(findByName<QLabel>(&sheet(), "headingTitle")->text(), "Tolvo CLI");
}

TEST_F(HelpSheetTest, OnlyOneTopicIsOpenAtATime) {
    EXPECT_EQ(openSections(), QStringList{"gettingStarted"});
    EXPECT_TRUE(toggle("gettingStarted")->isChecked());

    toggle("installation")->click();
    EXPECT_EQ(openSections(), QStringList{"installation"});
    EXPECT_FALSE(toggle("gettingStarted")->isChecked());

    // Clicking the open topic leaves it open.
    toggle("installation")->click();
    EXPECT_EQ(openSections(), QStringList{"installation"});
    EXPECT_TRUE(toggle("installation")->isChecked());

    toggle("troubleshooting")->click();
    EXPECT_EQ(openSections(), QStringList{"troubleshooting"});

    // A new sheet starts with "Getting Started" again.
    sheet_.reset();
    EXPECT_EQ(openSections(), QStringList{"gettingStarted"});
}

TEST_F(HelpSheetTest, CopyingAnExamplePutsItsExactTextOnTheClipboardWithACheckMarkForTwoSeconds) {
    toggle("linking")->click();
    QToolButton* copy = copyButton("linking", 0);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->property("symbol").toString(), "doc.on.doc");
    copy->click();
    EXPECT_EQ(testing::SettingsEnvironment::clipboardText(), "cd ~/Projects/my-app\ntolvo link set \"My App\"");
    EXPECT_EQ(copy->property("symbol").toString(), "checkmark");
    auto* timer = env.timers.active();
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->delay, std::chrono::milliseconds(2000));
    timer->fire();
    EXPECT_EQ(copy->property("symbol").toString(), "doc.on.doc");

    // Examples with characters beyond ASCII arrive unchanged.
    copyButton("troubleshooting", 0)->click();
    EXPECT_EQ(testing::SettingsEnvironment::clipboardText(),
              QString::fromUtf8("tolvo diag\n\n# Should show:\n# \u2705 App Group: accessible\n"
                                "# \u2705 SecureStorage: Key available\n# \U0001F4CA DataStore: X projects"));
    EXPECT_FALSE(env.clipboard.hasPendingClear()) << "examples hold no secret";
}

TEST_F(HelpSheetTest, EntriesWithoutAnExampleHaveNoCopyButton) {
    const std::pair<const char*, int> withoutCode[] = {
        {"gettingStarted", 0}, {"gettingStarted", 1}, {"troubleshooting", 1}, {"troubleshooting", 2}, {"troubleshooting", 4}};
    for (const auto& [key, item] : withoutCode) {
        EXPECT_EQ(copyButton(key, item), nullptr) << key << item;
        EXPECT_EQ(sheet().findChild<QLabel*>(QString("helpCode_%1_%2").arg(key).arg(item)), nullptr) << key << item;
    }
    int withCopy = 0;
    for (const HelpSection section : helpContent::allSections())
        for (std::size_t i = 0; i < helpContent::items(section).size(); ++i)
            if (copyButton(helpContent::key(section), static_cast<int>(i)) != nullptr) ++withCopy;
    EXPECT_EQ(withCopy, 26);
}

TEST_F(HelpSheetTest, InstallationDownloadsInspectsThenRunsAndNeverPipesIntoAShell) {
    const HelpItem& install = helpContent::items(HelpSection::installation).front();
    EXPECT_EQ(install.title, "Quick Install (Recommended)");
    ASSERT_TRUE(install.code.has_value());
    const QStringList lines = install.code->split('\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith("curl ") && lines[0].contains(" -o install-tolvo.sh ")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].contains(helpContent::installScriptAddress));
    EXPECT_EQ(lines[1], "less install-tolvo.sh");
    EXPECT_EQ(lines[2], "bash install-tolvo.sh");
    // No entry anywhere pipes into a shell.
    const QRegularExpression pipeIntoShell("\\|\\s*(sudo\\s+)?(ba|z|da|k)?sh\\b");
    for (const HelpSection section : helpContent::allSections())
        for (const HelpItem& item : helpContent::items(section)) {
            EXPECT_FALSE(item.code.value_or(QString()).contains(pipeIntoShell)) << item.title.toStdString();
            EXPECT_FALSE(item.description.contains("one command")) << item.title.toStdString();
        }
    // "Run diagnostics" is in two topics, told differently.
    const HelpItem& installDiag = helpContent::items(HelpSection::installation)[3];
    const HelpItem& troubleDiag = helpContent::items(HelpSection::troubleshooting)[0];
    EXPECT_EQ(installDiag.title, troubleDiag.title);
    EXPECT_NE(installDiag.description, troubleDiag.description);
    EXPECT_NE(installDiag.code, troubleDiag.code);
}

TEST_F(HelpSheetTest, TheKeyboardReachesEveryTopicAndCopyButton) {
    for (const HelpSection section : helpContent::allSections()) {
        EXPECT_EQ(toggle(helpContent::key(section))->focusPolicy(), Qt::StrongFocus);
        EXPECT_EQ(tolvo::testing::readerName(toggle(helpContent::key(section))), helpContent::title(section));
    }
    EXPECT_EQ(copyButton("gettingStarted", 2)->focusPolicy(), Qt::StrongFocus);
    EXPECT_EQ(copyButton("gettingStarted", 2)->accessibleName(), "Copy Interactive mode");
}

} // namespace
} // namespace tolvo::app
