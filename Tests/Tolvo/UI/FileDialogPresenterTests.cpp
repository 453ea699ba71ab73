#include <memory>

#include <QDir>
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
