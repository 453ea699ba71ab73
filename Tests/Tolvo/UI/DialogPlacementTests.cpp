#include <memory>

#include <QDialog>
#include <QFileDialog>
#include <QMessageBox>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "QtPrinting.hpp"
#include "TestPages.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/DialogPlacement.hpp"
#include "Tolvo/UI/FileDialogPresenter.hpp"
#include "Tolvo/UI/SheetDialog.hpp"

namespace tolvo::app {
namespace {

std::string describe(const QRect& rect) {
    return QStringLiteral("%1,%2 %3x%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()).toStdString();
}

// Centres differ by at most a pixel (odd sizes round).
::testing::AssertionResult centredOn(const QWidget& dialog, const QWidget& window) {
    const QPoint offset = dialog.frameGeometry().center() - window.frameGeometry().center();
    if (std::abs(offset.x()) <= 1 && std::abs(offset.y()) <= 1) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "dialog at " << describe(dialog.frameGeometry()) << ", window at "
                                         << describe(window.frameGeometry());
}

class DialogPlacementTest : public ::testing::Test {
protected:
    DialogPlacementTest() {
        window.setGeometry(40, 20, 700, 560);
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    QWidget window;
};

TEST_F(DialogPlacementTest, ADialogFollowsItsWindowAndItsOwnSizeUntilTheUserMovesIt) {
    QDialog dialog(&window);
    dialog.resize(300, 200);
    DialogPlacement* placement = DialogPlacement::centreOnWindow(&dialog);
    EXPECT_EQ(DialogPlacement::centreOnWindow(&dialog), placement) << "installed once";
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(centredOn(dialog, window));

    // A dialog that sizes itself once shown (as a message box does) is centred again.
    dialog.resize(420, 260);
    EXPECT_TRUE(centredOn(dialog, window));

    // The window manager places the main window only after the launch prompt opened over it.
    window.move(150, 90);
    EXPECT_TRUE(centredOn(dialog, window));
    window.resize(600, 460);
    EXPECT_TRUE(centredOn(dialog, window));

    // Once the user moved the dialog it stays where they put it.
    dialog.move(5, 5);
    EXPECT_TRUE(placement->userMovedDialog());
    window.move(100, 60);
    EXPECT_EQ(dialog.pos(), QPoint(5, 5));
}

TEST(DialogPlacementPosition, CentresOnTheWindowAndKeepsTheFrameOnTheScreen) {
    const QRect screen(0, 0, 1280, 900);
    EXPECT_EQ(DialogPlacement::centredPosition({200, 100}, QRect(100, 100, 600, 400), screen), QPoint(300, 250));
    EXPECT_EQ(DialogPlacement::centredPosition({200, 100}, QRect(-500, 100, 600, 400), screen), QPoint(0, 250))
        << "a window half off the screen keeps its dialog on it";
    EXPECT_EQ(DialogPlacement::centredPosition({200, 100}, QRect(1100, 850, 400, 200), screen), QPoint(1080, 800));
    EXPECT_EQ(DialogPlacement::centredPosition({2000, 100}, QRect(100, 100, 600, 400), screen), QPoint(0, 250))
        << "wider than the screen: its left edge stays on it";
    EXPECT_EQ(DialogPlacement::centredPosition({200, 100}, QRect(-500, 100, 600, 400), QRect()), QPoint(-300, 250));
}

// Every kind of dialog the screens open belongs to the window it was asked from and is centred on it.
TEST_F(DialogPlacementTest, AlertsSheetsAndFileDialogsAreParentedAndCentredOnTheirWindow) {
    auto* page = new QWidget(&window); // asked from a widget inside the window

    std::unique_ptr<QMessageBox> box(AlertPresenter::buildMessageBox(
        page, {"Could Not Delete Project", "Could Not Delete Project", "The store is busy.", {}}));
    auto* sheet = new SheetDialog(new testing::RecordingPage("Sheet"), &window);
    std::unique_ptr<QFileDialog> files(FileDialogPresenter::buildFileDialog(page, {}));

    for (QDialog* dialog : std::initializer_list<QDialog*>{box.get(), sheet, files.get()}) {
        SCOPED_TRACE(dialog->objectName().toStdString());
        EXPECT_EQ(dialog->parentWidget(), &window);
        EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
        ASSERT_NE(dialog->findChild<DialogPlacement*>(), nullptr);
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        EXPECT_TRUE(centredOn(*dialog, window));
        dialog->hide();
    }
    sheet->close();
}

} // namespace
} // namespace tolvo::app
