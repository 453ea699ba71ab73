/*
 * Checks that the shell's screens can be used by keyboard and screen reader: each visible control
 * must have a non-blank accessible name and take Tab focus. A walk over a widget tree gathers the
 * controls, skipping a control's inner parts, and reports problems as readable lines that the
 * tests compare with an empty list. The fixture can seed settings so the app launches locked,
 * which lets the lock screen, password dialog, alert and sheet be walked as well as the project
 * list.
 */
#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QAccessible>
#include <QComboBox>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>

#include "AccessibleTree.hpp"
#include "TestDoubles/ShellEnvironment.hpp"
#include "Tolvo/Services/Lock/BiometricAuthManager.hpp"
#include "Tolvo/Screens/Projects/ProjectListModel.hpp"
#include "Tolvo/Screens/Projects/ProjectListPage.hpp"
#include "Tolvo/Shell/AppState.hpp"
#include "Tolvo/Shell/LockScreen.hpp"
#include "Tolvo/Shell/MainView.hpp"
#include "Tolvo/Shell/PasswordDialog.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/SettingsMenu.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/SheetDialog.hpp"

namespace tolvo::app {
namespace {

using testing::makeProject;
using testing::ShellEnvironment;

// The widget kinds treated as controls; labels and plain containers are not, so the walk never
// checks them.
bool isControl(const QWidget* widget) {
    return qobject_cast<const QAbstractButton*>(widget) != nullptr || qobject_cast<const QLineEdit*>(widget) != nullptr ||
           qobject_cast<const QAbstractItemView*>(widget) != nullptr || qobject_cast<const QComboBox*>(widget) != nullptr ||
           qobject_cast<const QAbstractSpinBox*>(widget) != nullptr;
}

// A control's own parts (a field's clear button, a list's scroll bars) are reached through it.
bool isPartOfAnotherControl(const QWidget* widget, const QWidget* root) {
    // Stops above root rather than at it, so a control used as root still hides its own parts,
    // while ancestors outside the walked tree are never looked at.
    for (const QWidget* parent = widget->parentWidget(); parent != nullptr && parent != root->parentWidget();
         parent = parent->parentWidget())
        if (isControl(parent)) return true;
    return false;
}

// The names of the controls shown in `root` (its own parts left out), and what is wrong with any:
// no name for a screen reader, or skipped by Tab.
struct Walk {
    QStringList controls;
    QStringList problems;
};

Walk walk(QWidget* root) {
    Walk result;
    QStringList& problems = result.problems;
    // findChildren returns every descendant, not only direct children; root is prepended so a
    // dialog passed as root is checked too.
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // Hidden widgets are skipped, so the window must be shown and exposed before a walk.
        if (!isControl(widget) || !widget->isVisible() || isPartOfAnotherControl(widget, root)) continue;
        const QString who =
            QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(widget->metaObject()->className()), widget->objectName());
        // The name is recorded even when the control has problems, so tests can check that a
        // control was reached at all.
        result.controls << widget->objectName();
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(widget);
        // A missing interface counts like a blank name, and a name of only whitespace counts as
        // blank.
        if (access == nullptr || access->text(QAccessible::Name).trimmed().isEmpty())
            problems << who + QStringLiteral(" has no accessible name");
        // Only the Tab bit is tested: TabFocus and StrongFocus pass, ClickFocus and NoFocus fail.
        if (!(widget->focusPolicy() & Qt::TabFocus)) problems << who + QStringLiteral(" is not reached by Tab");
    }
    return result;
}

QStringList unnamedOrUnreachable(QWidget* root) { return walk(root).problems; }

class AccessibilityTest : public ::testing::Test {
protected:
    // Writes the settings into the home's config file before environment.start(), so they are
    // already there when the app starts and it comes up locked.
    void start(bool locked) {
        if (locked) {
            QSettings settings((environment.home.path() / "Tolvo.conf").c_str(), QSettings::IniFormat);
            settings.setValue("security.hasLaunchedBefore", true);
            settings.setValue("security.enabled", true);
            settings.setValue("security.authOnLaunch", true);
            settings.sync();
        }
        environment.start();
        window().show();
        // Waits for exposure because the walk skips widgets that are not yet visible.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window()));
    }
    RootWindow& window() const { return environment.app->window(); }

    ShellEnvironment environment;
};

TEST_F(AccessibilityTest, TheProjectListItsToolbarAndItsRowsAreNamedAndReachable) {
    start(false);
    const Walk empty = walk(&window());
    EXPECT_EQ(empty.problems, QStringList()) << "empty store";
    // Without this check an empty problems list could mean the walk reached nothing.
    for (const char* name :
         {"settingsActionButton", "addProjectActionButton", "projectSearchField", "newProjectButton", "checkICloudSyncButton"})
        EXPECT_TRUE(empty.controls.contains(name)) << name << " was not walked";

    makeProject(environment.context(), "Acme Web", 2);
    EXPECT_EQ(unnamedOrUnreachable(&window()), QStringList()) << "with a project";

    // Named for what they are, not by their placeholder or icon.
    auto* search = window().findChild<QLineEdit*>("projectSearchField");
    EXPECT_EQ(QAccessible::queryAccessibleInterface(search)->text(QAccessible::Name), "Filter projects by name");
    auto* list = window().projectList()->listView();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(list)->text(QAccessible::Name), "Projects");
    // Rows are model items, not widgets, so their name and description come from item data roles;
    // a project made with 2 variables reads with 3 environments.
    const QModelIndex row = list->model()->index(0, 0);
    EXPECT_EQ(row.data(Qt::AccessibleTextRole).toString(), "Acme Web");
    EXPECT_EQ(row.data(Qt::AccessibleDescriptionRole).toString(), QString::fromUtf8("3 environments \u00B7 2 variables"));
    // A reader walking the tree from the window reaches the row as one of the list's items.
    bool rowRead = false;
    for (const auto& node : tolvo::testing::accessibleNodes(&window()))
        if (node.object == nullptr && node.name == "Acme Web" && node.showing()) rowRead = true;
    EXPECT_TRUE(rowRead) << "the project row is not in the accessibility tree";

    // The settings menu opens from the keyboard and from a screen reader's action.
    auto* settings = window().findChild<QWidget*>("settingsActionButton");
    ASSERT_NE(settings, nullptr);
    QAccessibleActionInterface* actions = QAccessible::queryAccessibleInterface(settings)->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Uses the accessibility press action, the path a screen reader takes, rather than a mouse
    // click.
    actions->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(window().mainView()->settingsMenu()->isVisible());
    window().mainView()->settingsMenu()->close();

    // A pushed page brings "Back".
    window().navigationStack()->push(new Page(environment.app->services()));
    EXPECT_EQ(unnamedOrUnreachable(&window()), QStringList()) << "pushed page";
}

TEST_F(AccessibilityTest, TheLockScreenTheAlertsTheSheetsAndThePasswordDialogAreNamedAndReachable) {
    start(true);
    ASSERT_TRUE(environment.app->state().isLocked());
    auto* lock = window().lockScreen();
    EXPECT_EQ(QAccessible::queryAccessibleInterface(lock)->text(QAccessible::Name), "Tolvo is Locked");
    const Walk locked = walk(lock);
    EXPECT_EQ(locked.problems, QStringList());
    EXPECT_TRUE(locked.controls.contains("unlockButton"));
    // Focus given to the cover must be handed on to its unlock button.
    EXPECT_EQ(lock->focusProxy(), static_cast<QWidget*>(lock->unlockButton())) << "the focus the cover takes lands on its button";

    auto* dialog = new PasswordDialog(
        "Unlock Tolvo", [](std::optional<platform::Password>) {}, &window());
    dialog->open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    EXPECT_EQ(unnamedOrUnreachable(dialog), QStringList());
    EXPECT_EQ(QAccessible::queryAccessibleInterface(dialog->findChild<QLineEdit*>("passwordField"))->text(QAccessible::Name),
              "Password");
    dialog->reject();

    environment.app->authManager().setUnlocked(true);
    environment.app->alerts().ask(&window(), {"Could Not Delete Project", "Could Not Delete Project", "The store is busy.", {}});
    auto* box = window().findChild<QMessageBox*>("alert");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(unnamedOrUnreachable(box), QStringList());
    box->reject();

    SheetDialog* sheet = window().mainView()->presentSheet(SettingsSheet::help);
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(unnamedOrUnreachable(sheet), QStringList());
    sheet->close();
}

} // namespace
} // namespace tolvo::app
