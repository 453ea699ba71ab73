/*
 * Walks the accessibility tree a screen reader sees on each screen of the app and checks that what
 * it reads matches what is shown. problemsIn goes over the showing nodes under a root, counts the
 * interactive ones and collects mismatches: unnamed controls, labels whose text is missing from
 * their name, unnamed pictures, names that are symbol identifiers, combo boxes named or valued
 * wrongly, and buttons named other than their text. The fixture fills the store with two projects,
 * then the tests push each route, open each sheet and dialog and pass each one to expectReadable,
 * with spot checks of names that follow changing data.
 */
#include <algorithm>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QToolButton>

#include "AccessibleTree.hpp"
#include "ScreenTestSupport.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Screens/Diagnostics/CloudKitDebugPage.hpp"
#include "Tolvo/Screens/Diagnostics/DataInspectorPage.hpp"
#include "Tolvo/Screens/Export/ExportSheet.hpp"
#include "Tolvo/Screens/Export/ProjectExportSheet.hpp"
#include "Tolvo/Screens/Export/ShareSheet.hpp"
#include "Tolvo/Screens/Import/ImportSheet.hpp"
#include "Tolvo/Shell/LockScreen.hpp"
#include "Tolvo/Shell/MainView.hpp"
#include "Tolvo/Shell/PasswordDialog.hpp"
#include "Tolvo/UI/NavigationToolbar.hpp"
#include "Tolvo/UI/SheetDialog.hpp"
#include "Tolvo/UI/Accessibility.hpp"
#include "Tolvo/UI/SymbolIconTable.hpp"

namespace tolvo::app {
namespace {

using testing::makeProject;
using tolvo::testing::AccessibleNode;
using tolvo::testing::accessibleNodes;
using tolvo::testing::readerName;

// The words of a text: pictographs (a "⚠" before a warning) carry nothing a name must repeat.
QString normalized(const QString& text) {
    // Example: "⚠ Low  disk" loses the sign and the doubled space and becomes "Low disk".
    QString words;
    for (const QChar c : text)
        if (c.category() != QChar::Symbol_Other) words += c;
    return words.simplified();
}

// What a button shows: its text with the mnemonic markers gone ("&&" shows as "&").
QString shownButtonText(const QString& text) {
    QString shown;
    // An '&' makes the next character literal, so "Save && &Quit" shows as "Save & Quit"; a lone
    // '&' at the end is kept.
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

bool isSymbolIdentifier(const QString& name) {
    // Built from the icon table on the first call and kept for the rest of the run.
    static const QSet<QString> symbols = [] {
        QSet<QString> all;
        for (const auto& entry : symbolIconTable()) all.insert(QString::fromLatin1(entry.symbolName));
        return all;
    }();
    const QString trimmed = name.trimmed();
    // A file extension shown as a choice (".env") is text, not an identifier.
    return symbols.contains(trimmed) ||
           (trimmed.contains(QLatin1Char('.')) && !trimmed.contains(QLatin1Char(' ')) && !trimmed.startsWith(QLatin1Char('.')));
}

// Roles a reader treats as something to act on; list and tree items count even though they have no
// widget that could take focus.
bool isInteractiveRole(QAccessible::Role role) {
    switch (role) {
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::ComboBox:
    case QAccessible::EditableText:
    case QAccessible::SpinBox:
    case QAccessible::Slider:
    case QAccessible::ButtonMenu:
    case QAccessible::ButtonDropDown:
    case QAccessible::ButtonDropGrid:
    case QAccessible::Link:
    case QAccessible::PageTab:
    case QAccessible::List:
    case QAccessible::ListItem:
    case QAccessible::Table:
    case QAccessible::Tree:
    case QAccessible::TreeItem: return true;
    default: return false;
    }
}

// What is wrong with what a reader gets from the shown part of `root`.
QStringList problemsIn(QWidget* root, int& interactiveCount) {
    QStringList problems;
    // Reset here so the caller's count reflects only this walk.
    interactiveCount = 0;
    for (const AccessibleNode& node : accessibleNodes(root)) {
        if (!node.showing()) continue;
        // Scroll bars, and anything inside one, are left out either by role or by a class name in
        // the node's path.
        if (node.role == QAccessible::ScrollBar || node.path.contains(QStringLiteral("QScrollBar"))) continue;
        auto* widget = qobject_cast<QWidget*>(node.object);
        // Disabled widgets are not counted as focusable, so an unnamed greyed-out widget is a
        // problem only if its role is interactive.
        const bool focusable = widget != nullptr && (widget->focusPolicy() & Qt::TabFocus) && widget->isEnabled();
        const bool interactive = isInteractiveRole(node.role) || focusable;
        if (interactive) ++interactiveCount;
        const QString who = node.path + QStringLiteral(" \"") + node.name + QStringLiteral("\"");
        if (interactive && node.name.trimmed().isEmpty()) problems << who + QStringLiteral(": no name");
        if (auto* label = qobject_cast<QLabel*>(node.object)) {
            const QString shown = normalized(label->text());
            // Rich-text labels are skipped because their text holds markup; the match ignores case
            // and pictographs, and the name may add words around the shown text.
            if (!shown.isEmpty() && label->textFormat() != Qt::RichText &&
                !normalized(node.name).contains(shown, Qt::CaseInsensitive))
                problems << who + QStringLiteral(": hides its text \"") + shown + QStringLiteral("\"");
            // A label with a picture and no text needs a name unless isDecorative accepts it.
            if (shown.isEmpty() && !label->pixmap().isNull() && node.name.isEmpty() && !isDecorative(label))
                problems << who + QStringLiteral(": a picture without a name");
        }
        // A label whose own text is that identifier is exempt, since it reads exactly what it
        // shows.
        if (isSymbolIdentifier(node.name) &&
            !(qobject_cast<QLabel*>(node.object) && normalized(qobject_cast<QLabel*>(node.object)->text()) == node.name))
            problems << who + QStringLiteral(": named by a symbol identifier");
        // Both checks need a current choice: the name must describe the box itself, and the choice
        // must be read as its value.
        if (auto* box = qobject_cast<QComboBox*>(node.object); box != nullptr && !box->currentText().isEmpty()) {
            if (node.name == box->currentText()) problems << who + QStringLiteral(": named by its choice");
            if (node.value != box->currentText())
                problems << who + QStringLiteral(": reads its choice as \"") + node.value + "\"";
        }
        if (auto* button = qobject_cast<QAbstractButton*>(node.object); button != nullptr && !button->text().isEmpty()) {
            const QString shown = shownButtonText(button->text());
            // Compared exactly, against the text with its mnemonic markers removed.
            if (node.name != shown) problems << who + QStringLiteral(": shows \"") + shown + QStringLiteral("\"");
        }
    }
    return problems;
}

class ApplicationAccessibilityTest : public testing::ScreenTest {
protected:
    void startWithData() {
        start();
        window().resize(1000, 800);
        window().show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
        made = makeProject(context(), "Acme Web", 6, 0, 2);
        makeProject(context(), "Billing", 2);
    }
    std::shared_ptr<EnvironmentGroup> development() const { return testing::environmentNamed(*made.project, "development"); }
    // Pending events are processed first so that a route just pushed has been laid out; a walk
    // that reaches no interactive node fails rather than passing empty.
    void expectReadable(QWidget* root, const QString& screen) {
        QCoreApplication::processEvents();
        int interactive = 0;
        const QStringList problems = problemsIn(root, interactive);
        EXPECT_GT(interactive, 0) << screen.toStdString() << ": the walk reached no control";
        EXPECT_TRUE(problems.isEmpty()) << screen.toStdString() << ":\n  " << problems.join("\n  ").toStdString();
    }

    testing::MadeProject made;
};

TEST_F(ApplicationAccessibilityTest, EveryScreenReadsAsItShows) {
    startWithData();
    expectReadable(&window(), "project list");
    // Qt's own button for the toolbar items that do not fit, shown only in a narrow window.
    auto* overflow = window().navigationToolbar()->findChild<QToolButton*>("qt_toolbar_ext_button");
    ASSERT_NE(overflow, nullptr);
    EXPECT_EQ(readerName(overflow), "More Toolbar Items");

    stack().pushRoute(ProjectRoute::projectEditor(made.project));
    expectReadable(&window(), "project editor");
    stack().popToRoot();

    stack().pushRoute(ProjectRoute::environmentsList(made.project));
    expectReadable(&window(), "environments list");
    {
        // The lock drawn on a default environment's row is read with the row.
        const auto nodes = accessibleNodes(&window());
        const auto row = std::find_if(nodes.begin(), nodes.end(), [](const AccessibleNode& node) {
            return node.role == QAccessible::ListItem && node.name == "development";
        });
        ASSERT_NE(row, nodes.end());
        // Checked with startsWith, so whatever follows that prefix in the description may vary.
        EXPECT_TRUE(row->description.startsWith("Bloqueado")) << row->description.toStdString();
    }
    stack().pushRoute(EnvironmentRoute::environmentEditor(made.project, development()));
    expectReadable(&window(), "environment editor");
    stack().pop();
    stack().pushRoute(EnvironmentRoute::variablesList(made.project, development()));
    // Runs queued background work so the list is filled before it is walked.
    background.runAll();
    expectReadable(&window(), "variables list");
    {
        // The section index strip is reached from the window, as a list of its letters.
        const auto nodes = accessibleNodes(&window());
        const auto strip = std::find_if(nodes.begin(), nodes.end(), [](const AccessibleNode& node) {
            return node.showing() && node.role == QAccessible::List && node.name == "Section Index";
        });
        ASSERT_NE(strip, nodes.end());
        // A single section, under "K", is expected for this page's variables.
        ASSERT_EQ(strip->access->childCount(), 1);
        EXPECT_EQ(strip->access->child(0)->text(QAccessible::Name), "K");
    }
    stack().pushRoute(VariableRoute::variableEditor(made.project, development(), made.variables.front()));
    background.runAll();
    expectReadable(&window(), "variable editor");
    stack().pop();

    stack().pushRoute(VariableRoute::importVariables(made.project, development()));
    auto* import = qobject_cast<ImportSheet*>(stack().topPage());
    ASSERT_NE(import, nullptr);
    expectReadable(&window(), "import sheet");
    auto* importButton = window().findChild<QToolButton*>("importActionButton");
    ASSERT_NE(importButton, nullptr);
    // The button's name carries the number of lines to import: 0 with no text, 3 after the three
    // lines set below.
    EXPECT_EQ(readerName(importButton), "Import 0");
    import->findChild<QPlainTextEdit*>("importEditor")->setPlainText("KEY_0=new\nNEW_ONE=1\nNEW_TWO=2");
    background.runAll();
    expectReadable(&window(), "import sheet with text");
    EXPECT_EQ(readerName(importButton), "Import 3") << "the button's name follows its text";
    import->findChild<QAction*>("importAction")->trigger();
    expectReadable(&window(), "import conflicts");
    import->findChild<QAction*>("conflictCancelAction")->trigger();
    stack().pop();

    stack().pushRoute(VariableRoute::exportVariables(made.project, development()));
    background.runAll();
    auto* exportSheet = qobject_cast<ExportSheet*>(stack().topPage());
    ASSERT_NE(exportSheet, nullptr);
    expectReadable(&window(), "export sheet");
    // The share dialog is its own window, so it is walked from its own root rather than the main
    // window.
    exportSheet->share();
    ASSERT_NE(exportSheet->shareSheet(), nullptr);
    expectReadable(exportSheet->shareSheet(), "share dialog");
    exportSheet->shareSheet()->close();
    stack().popToRoot();

    stack().pushRoute(ProjectRoute::projectExport(made.project));
    background.runAll();
    expectReadable(&window(), "project export");
    stack().popToRoot();

    // Each settings sheet opens as its own dialog and is walked from that dialog, not from the
    // window.
    for (const auto& [sheet, name] : {std::pair{SettingsSheet::security, "security"},
                                      {SettingsSheet::mcpSettings, "MCP server"},
                                      {SettingsSheet::help, "help"},
                                      {SettingsSheet::feedback, "feedback"},
                                      {SettingsSheet::cloudKitDebug, "diagnostics"}}) {
        SheetDialog* dialog = window().mainView()->presentSheet(sheet);
        ASSERT_NE(dialog, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        background.runAll();
        expectReadable(dialog, name);
        if (sheet == SettingsSheet::cloudKitDebug) {
            // A statistic is read with what it counts, and follows the store.
            auto* projects = dialog->findChild<QLabel*>("statProjectsValue");
            ASSERT_NE(projects, nullptr);
            EXPECT_EQ(readerName(projects), "2 Projects");
            // A third project is made, but the statistic shows it only after refresh is pressed
            // and the background work runs.
            makeProject(context(), "Cargo", 1);
            dialog->findChild<QPushButton*>("refreshButton")->click();
            background.runAll();
            QCoreApplication::processEvents();
            EXPECT_EQ(projects->text(), "3");
            EXPECT_EQ(readerName(projects), "3 Projects");
            dialog->findChild<QPushButton*>("inspectorButton")->click();
            background.runAll();
            auto* inspector = qobject_cast<DataInspectorPage*>(dialog->navigationStack()->topPage());
            ASSERT_NE(inspector, nullptr);
            expectReadable(dialog, "data inspector");
            // Opens the editor for the first row, a separate sheet that is walked as its own root.
            inspector->edit(inspector->variableAtRow(0));
            ASSERT_NE(inspector->editorSheet(), nullptr);
            expectReadable(inspector->editorSheet(), "inspector editor");
            auto* key = inspector->editorSheet()->findChild<QLabel*>("editorKeyValue");
            ASSERT_NE(key, nullptr);
            // The reader name puts "Key: " before whatever the label shows.
            EXPECT_EQ(readerName(key), "Key: " + key->text());
            inspector->editorSheet()->close();
        }
        dialog->close();
    }
}

TEST_F(ApplicationAccessibilityTest, TheLockScreenAndThePasswordPromptReadAsTheyShow) {
    {
        // The same locked-start settings are written before startWithData, so the app comes up
        // with the lock screen over the window.
        QSettings settings((environment.home.path() / "Tolvo.conf").c_str(), QSettings::IniFormat);
        settings.setValue("security.hasLaunchedBefore", true);
        settings.setValue("security.enabled", true);
        settings.setValue("security.authOnLaunch", true);
        settings.sync();
    }
    startWithData();
    // Lets the lock screen be shown before its visibility is asserted.
    QCoreApplication::processEvents();
    ASSERT_NE(window().lockScreen(), nullptr);
    ASSERT_TRUE(window().lockScreen()->isVisible());
    expectReadable(window().lockScreen(), "lock screen");

    auto* prompt = new PasswordDialog(
        "Unlock Tolvo", [](std::optional<platform::Password>) {}, &window());
    prompt->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prompt));
    expectReadable(prompt, "password prompt");
    prompt->reject();
}

} // namespace
} // namespace tolvo::app
