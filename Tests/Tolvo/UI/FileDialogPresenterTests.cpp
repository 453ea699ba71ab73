#include <memory>

#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QFile>
#include <QFileDialog>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include "QtPrinting.hpp"
#include "TemporaryFolder.hpp"
#include "Tolvo/UI/FileDialogPresenter.hpp"

namespace tolvo::app {
namespace {

FileDialogRequest saveRequest() {
    FileDialogRequest request;
    request.kind = FileDialogKind::SaveFile;
    request.title = "Export";
    request.suggestedName = "production.env";
    request.nameFilters = {"Environment files (*.env)"};
    return request;
}

TEST(FileDialogPresenterTest, ScriptedPathsAndCancelsAnswerWithoutADialogAndAreRecorded) {
    QWidget window;
    FileDialogPresenter dialogs;
    dialogs.scriptNextPath("/tmp/out/production.env");
    dialogs.scriptNextCancel();

    std::vector<std::optional<QString>> answers;
    const auto record = [&answers](const std::optional<QString>& path) { answers.push_back(path); };
    dialogs.choose(&window, saveRequest(), record);
    FileDialogRequest open;
    open.title = "Import";
    dialogs.choose(&window, open, record);

    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0], QString("/tmp/out/production.env"));
    EXPECT_FALSE(answers[1].has_value());
    EXPECT_TRUE(window.findChildren<QFileDialog*>().isEmpty());
    ASSERT_EQ(dialogs.recordedRequests().size(), 2u);
    EXPECT_EQ(dialogs.recordedRequests()[0].kind, FileDialogKind::SaveFile);
    EXPECT_EQ(dialogs.recordedRequests()[0].suggestedName, "production.env");
    EXPECT_EQ(dialogs.recordedRequests()[1].title, "Import");
    EXPECT_EQ(dialogs.scriptedAnswersLeft(), 0);
}

TEST(FileDialogPresenterTest, TheBuiltDialogShowsHiddenFilesAndTheRequestedFilters) {
    tolvo::testing::TemporaryFolder folder;
    QWidget window;
    FileDialogRequest request = saveRequest();
    request.directory = QString::fromStdString(folder.path().string());
    std::unique_ptr<QFileDialog> dialog(FileDialogPresenter::buildFileDialog(&window, request));

    EXPECT_TRUE(dialog->filter().testFlag(QDir::Hidden));
    EXPECT_TRUE(dialog->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_EQ(dialog->nameFilters(), QStringList({"Environment files (*.env)", "All files (*)"}));
    EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
    EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(request.directory).canonicalPath());
}

// The accepting button of a built dialog: the one with the accept role.
QPushButton* acceptButton(QFileDialog& dialog) {
    auto* box = dialog.findChild<QDialogButtonBox*>();
    if (box == nullptr) return nullptr;
    for (QAbstractButton* button : box->buttons())
        if (box->buttonRole(button) == QDialogButtonBox::AcceptRole) return qobject_cast<QPushButton*>(button);
    return nullptr;
}

TEST(FileDialogPresenterTest, TheRequestsMessageShowsAboveTheFilesAndItsAcceptLabelOnTheButton) {
    tolvo::testing::TemporaryFolder folder;
    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    for (const FileDialogKind kind : {FileDialogKind::ChooseFolder, FileDialogKind::OpenFile, FileDialogKind::SaveFile}) {
        FileDialogRequest request;
        request.kind = kind;
        request.title = "Pick";
        request.directory = QString::fromStdString(folder.path().string());
        // Text from a request is never markup.
        request.message = "Needs <b>your</b> folder & more.";
        request.acceptLabel = "Go Ahead";
        std::unique_ptr<QFileDialog> dialog(FileDialogPresenter::buildFileDialog(&window, request));
        dialog->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));

        auto* message = dialog->findChild<QLabel*>("fileDialogMessage");
        ASSERT_NE(message, nullptr);
        EXPECT_TRUE(message->isVisible());
        EXPECT_EQ(message->text(), request.message);
        EXPECT_EQ(message->textFormat(), Qt::PlainText);
        EXPECT_EQ(message->accessibleName(), request.message);
        auto* lookIn = dialog->findChild<QWidget*>("lookInCombo");
        ASSERT_NE(lookIn, nullptr);
        EXPECT_LE(message->mapTo(dialog.get(), QPoint(0, message->height())).y(), lookIn->mapTo(dialog.get(), QPoint(0, 0)).y())
            << "above the dialog's own controls";
        QPushButton* accept = acceptButton(*dialog);
        ASSERT_NE(accept, nullptr);
        EXPECT_EQ(accept->text(), "Go Ahead");
    }

    // Without them the dialog is Qt's own: no message row, the usual button.
    std::unique_ptr<QFileDialog> plain(FileDialogPresenter::buildFileDialog(&window, saveRequest()));
    EXPECT_EQ(plain->findChild<QLabel*>("fileDialogMessage"), nullptr);
    ASSERT_NE(acceptButton(*plain), nullptr);
    EXPECT_NE(acceptButton(*plain)->text(), "Go Ahead");
}

TEST(FileDialogPresenterTest, AShownOpenDialogAnswersWithTheChosenDotfile) {
    tolvo::testing::TemporaryFolder folder;
    const QString directory = QString::fromStdString(folder.path().string());
    QFile dotenv(directory + "/.env");
    ASSERT_TRUE(dotenv.open(QIODevice::WriteOnly));
    dotenv.close();

    QWidget window;
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    FileDialogPresenter dialogs;
    FileDialogRequest request;
    request.directory = directory;
    std::optional<QString> chosen;
    bool answered = false;
    dialogs.choose(&window, request, [&](const std::optional<QString>& path) {
        answered = true;
        chosen = path;
    });

    auto* dialog = window.findChild<QFileDialog*>("fileDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(answered);
    dialog->selectFile(directory + "/.env");
    QMetaObject::invokeMethod(dialog, "accept");
    EXPECT_TRUE(answered);
    ASSERT_TRUE(chosen.has_value());
    EXPECT_EQ(QDir(*chosen).canonicalPath(), QDir(directory + "/.env").canonicalPath());
}

} // namespace
} // namespace tolvo::app
