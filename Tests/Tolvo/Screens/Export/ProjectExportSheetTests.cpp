/*
 * Tests the project export page and its view model against a fake export environment. The page's
 * summary, secrets switch, footer and export button follow the project's variables; Escape and
 * Done pop the page; Export & Share queues generation on a background queue and then presents a
 * share dialog. SetUp builds a project with two environments. Page tests call openPage or build
 * their own NavigationWindow, and view-model tests use makeViewModel, whose shareReady connection
 * appends each share to shared. Background work runs only when a test calls runAll or runLast, so
 * checks made between a click and the run see the state while generation is in progress.
 */
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "AccessibleTree.hpp"
#include "ExportTestSupport.hpp"
#include "Tolvo/Screens/Export/ProjectExportGenerator.hpp"
#include "Tolvo/Screens/Export/ProjectExportSheet.hpp"
#include "Tolvo/Screens/Export/ProjectExportViewModel.hpp"
#include "Tolvo/Screens/Export/ShareSheet.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/NavigationWindow.hpp"

namespace tolvo::app {
namespace {

using exporttest::ExportEnvironment;
using exporttest::findWidget;

// One emission of shareReady, stored as its four arguments so tests can compare content, file
// name, format and the secrets flag.
struct Shared {
    std::string content;
    std::string fileName;
    ExportFormat format;
    bool holdsSecrets;
};

class ProjectExportTest : public ::testing::Test {
protected:
    // Every test starts with project "web" holding development and production, and keeps a handle
    // to each so variables can be added to either.
    void SetUp() override {
        project = environment.makeProject("web", {"development", "production"});
        development = environment.environment(project, "development");
        production = environment.environment(project, "production");
    }

    // dateText always returns "DATE", the same string expected() passes to the generator, so the
    // two texts can match byte for byte. The connection's context is the model, so it ends with
    // the model; the lambda captures this, so the fixture must outlive the model.
    std::unique_ptr<ProjectExportViewModel> makeViewModel() {
        ProjectExportViewModel::Services services;
        services.context = &environment.context();
        services.keychain = &environment.keychain;
        services.background = &environment.background;
        services.dateText = [] { return std::string("DATE"); };
        auto model = std::make_unique<ProjectExportViewModel>(project, std::move(services));
        QObject::connect(model.get(), &ProjectExportViewModel::shareReady, model.get(),
                         [this](const std::string& content, const std::string& fileName, ExportFormat format, bool secrets) {
                             shared.push_back({content, fileName, format, secrets});
                         });
        return model;
    }

    // Builds the reference text by calling the generator directly on a snapshot of the project as
    // it is now, with the same keychain and date as the view model.
    std::string expected(ExportFormat format, bool includeSecrets) {
        return generateProjectExport(ProjectExportInput::snapshot(*project), format, includeSecrets, environment.keychain, "DATE")
            .text;
    }

    // A root page sits below the sheet, so the stack has depth 2 and popping the sheet shows as
    // depth 1. The stack holds the pages; page is only a pointer to the sheet.
    ProjectExportSheet& openPage() {
        stack.setRootPage(new Page(environment.services()));
        page = new ProjectExportSheet(project, environment.services());
        stack.push(page);
        stack.resize(700, 600);
        stack.show();
        return *page;
    }

    // isVisibleTo(page) does not depend on whether the window is mapped. footer returns an empty
    // string when the label is hidden, so a hidden footer and an empty one compare alike.
    bool switchShown() const { return findWidget(page, "includeSecretsSwitch")->isVisibleTo(page); }
    QString footer() const {
        auto* label = findWidget<QLabel>(page, "projectExportOptionsFooter");
        return label->isVisibleTo(page) ? label->text() : QString();
    }
    QPushButton* exportButton() const { return findWidget<QPushButton>(page, "exportAndShareButton"); }

    ExportEnvironment environment;
    std::shared_ptr<Project> project;
    std::shared_ptr<EnvironmentGroup> development, production;
    std::vector<Shared> shared;
    NavigationStack stack;
    ProjectExportSheet* page = nullptr;
};

TEST_F(ProjectExportTest, TheSummaryOptionsAndFootnoteFollowTheProject) {
    openPage();
    EXPECT_EQ(page->title(), "Export Project");
    EXPECT_EQ(findWidget<QLabel>(page, "projectExportName")->text(), "web");
    EXPECT_EQ(findWidget<QLabel>(page, "projectExportCounts")->text(), QString::fromUtf8("2 environments \u00B7 0 variables"));
    EXPECT_FALSE(switchShown());
    EXPECT_EQ(footer(), QString());
    EXPECT_FALSE(exportButton()->isEnabled()) << "a project without variables has nothing to export";
    // The button text doubles the ampersand because a single & marks a mnemonic in Qt; the
    // accessible name read by readerName has a single &.
    EXPECT_EQ(exportButton()->text(), "Export && Share");
    EXPECT_EQ(tolvo::testing::readerName(exportButton()), "Export & Share");

    // The variable is added while the page is open, so the counts, switch, footer and button are
    // checked as they update live.
    environment.addVariable(project, {production}, "TOKEN", "s3cret", true);
    EXPECT_EQ(findWidget<QLabel>(page, "projectExportCounts")->text(), QString::fromUtf8("2 environments \u00B7 1 variables"));
    EXPECT_TRUE(switchShown());
    EXPECT_EQ(findWidget<QCheckBox>(page, "includeSecretsSwitch")->text(), "Include Secrets");
    EXPECT_EQ(footer(), "1 secrets will be redacted");
    EXPECT_TRUE(exportButton()->isEnabled());
    findWidget<QCheckBox>(page, "includeSecretsSwitch")->setChecked(true);
    EXPECT_EQ(footer(), "Secrets will be visible in exported file");
    findWidget<QCheckBox>(page, "includeSecretsSwitch")->setChecked(false);
    EXPECT_EQ(footer(), "1 secrets will be redacted");

    // Done pops the sheet, leaving only the root page.
    findWidget<QAction>(page, "doneAction")->trigger();
    EXPECT_EQ(stack.depth(), 1);
}

TEST_F(ProjectExportTest, EscapeLeavesThePageAsDoneDoes) {
    // In a window with its toolbar, as the application shows it.
    NavigationWindow window;
    NavigationStack& windowStack = *window.navigationStack();
    windowStack.setRootPage(new Page(environment.services()));
    page = new ProjectExportSheet(project, environment.services());
    windowStack.push(page);
    window.resize(700, 600);
    window.show();
    // The window must be active before keyClick, because focusWidget is null while no window has
    // focus.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    findWidget<QComboBox>(page, "exportFormatPicker")->setFocus();
    ASSERT_EQ(windowStack.depth(), 2);
    // Escape goes to the focused combo box, so it must reach the page from a child widget.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_EQ(windowStack.depth(), 1);
}

TEST_F(ProjectExportTest, TheFocusReturnsToExportAndShareWhenTheShareDialogCloses) {
    environment.addVariable(project, {development}, "PORT", "8080");
    NavigationWindow window;
    window.navigationStack()->setRootPage(new Page(environment.services()));
    page = new ProjectExportSheet(project, environment.services());
    window.navigationStack()->push(page);
    window.resize(700, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    exportButton()->setFocus();
    // Space on a focused push button activates it like a click. Only runAll finishes the
    // generation, which is what brings up the share sheet.
    QTest::keyClick(exportButton(), Qt::Key_Space);
    environment.background.runAll();
    ASSERT_NE(page->shareSheet(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowActive(page->shareSheet()));
    // reject closes the share dialog as cancelling does; focus is then expected back on the button
    // that opened it.
    page->shareSheet()->reject();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    EXPECT_EQ(QApplication::focusWidget(), exportButton());
}

TEST_F(ProjectExportTest, ExportAndShareHandsTheGeneratedTextToTheShareDialog) {
    environment.addVariable(project, {development}, "PORT", "8080");
    environment.addVariable(project, {development, production}, "LOG_LEVEL", "quiet");
    environment.addVariable(project, {production}, "TOKEN", "s3cret", true);
    openPage();
    auto* picker = findWidget<QComboBox>(page, "exportFormatPicker");
    // findData finds the YAML entry by its integer item data, not by its position in the list.
    picker->setCurrentIndex(picker->findData(static_cast<int>(ExportFormat::yaml)));
    findWidget<QCheckBox>(page, "includeSecretsSwitch")->setChecked(true);
    QTest::mouseClick(exportButton(), Qt::LeftButton);
    // Right after the click, generation is queued but not yet run: the button is disabled and no
    // sheet exists.
    EXPECT_FALSE(exportButton()->isEnabled()) << "one generation at a time";
    EXPECT_EQ(page->shareSheet(), nullptr);
    environment.background.runAll();
    EXPECT_TRUE(exportButton()->isEnabled());

    ShareSheet* sheet = page->shareSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->viewModel().fileName(), "web.yaml");
    EXPECT_TRUE(sheet->viewModel().holdsSecretValues());
    const std::string& text = sheet->viewModel().content();
    EXPECT_EQ(text, page->viewModel().exportedContent());
    // rfind with position 0 checks that the text starts with the prefix; the date follows the
    // third "# " and is not pinned. The found block shows one section per environment in project
    // order, LOG_LEVEL in both, and TOKEN unredacted because the switch is on.
    EXPECT_EQ(text.rfind("# web\n# Exported from Tolvo\n# ", 0), 0u) << text;
    EXPECT_NE(
        text.find(
            "# --- development ---\nPORT: 8080\nLOG_LEVEL: quiet\n\n# --- production ---\nLOG_LEVEL: quiet\nTOKEN: s3cret\n"),
        std::string::npos)
        << text;
    sheet->close();
}

TEST_F(ProjectExportTest, TheViewModelsTextIsTheGeneratorsAndFollowsSettingsChangedMidway) {
    environment.addVariable(project, {development}, "PORT", "8080");
    environment.addVariable(project, {production}, "TOKEN", "s3cret", true);
    auto model = makeViewModel();

    // Each setting change made while generating queues another generation, so 1 export plus 2
    // changes leaves 3 pending. Running the newest job first and the older ones after checks that
    // results for outdated settings are dropped whatever order they finish in.
    ASSERT_TRUE(model->exportAndShare());
    EXPECT_FALSE(model->exportAndShare()) << "refused while generating";
    model->setIncludeSecrets(true);
    model->setFormat(ExportFormat::json);
    ASSERT_EQ(environment.background.pending(), 3);
    environment.background.runLast();
    environment.background.runAll();
    ASSERT_EQ(shared.size(), 1u) << "only the generation for the final settings is shared";
    EXPECT_EQ(shared[0].content, expected(ExportFormat::json, true));
    EXPECT_EQ(shared[0].fileName, "web.json");
    EXPECT_EQ(shared[0].format, ExportFormat::json);
    EXPECT_TRUE(shared[0].holdsSecrets);
    EXPECT_FALSE(model->isGenerating());

    // Once idle, setting changes queue nothing; each format is then exported with secrets off and
    // compared with the generator's text.
    model->setIncludeSecrets(false);
    EXPECT_EQ(environment.background.pending(), 0) << "changing settings alone generates nothing";
    for (ExportFormat format : allExportFormats) {
        model->setFormat(format);
        ASSERT_TRUE(model->exportAndShare());
        environment.background.runAll();
        EXPECT_EQ(shared.back().content, expected(format, false)) << rawValue(format);
        EXPECT_FALSE(shared.back().holdsSecrets);
    }
}

// A variable in no environment still makes canExport true. The text is then only the header and
// blank lines. The header keeps the raw name "a/b", while the file name cleans it to "a_b.env".
TEST_F(ProjectExportTest, VariablesOfNoEnvironmentStillExportTheHeaderAndNamesAreCleaned) {
    project->setName("a/b");
    environment.addVariable(project, {}, "ORPHAN", "x");
    auto model = makeViewModel();
    EXPECT_TRUE(model->canExport());
    model->exportAndShare();
    environment.background.runAll();
    ASSERT_EQ(shared.size(), 1u);
    EXPECT_EQ(shared[0].content, "# a/b\n# Exported from Tolvo\n# DATE\n\n\n");
    EXPECT_EQ(shared[0].fileName, "a_b.env");
}

} // namespace
} // namespace tolvo::app
