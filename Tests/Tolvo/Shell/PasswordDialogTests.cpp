/*
 * Drives PasswordDialog with Qt's test input and checks what reaches its answer callback. Typing
 * and pressing OK delivers the typed text once and empties the field. Cancel, Escape or deleting
 * the dialog each deliver no password exactly once. The last test opens the prompt through
 * PasswordDialog::prompt on a shown window, moves the window, and checks that the dialog's centre
 * follows it within two pixels.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "Tolvo/Shell/PasswordDialog.hpp"

namespace tolvo::app {
namespace {

// Records the callback's calls: how many answers arrived, and the last password copied into a
// std::string, or nullopt when the answer was none.
struct Answers {
    int count = 0;
    std::optional<std::string> password;
    PamAuthenticator::PasswordAnswer handler() {
        // The lambda captures this, so every call updates this Answers object.
        return [this](std::optional<platform::Password> answer) {
            ++count;
            // Copies by pointer and size, so every byte up to size() is kept, whatever the
            // Password holds.
            password = answer ? std::optional<std::string>(std::string(answer->c_str(), answer->size())) : std::nullopt;
        };
    }
};

TEST(PasswordDialogTest, AnswersWithWhatWasTypedAndKeepsNoCopy) {
    QWidget window;
    window.show();
    Answers answers;
    auto* dialog = new PasswordDialog("Unlock Tolvo with your passcode", answers.handler(), &window);
    dialog->open();
    EXPECT_TRUE(dialog->isModal() || dialog->windowModality() == Qt::WindowModal);
    EXPECT_EQ(dialog->findChild<QLabel*>("passwordReason")->text(), "Unlock Tolvo with your passcode");
    auto* field = dialog->findChild<QLineEdit*>("passwordField");
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    QTest::keyClicks(field, "hunter2");
    QTest::mouseClick(dialog->findChild<QPushButton*>("passwordOK"), Qt::LeftButton);
    EXPECT_EQ(answers.count, 1);
    EXPECT_EQ(answers.password, "hunter2");
    // After answering, the field is emptied, so the widget keeps no copy of the typed text.
    EXPECT_TRUE(field->text().isEmpty());
}

TEST(PasswordDialogTest, CancelEscapeAndClosingAnswerNoneOnce) {
    QWidget window;
    window.show();
    for (int way = 0; way < 3; ++way) {
        Answers answers;
        auto* dialog = new PasswordDialog("Unlock Tolvo", answers.handler(), &window);
        dialog->open();
        QTest::keyClicks(dialog->findChild<QLineEdit*>("passwordField"), "typed");
        if (way == 0) QTest::mouseClick(dialog->findChild<QPushButton*>("passwordCancel"), Qt::LeftButton);
        if (way == 1) QTest::keyClick(dialog, Qt::Key_Escape);
        // Deleting the dialog without any answer must still call the callback once, with none.
        if (way == 2) delete dialog;
        EXPECT_EQ(answers.count, 1) << way;
        EXPECT_FALSE(answers.password.has_value()) << way;
    }
}

TEST(PasswordDialogTest, TheLaunchPromptBelongsToTheWindowAndIsCentredOnItOnceItIsPlaced) {
    QWidget window;
    window.setGeometry(0, 0, 600, 450);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    Answers answers;
    // prompt(&window) returns a callable that opens the dialog, which is then found as a child of
    // window by its object name.
    PasswordDialog::prompt (&window)("Unlock Tolvo", answers.handler());
    auto* dialog = window.findChild<PasswordDialog*>("passwordDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->parentWidget(), &window);
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));

    // The window manager places the window after the prompt came up.
    window.move(120, 80);
    const QPoint offset = dialog->frameGeometry().center() - window.frameGeometry().center();
    // A small tolerance allows the two centres to differ by a rounding step.
    EXPECT_LE(offset.manhattanLength(), 2) << offset.x() << "," << offset.y();
    dialog->reject();
    EXPECT_EQ(answers.count, 1);
}

} // namespace
} // namespace tolvo::app
