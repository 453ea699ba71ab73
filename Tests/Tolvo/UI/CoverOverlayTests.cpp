#include <QAction>
#include <QLineEdit>
#include <QMainWindow>
#include <QTest>
#include <QToolBar>
#include <gtest/gtest.h>

#include "Tolvo/UI/CoverOverlay.hpp"

namespace tolvo::app {
namespace {

class CoverOverlayTest : public ::testing::Test {
protected:
    CoverOverlayTest() {
        editor = new QLineEdit(&window);
        editor->setObjectName("editor");
        window.setCentralWidget(editor);
        toolbar = window.addToolBar("main");
        add = toolbar->addAction("Add");
        add->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_N));
        QObject::connect(add, &QAction::triggered, [this] { ++adds; });
        window.resize(500, 400);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        window.activateWindow();
        editor->setFocus();
    }

    QMainWindow window;
    QLineEdit* editor;
    QToolBar* toolbar;
    QAction* add;
    int adds = 0;
};

TEST_F(CoverOverlayTest, CoversTheWholeWindowAndFollowsItsSize) {
    auto* cover = new CoverOverlay(&window);
    EXPECT_FALSE(cover->isVisible()) << "a cover starts hidden";
    cover->show();
    EXPECT_EQ(cover->geometry(), window.rect());
    window.resize(640, 480);
    EXPECT_EQ(cover->geometry(), window.rect());
    EXPECT_EQ(window.childAt(320, 240), cover);
}

TEST_F(CoverOverlayTest, ABlockingCoverTakesInputAndShortcutsAwayUntilItIsHidden) {
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    ASSERT_EQ(adds, 1);

    auto* cover = new CoverOverlay(&window);
    cover->show();
    EXPECT_FALSE(editor->isEnabled());
    EXPECT_FALSE(toolbar->isEnabled());
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    QTest::keyClicks(editor, "typed");
    EXPECT_EQ(adds, 1) << "the toolbar's shortcut does not fire behind the cover";
    EXPECT_TRUE(editor->text().isEmpty());

    cover->hide();
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_TRUE(toolbar->isEnabled());
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(adds, 2);
}

TEST_F(CoverOverlayTest, StackedCoversGiveInputBackOnlyWhenTheLastOneGoes) {
    toolbar->setEnabled(false); // disabled for reasons of its own: stays so
    auto* lock = new CoverOverlay(&window, 3);
    auto* privacy = new CoverOverlay(&window, 4);
    auto* migration = new CoverOverlay(&window, 2);
    privacy->show();
    lock->show();
    EXPECT_EQ(window.childAt(10, 200), privacy) << "covers stack by layer, not by the order they are shown in";
    privacy->hide();
    migration->show();
    EXPECT_EQ(window.childAt(10, 200), lock);
    EXPECT_TRUE(lock->isEnabled()) << "a lower cover never takes the input of a higher one";
    auto* later = new QWidget(&window);
    later->setGeometry(window.rect());
    later->show();
    EXPECT_EQ(window.childAt(10, 200), lock) << "a widget added later stays below the covers";
    migration->hide();
    privacy->show();

    lock->hide();
    EXPECT_FALSE(editor->isEnabled()) << "the other cover still holds the window";
    privacy->hide();
    EXPECT_TRUE(editor->isEnabled());
    EXPECT_FALSE(toolbar->isEnabled());
}

TEST_F(CoverOverlayTest, ACoverMadeUnderOneThatIsUpTakesNeitherInputNorTheFocusFromIt) {
    auto* lock = new CoverOverlay(&window, 3);
    lock->show();
    ASSERT_EQ(window.focusWidget(), lock);

    auto* migration = new CoverOverlay(&window, 2);
    auto* sameLayer = new CoverOverlay(&window, 3);
    auto* privacy = new CoverOverlay(&window, 4);
    EXPECT_FALSE(migration->isEnabled()) << "made under the lock: held like the rest of the window";
    EXPECT_FALSE(sameLayer->isEnabled());
    EXPECT_TRUE(privacy->isEnabled()) << "made above the lock: keeps its input";
    migration->show();
    EXPECT_EQ(window.focusWidget(), lock) << "a cover shown under the lock leaves the focus on the lock";
    EXPECT_EQ(window.childAt(10, 200), lock);

    lock->hide();
    EXPECT_TRUE(migration->isEnabled());
    EXPECT_FALSE(editor->isEnabled()) << "the migration cover still holds the window";
    migration->hide();
    EXPECT_TRUE(editor->isEnabled());
}

TEST_F(CoverOverlayTest, ANonBlockingCoverLeavesTheWindowWorking) {
    auto* indicator = new CoverOverlay(&window, 0, false);
    indicator->show();
    EXPECT_TRUE(editor->isEnabled());
    QTest::keyClick(&window, Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(adds, 1);
}

} // namespace
} // namespace tolvo::app
