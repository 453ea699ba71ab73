#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

#include "QtPrinting.hpp"
#include "TestPages.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/NavigationToolbar.hpp"
#include "Tolvo/UI/NavigationWindow.hpp"
#include "Tolvo/UI/SheetDialog.hpp"

namespace tolvo::app {
namespace {

using testing::RecordingPage;

// The actions the toolbar shows, by text, left to right (the title and spacer are widgets).
QStringList shownItems(const NavigationToolbar& toolbar) {
    QStringList texts;
    for (QAction* action : toolbar.actions())
        if (!action->text().isEmpty()) texts.append(action->text());
    return texts;
}

QAction* makeAction(const QString& text, QObject* parent = nullptr) { return new QAction(text, parent); }

TEST(NavigationToolbarTest, ShowsOnlyTheTopPagesItemsInPlacementOrder) {
    NavigationStack stack;
    NavigationToolbar toolbar(&stack);
    auto* root = new RecordingPage("Projects");
    root->addToolbarItem(makeAction("Add"), ToolbarPlacement::Primary);
    root->addToolbarItem(makeAction("Settings"), ToolbarPlacement::Secondary);
    stack.setRootPage(root);

    EXPECT_EQ(shownItems(toolbar), QStringList({"Settings", "Add"}));
    EXPECT_EQ(toolbar.titleText(), "Projects");

    auto* detail = new RecordingPage("Detail");
    detail->addToolbarItem(makeAction("Edit"), ToolbarPlacement::Primary);
    stack.push(detail);
    EXPECT_EQ(shownItems(toolbar), QStringList({"Back", "Edit"})) << "the root page's items are absent on a pushed page";

    auto* editor = new RecordingPage("Editor");
    editor->addToolbarItem(makeAction("Guardar"), ToolbarPlacement::Confirmation);
    editor->addToolbarItem(makeAction("Cancelar"), ToolbarPlacement::Cancellation);
    stack.push(editor);
    EXPECT_EQ(shownItems(toolbar), QStringList({"Cancelar", "Guardar"})) << "no Back beside the page's own Cancel";
    EXPECT_TRUE(stack.backAction()->isEnabled()) << "its shortcut still leaves the page";
    EXPECT_EQ(toolbar.titleText(), "Editor");

    editor->setTitle("Editar Entorno");
    EXPECT_EQ(toolbar.titleText(), "Editar Entorno");
    QAction* more = makeAction("More");
    editor->addToolbarItem(more, ToolbarPlacement::Primary);
    EXPECT_EQ(shownItems(toolbar), QStringList({"Cancelar", "More", "Guardar"}));
    editor->removeToolbarItem(more);
    EXPECT_EQ(shownItems(toolbar), QStringList({"Cancelar", "Guardar"}));

    stack.pop();
    EXPECT_EQ(shownItems(toolbar), QStringList({"Back", "Edit"}));
    stack.pop();
    EXPECT_EQ(shownItems(toolbar), QStringList({"Settings", "Add"}));
    EXPECT_EQ(toolbar.titleText(), "Projects");
}

// A screen reader, the keyboard and the mouse all open the menu of an item that has one, without a
// nested event loop; every item is in the Tab order and named after its action.
TEST(NavigationToolbarTest, AnItemWithAMenuOpensItByKeyboardScreenReaderAndClick) {
    NavigationWindow window;
    auto* root = new RecordingPage("Projects");
    QAction* settings = makeAction("Settings", root);
    settings->setObjectName("settingsAction");
    auto* menu = new QMenu(root);
    menu->addAction("Sync Now");
    settings->setMenu(menu);
    root->addToolbarItem(settings, ToolbarPlacement::Secondary);
    root->addToolbarItem(makeAction("Add", root), ToolbarPlacement::Primary);
    window.navigationStack()->setRootPage(root);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto* button = qobject_cast<QToolButton*>(window.navigationToolbar()->widgetForAction(settings));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->objectName(), "settingsActionButton");
    EXPECT_TRUE(button->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(button);
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->role(), QAccessible::ButtonMenu);
    EXPECT_EQ(access->text(QAccessible::Name), "Settings");
    EXPECT_TRUE(access->state().hasPopup);
    QAccessibleActionInterface* actions = access->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::pressAction()));
    EXPECT_TRUE(actions->actionNames().contains(QAccessibleActionInterface::showMenuAction()));

    const auto opensMenu = [&](const std::function<void()>& how, const char* way) {
        how();
        EXPECT_TRUE(menu->isVisible()) << way;
        menu->close();
        EXPECT_FALSE(menu->isVisible());
    };
    opensMenu([&] { actions->doAction(QAccessibleActionInterface::pressAction()); }, "press action");
    opensMenu([&] { actions->doAction(QAccessibleActionInterface::showMenuAction()); }, "show-menu action");
    opensMenu([&] { QTest::keyClick(button, Qt::Key_Space); }, "Space");
    opensMenu([&] { QTest::keyClick(button, Qt::Key_Return); }, "Return");
    opensMenu([&] { QTest::keyClick(button, Qt::Key_Down, Qt::AltModifier); }, "Alt+Down");
    opensMenu([&] { QTest::mouseClick(button, Qt::LeftButton); }, "click");

    auto* add = qobject_cast<QToolButton*>(window.navigationToolbar()->widgetForAction(root->toolbarItems()[1].action));
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->focusPolicy() & Qt::TabFocus);
    EXPECT_EQ(QAccessible::queryAccessibleInterface(add)->text(QAccessible::Name), "Add");
}

TEST(NavigationWindowTest, AWindowWithAStackAndAPageShowsOffscreen) {
    NavigationWindow window;
    auto* root = new RecordingPage("Projects");
    root->addToolbarItem(makeAction("Add"));
    window.navigationStack()->setRootPage(root);
    window.resize(700, 600);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    EXPECT_EQ(window.windowTitle(), "Projects");
    EXPECT_TRUE(root->isVisible());
    auto* title = window.findChild<QLabel*>("navigationTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_EQ(title->text(), "Projects");

    auto* pushed = new RecordingPage("Environments");
    window.navigationStack()->push(pushed);
    EXPECT_EQ(window.windowTitle(), "Environments");
    EXPECT_TRUE(pushed->isVisible());
    EXPECT_FALSE(root->isVisible());
    pushed->setTitle("web");
    EXPECT_EQ(window.windowTitle(), "web");

    auto* back = qobject_cast<QToolButton*>(window.navigationToolbar()->widgetForAction(window.navigationStack()->backAction()));
    ASSERT_NE(back, nullptr);
    QTest::mouseClick(back, Qt::LeftButton);
    EXPECT_EQ(window.navigationStack()->topPage(), root);
    EXPECT_EQ(window.windowTitle(), "Projects");
    EXPECT_TRUE(root->isVisible());
}

TEST(NavigationWindowTest, ALongTitleEndsInAnEllipsisInsteadOfPushingTheActionsIntoTheOverflow) {
    NavigationWindow window;
    window.navigationStack()->setRootPage(new RecordingPage("Projects"));
    const QString longName = QString("A project with a rather long name ").repeated(4).trimmed();
    auto* page = new RecordingPage(longName);
    page->addToolbarItem(makeAction("Export && Share"), ToolbarPlacement::Primary);
    page->addToolbarItem(makeAction("Add"), ToolbarPlacement::Primary);
    window.navigationStack()->push(page);
    window.resize(500, 450); // the root window's minimum size
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    NavigationToolbar* toolbar = window.navigationToolbar();
    auto* extension = toolbar->findChild<QToolButton*>("qt_toolbar_ext_button");
    EXPECT_TRUE(extension == nullptr || !extension->isVisible()) << "nothing went into the overflow";
    for (QAction* action : toolbar->actions()) {
        if (action->text().isEmpty()) continue;
        QWidget* button = toolbar->widgetForAction(action);
        ASSERT_NE(button, nullptr) << action->text().toStdString();
        EXPECT_TRUE(button->isVisible()) << action->text().toStdString();
        EXPECT_TRUE(toolbar->rect().contains(button->geometry())) << action->text().toStdString();
    }
    auto* title = window.findChild<QLabel*>("navigationTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->isVisible());
    EXPECT_LT(title->width(), title->sizeHint().width()) << "the title gave way";
    EXPECT_GT(title->width(), title->minimumSizeHint().width()) << "but kept what room there was";
    EXPECT_EQ(toolbar->titleText(), longName) << "its text is whole";

    // Wide enough, the title shows whole again.
    window.resize(2000, 450);
    QCoreApplication::processEvents();
    EXPECT_GE(title->width(), title->sizeHint().width());
}

TEST(SheetDialogTest, IsWindowModalWithItsOwnStackAndClosesWhenItsRootDismisses) {
    NavigationWindow window;
    window.navigationStack()->setRootPage(new RecordingPage("Projects"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));

    auto* root = new RecordingPage("Security");
    QPointer<SheetDialog> sheet = new SheetDialog(root, &window);
    sheet->present();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(sheet));
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->windowTitle(), "Security");
    EXPECT_GE(sheet->width(), 480);
    EXPECT_GE(sheet->height(), 400);
    EXPECT_EQ(sheet->navigationStack()->rootPage(), root);
    EXPECT_EQ(window.navigationStack()->depth(), 1) << "the sheet does not touch the window's stack";

    auto* deeper = new RecordingPage("Detail");
    sheet->navigationStack()->push(deeper);
    deeper->dismiss();
    EXPECT_TRUE(sheet->isVisible()) << "dismissing a pushed page only pops it";

    root->dismiss();
    EXPECT_FALSE(sheet->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull()) << "a closed sheet deletes itself";
}

} // namespace
} // namespace tolvo::app
