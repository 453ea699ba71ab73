/*
 * Tests export file naming, the private folder for files handed to other applications, secure
 * deletion, the share view model and the share dialog. ShareFileFolder makes a
 * "tolvo-share-<pid>-" folder under its parent only on the first write, puts each file as 0600 in
 * a 0700 subfolder, wipes files by zero-filling then removing them, and on construction wipes
 * folders left by processes that no longer run. ShareViewModel writes the shared file only when
 * opening it in another application, and each choice made while a file exists schedules a
 * five-second wipe on its own timer. fork, pipe and kill play earlier or killed runs of the
 * application.
 */
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include "AccessibleTree.hpp"
#include "ExportTestSupport.hpp"
#include "Tolvo/Screens/Export/ExportFileName.hpp"
#include "Tolvo/Screens/Export/SecureDelete.hpp"
#include "Tolvo/Screens/Export/ShareSheet.hpp"
#include "Tolvo/Screens/Export/ShareViewModel.hpp"

namespace tolvo::app {
namespace {

namespace fs = std::filesystem;
using exporttest::contentsOf;
using exporttest::ExportEnvironment;
using exporttest::modeOf;
using testing::FakeSingleShotTimer;
using testing::FakeTimerFactory;

// Uses a temporary binary stream, so the bytes go out unchanged and the file is closed at the end
// of the statement.
void writeFile(const fs::path& path, std::string_view content) { std::ofstream(path, std::ios::binary) << content; }

// A purely lexical check that does not resolve links. For /p/f/x inside /p/f the relative path is
// "x", which passes; /p/x gives "../x", which fails; an empty result means the two paths have no
// relative path.
bool isInside(const fs::path& file, const fs::path& folder) {
    const fs::path relative = file.lexically_normal().lexically_relative(folder.lexically_normal());
    return !relative.empty() && *relative.begin() != "..";
}

TEST(ExportFileNameTest, NamesAreCleanedIntoOneFileNameOfTheFolder) {
    struct Case {
        std::string name;
        std::string cleaned;
    };
    // Slashes become underscores, only a leading dot is replaced (".." gives "_."), an empty name
    // becomes "export" and non-ASCII text is kept. The nul case gives an explicit length of 8 so
    // the zero byte survives into the std::string.
    const Case cases[] = {
        {"production", "production"},
        {"a/b", "a_b"},
        {"../../x", "_._.._x"},
        {"", "export"},
        {".env", "_env"},
        {"..", "_."},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"Producci\u00f3n \u00b7 2", "Producci\u00f3n \u00b7 2"},
    };
    for (const Case& test : cases) EXPECT_EQ(cleanedFileName(test.name), test.cleaned) << test.name;

    EXPECT_EQ(exportFileName("production", ExportFormat::dotenv), "production.env");
    EXPECT_EQ(exportFileName("web", ExportFormat::yaml), "web.yaml");
    EXPECT_EQ(exportFileName("", ExportFormat::xcconfig), "export.xcconfig");
    EXPECT_EQ(exportFileName("../../x", ExportFormat::json), "_._.._x.json");

    // A name longer than a file name may be is cut, never inside a character.
    std::string longName;
    // 300 copies of é are 600 bytes of UTF-8. The result must fit in 255 bytes including the 9
    // bytes of ".xcconfig", and an even stem length shows no character was split.
    for (int i = 0; i < 300; ++i) longName += "\u00e9";
    const std::string cut = exportFileName(longName, ExportFormat::xcconfig);
    EXPECT_LE(cut.size(), 255u);
    EXPECT_EQ(cut.substr(cut.size() - 9), ".xcconfig");
    EXPECT_EQ((cut.size() - 9) % 2, 0u) << "two bytes per character: a cut inside one would leave an odd count";
}

TEST(ShareFileFolderTest, FilesArePrivateAndStayInsideTheFolderWhateverTheirName) {
    tolvo::testing::TemporaryFolder parent;
    // With a zero umask, the modes checked are the ones ShareFileFolder sets itself. The mask is
    // restored right after the writes and before the first ASSERT, which could return early.
    const mode_t previousMask = ::umask(0);
    std::optional<fs::path> first, second, hostile;
    {
        ShareFileFolder folder(parent.path());
        // folder() stays empty until the first write creates the private folder.
        EXPECT_FALSE(folder.folder()) << "nothing is made before something is shared";
        first = folder.write("production.env", "A=1\n");
        second = folder.write("production.env", "B=2\n");
        hostile = folder.write("../../x", "C=3\n");
        ::umask(previousMask);
        ASSERT_TRUE(first && second && hostile);
        ASSERT_TRUE(folder.folder());
        const fs::path privateFolder = *folder.folder();
        EXPECT_EQ(privateFolder.parent_path(), parent.path());
        EXPECT_EQ(modeOf(privateFolder), 0700u);
        for (const fs::path& file : {*first, *second, *hostile}) {
            EXPECT_TRUE(isInside(file, privateFolder)) << file;
            EXPECT_EQ(modeOf(file), 0600u) << file;
            EXPECT_EQ(modeOf(file.parent_path()), 0700u) << file;
        }
        EXPECT_EQ(first->filename(), "production.env");
        EXPECT_EQ(second->filename(), "production.env");
        EXPECT_NE(*first, *second) << "two shares of one name never meet";
        // The hostile name is cleaned and its file still lands inside the private folder.
        EXPECT_EQ(hostile->filename(), "_._.._x");
        EXPECT_EQ(contentsOf(*first), "A=1\n");
        EXPECT_EQ(contentsOf(*second), "B=2\n");

        // Only files written here are ever wiped.
        const fs::path outsider = parent.path() / "outsider.txt";
        writeFile(outsider, "keep");
        // The outsider was not written through this folder, so wiping it leaves its contents
        // alone.
        folder.wipe(outsider);
        EXPECT_EQ(contentsOf(outsider), "keep");

        // Wiping a file also removes its subfolder; the other file with the same name lives in a
        // different subfolder and stays.
        folder.wipe(*first);
        EXPECT_FALSE(fs::exists(*first));
        EXPECT_FALSE(fs::exists(first->parent_path()));
        EXPECT_TRUE(fs::exists(*second));
    }
    // Going away (as at quit) wipes the rest, and the private folder with them.
    EXPECT_FALSE(fs::exists(*second));
    EXPECT_FALSE(fs::exists(*hostile));
    // Only outsider.txt remains, so destruction also removed the private folder itself.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(parent.path())) left.push_back(entry.path().filename());
    EXPECT_EQ(left, (std::vector<fs::path>{"outsider.txt"}));
}

TEST(ShareFileFolderTest, FoldersLeftByProcessesThatEndedAreWipedWhenTheFolderIsMade) {
    tolvo::testing::TemporaryFolder parent;
    tolvo::testing::TemporaryFolder outside;
    // The child exits at once and is reaped, so its pid names no running process when the leftover
    // folder is judged.
    const pid_t ended = ::fork();
    if (ended == 0) ::_exit(0);
    ASSERT_GT(ended, 0);
    ::waitpid(ended, nullptr, 0);

    // The leftover follows the folder's own layout of prefix, pid, suffix, subfolder and file. The
    // hard link outside shows the 9 bytes of "TOKEN=old" turned to zeros rather than only
    // unlinked. The two symlinks point outside, and their targets must come through untouched.
    const fs::path leftover = parent.path() / ("tolvo-share-" + std::to_string(ended) + "-Ab12Cd");
    fs::create_directories(leftover / "Xy34Zw");
    writeFile(leftover / "Xy34Zw" / "production.env", "TOKEN=old");
    fs::create_hard_link(leftover / "Xy34Zw" / "production.env", outside.path() / "witness");
    writeFile(outside.path() / "target", "precious");
    fs::create_symlink(outside.path() / "target", leftover / "Xy34Zw" / "link.env");
    fs::create_directory_symlink(outside.path(), leftover / "folder-link");
    // A running process's folder (pid 1 always runs) and names of other kinds stay.
    const fs::path running = parent.path() / "tolvo-share-1-Ef56Gh";
    fs::create_directories(running);
    writeFile(running / "kept.env", "A=1");
    const fs::path other = parent.path() / "tolvo-share-notapid";
    fs::create_directories(other);

    // As the application makes it at start, before anything is shared.
    ShareFileFolder folder(parent.path());
    // Only constructing the folder cleaned up the leftover; nothing had been written yet.
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_EQ(contentsOf(outside.path() / "witness"), std::string(9, '\0'));
    EXPECT_EQ(contentsOf(outside.path() / "target"), "precious");
    EXPECT_TRUE(fs::exists(outside.path() / "witness"));
    EXPECT_EQ(contentsOf(running / "kept.env"), "A=1");
    EXPECT_TRUE(fs::exists(other));
    ASSERT_TRUE(folder.write("new.env", "B=2"));
    // The new folder's name starts with the current pid, the form the cleanup reads to decide
    // whether a folder's owner still runs.
    EXPECT_EQ(folder.folder()->filename().string().rfind("tolvo-share-" + std::to_string(::getpid()) + "-", 0), 0u);
}

TEST(ShareFileFolderTest, WhatAKilledProcessSharedIsWipedAtTheNextStart) {
    tolvo::testing::TemporaryFolder parent;
    tolvo::testing::TemporaryFolder outside;
    // The pipe carries the path the child wrote. The parent's read blocks until it arrives, so the
    // file exists before the kill.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // A second run of the application that shares a file and is killed within the wipe's delay.
    const pid_t killed = ::fork();
    // The child writes through its own folder, reports the path, then pause() waits for the
    // signal, so its destructor never runs. _exit keeps the child from carrying on into the test
    // framework.
    if (killed == 0) {
        ShareFileFolder folder(parent.path());
        const auto file = folder.write("production.env", "TOKEN=s3cret");
        const std::string path = file ? file->string() : std::string();
        if (::write(ready[1], path.data(), path.size()) < 0) ::_exit(1);
        ::close(ready[1]);
        ::pause();
        ::_exit(0);
    }
    ASSERT_GT(killed, 0);
    ::close(ready[1]);
    std::string path(4096, '\0');
    const ssize_t length = ::read(ready[0], path.data(), path.size());
    ::close(ready[0]);
    ASSERT_GT(length, 0);
    // The buffer is shrunk to the bytes actually read, which are the path.
    path.resize(static_cast<std::size_t>(length));
    ASSERT_EQ(contentsOf(path), "TOKEN=s3cret");
    // The link is made while the secret is still on disk; afterwards it must read 12 zeros, the
    // length of "TOKEN=s3cret".
    fs::create_hard_link(path, outside.path() / "witness");
    ::kill(killed, SIGKILL);
    int status = 0;
    ::waitpid(killed, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
    // SIGKILL cannot be caught, so the killed process left its file behind.
    ASSERT_TRUE(fs::exists(path)) << "a killed process wipes nothing";

    // The next run's construction finds the dead pid's folder and wipes it. The parent is then
    // empty because the new folder creates nothing until it writes.
    ShareFileFolder nextStart(parent.path());

    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(contentsOf(outside.path() / "witness"), std::string(12, '\0'));
    EXPECT_TRUE(fs::is_empty(parent.path()));
}

TEST(ShareFileFolderTest, EveryScheduledWipeRunsOnATimerOfItsOwnAndQuittingWipesEverythingAtOnce) {
    tolvo::testing::TemporaryFolder parent;
    FakeTimerFactory timers;
    std::optional<fs::path> first, second;
    {
        // The factory records every timer created. Each wipeLater call makes its own timer, even
        // for the same file, so three calls give three timers of 5000 ms.
        ShareFileFolder folder(parent.path(), timers.maker());
        first = folder.write("a.env", "A=1");
        second = folder.write("b.env", "B=2");
        ASSERT_TRUE(first && second);
        folder.wipeLater(*first, std::chrono::seconds(5));
        folder.wipeLater(*first, std::chrono::seconds(5));
        folder.wipeLater(*second, std::chrono::seconds(5));
        ASSERT_EQ(timers.timers.size(), 3u);
        EXPECT_EQ(timers.activeCount(), 3u);
        for (const auto& timer : timers.timers) EXPECT_EQ(timer->delay, std::chrono::milliseconds(5000));

        // The first timer wipes first; the second, for the same file, finds nothing, leaving only
        // the timer for second active.
        timers.timers[0]->fire();
        EXPECT_FALSE(fs::exists(*first));
        EXPECT_TRUE(fs::exists(*second));
        // The second wipe of the same file finds nothing to do.
        timers.timers[1]->fire();
        EXPECT_TRUE(fs::exists(*second));
        EXPECT_EQ(timers.activeCount(), 1u);
        // A wipe scheduled later drops the timers that are done, never one still pending.
        folder.wipeLater(*second, std::chrono::seconds(5));
        EXPECT_EQ(timers.activeCount(), 2u);
    }
    // Quitting does not wait for the timers.
    EXPECT_FALSE(fs::exists(*second));
    // Destruction wipes at once and leaves no timer active.
    EXPECT_EQ(timers.activeCount(), 0u);
    EXPECT_TRUE(fs::is_empty(parent.path()));
}

// defaultParent uses XDG_RUNTIME_DIR only when it is absolute and only its owner may use it:
// owner_all (0700) passes and perms::all (0777) fails. Relative or unset falls back to the temp
// folder. The old value is copied because setenv may invalidate the getenv pointer, and only
// EXPECT is used so the restore at the end always runs.
TEST(ShareFileFolderTest, TheRuntimeFolderServesOnlyWhenItIsTheUsersAlone) {
    const char* saved = std::getenv("XDG_RUNTIME_DIR");
    const std::string previous = saved != nullptr ? saved : "";
    tolvo::testing::TemporaryFolder runtime;
    fs::permissions(runtime.path(), fs::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    EXPECT_EQ(ShareFileFolder::defaultParent(), runtime.path());
    fs::permissions(runtime.path(), fs::perms::all);
    EXPECT_NE(ShareFileFolder::defaultParent(), runtime.path()) << "a folder others may write is not private";
    ::setenv("XDG_RUNTIME_DIR", "relative/path", 1);
    EXPECT_EQ(ShareFileFolder::defaultParent(), fs::temp_directory_path());
    ::unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(ShareFileFolder::defaultParent(), fs::temp_directory_path());
    if (saved != nullptr) ::setenv("XDG_RUNTIME_DIR", previous.c_str(), 1);
}

TEST(SecureDeleteTest, ZeroFillsThenRemovesAndNeverFollowsALink) {
    tolvo::testing::TemporaryFolder folder;

    // A 5-byte file: its bytes become zeros (seen through a hard link made beforehand), then it goes.
    const fs::path file = folder.path() / "shared.env";
    const fs::path hardLink = folder.path() / "hard-link";
    writeFile(file, "S3CRT");
    fs::create_hard_link(file, hardLink);
    secureDelete(file);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(contentsOf(hardLink), std::string(5, '\0'));

    // An empty file is simply removed.
    const fs::path empty = folder.path() / "empty.env";
    writeFile(empty, "");
    secureDelete(empty);
    EXPECT_FALSE(fs::exists(empty));

    // A missing file: nothing happens, nothing is thrown.
    secureDelete(folder.path() / "missing.env");

    // A link planted in place of the file: the link goes, its target keeps every byte.
    const fs::path target = folder.path() / "target.txt";
    const fs::path link = folder.path() / "link.env";
    writeFile(target, "precious");
    fs::create_symlink(target, link);
    secureDelete(link);
    EXPECT_FALSE(fs::is_symlink(link));
    EXPECT_EQ(contentsOf(target), "precious");
}

class ShareViewModelTest : public ::testing::Test {
protected:
    // The fake opener records each URL and reads the file at the moment of opening, which is what
    // the other application would see before any wipe. It returns openSucceeds as read at call
    // time.
    std::unique_ptr<ShareViewModel> make(const std::string& content, bool holdsSecrets) {
        ShareViewModel::Services services;
        services.folder = &environment.shareFolder;
        services.clipboard = &environment.clipboardService;
        services.background = &environment.background;
        services.openUrl = [this](const QUrl& url) {
            opened.push_back(url);
            openedContent = contentsOf(url.toLocalFile().toStdString());
            return openSucceeds;
        };
        return std::make_unique<ShareViewModel>(content, "production.env", holdsSecrets, std::move(services));
    }
    // The timers the environment's share folder created for wipes, in creation order.
    std::vector<std::shared_ptr<FakeSingleShotTimer>>& wipes() { return environment.shareWipeTimers.timers; }

    ExportEnvironment environment;
    std::vector<QUrl> opened;
    std::string openedContent;
    bool openSucceeds = true;
};

TEST_F(ShareViewModelTest, TheOpenedFileIsWipedFiveSecondsAfterTheChoice) {
    auto share = make("TOKEN=s3cret\n", true);
    EXPECT_FALSE(share->sharedFile()) << "no file until one is needed";
    // Copying before any file exists schedules no wipe.
    share->copyToClipboard();
    EXPECT_TRUE(wipes().empty()) << "without a shared file there is nothing to wipe";

    ASSERT_TRUE(share->openInDefaultApplication());
    ASSERT_TRUE(share->sharedFile());
    const fs::path file = *share->sharedFile();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), QUrl::fromLocalFile(QString::fromStdString(file.string())));
    EXPECT_EQ(openedContent, "TOKEN=s3cret\n");
    EXPECT_EQ(file.filename(), "production.env");
    EXPECT_TRUE(isInside(file, environment.folder.path() / "runtime"));
    EXPECT_EQ(modeOf(file), 0600u);

    // Not at the moment of the choice, but 5 seconds later.
    ASSERT_EQ(wipes().size(), 1u);
    EXPECT_TRUE(wipes()[0]->isActive());
    EXPECT_EQ(wipes()[0]->delay, std::chrono::milliseconds(5000));
    EXPECT_TRUE(fs::exists(file));
    const fs::path witness = environment.folder.path() / "witness";
    // The witness keeps the file's data after its name is wiped; 13 zeros match the length of
    // "TOKEN=s3cret\n".
    fs::create_hard_link(file, witness);
    wipes()[0]->fire();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(contentsOf(witness), std::string(13, '\0'));
    // After the wipe the view model no longer names a file and the folder tracks none.
    EXPECT_FALSE(share->sharedFile());
    EXPECT_TRUE(environment.shareFolder.files().empty());

    // Opening again writes a new file, with a wipe of its own.
    ASSERT_TRUE(share->openInDefaultApplication());
    EXPECT_TRUE(share->sharedFile() && fs::exists(*share->sharedFile()));
    EXPECT_EQ(environment.shareWipeTimers.activeCount(), 1u);
}

TEST_F(ShareViewModelTest, EachChoiceSchedulesAWipeOfItsOwnThatALaterChoiceDoesNotDelay) {
    auto share = make("PORT=8080\n", false);
    struct Choice {
        const char* name;
        std::function<void(ShareViewModel&)> make;
    };
    const fs::path savedTo = environment.folder.path() / "saved.env";
    const std::vector<Choice> choices = {
        {"open", [](ShareViewModel& s) { s.openInDefaultApplication(); }},
        {"copy", [](ShareViewModel& s) { s.copyToClipboard(); }},
        {"save", [&](ShareViewModel& s) { s.saveTo(QString::fromStdString(savedTo.string())); }},
        {"open again", [](ShareViewModel& s) { s.openInDefaultApplication(); }},
    };
    for (std::size_t i = 0; i < choices.size(); ++i) {
        // Copy and save each schedule a wipe here because opening already wrote a file, unlike the
        // copy in the test above. Four choices give four 5000 ms timers.
        choices[i].make(*share);
        ASSERT_EQ(wipes().size(), i + 1) << choices[i].name;
        EXPECT_EQ(wipes()[i]->delay, std::chrono::milliseconds(5000)) << choices[i].name;
    }
    // Saving runs on the background queue, so savedTo is written only here.
    environment.background.runAll();
    EXPECT_EQ(contentsOf(savedTo), "PORT=8080\n");
    EXPECT_EQ(environment.clipboard->content, QString("PORT=8080\n"));
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_EQ(opened[0], opened[1]) << "the file still there is opened again";
    const fs::path file = opened[0].toLocalFile().toStdString();
    EXPECT_EQ(environment.shareWipeTimers.activeCount(), 4u);

    // The first choice's wipe comes due first and takes the file, whatever came after it.
    wipes()[0]->fire();
    EXPECT_FALSE(fs::exists(file));
    EXPECT_FALSE(share->sharedFile());
    for (std::size_t i = 1; i < wipes().size(); ++i) wipes()[i]->fire();
    EXPECT_TRUE(environment.shareFolder.files().empty());
    EXPECT_EQ(contentsOf(savedTo), "PORT=8080\n") << "a file saved by the user is the user's";
}

TEST_F(ShareViewModelTest, ItsEndCancelsNoWipe) {
    auto share = make("A=1\n", false);
    share->openInDefaultApplication();
    // The wipe still runs after the view model is destroyed.
    const fs::path file = *share->sharedFile();
    share.reset();
    EXPECT_TRUE(fs::exists(file)) << "the application asked to open it may still be reading";
    ASSERT_EQ(wipes().size(), 1u);
    wipes()[0]->fire();
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ShareViewModelTest, AFileThatCouldNotBeOpenedOrWrittenIsSaidSo) {
    // Nothing opened it: said so, and the file still goes.
    auto failing = make("A=1\n", false);
    // Set after make; the lambda reads it when called, so this open fails. A failed open still
    // schedules a wipe.
    openSucceeds = false;
    EXPECT_FALSE(failing->openInDefaultApplication());
    EXPECT_EQ(failing->status(), "No application could open the file.");
    EXPECT_EQ(environment.shareWipeTimers.activeCount(), 1u);

    // No place to write the file: nothing is opened.
    ShareFileFolder nowhere(environment.folder.path() / "no-such-folder");
    ShareViewModel::Services services;
    services.folder = &nowhere;
    services.clipboard = &environment.clipboardService;
    services.background = &environment.background;
    services.openUrl = [this](const QUrl& url) {
        opened.push_back(url);
        return true;
    };
    ShareViewModel unwritable("A=1\n", "a.env", false, std::move(services));
    opened.clear();
    EXPECT_FALSE(unwritable.openInDefaultApplication());
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(unwritable.status(), "The file to open could not be written.");
}

TEST_F(ShareViewModelTest, CopyAndSaveOfSecretsAreGuarded) {
    auto share = make("TOKEN=s3cret\n", true);
    share->copyToClipboard();
    EXPECT_EQ(environment.clipboard->content, QString("TOKEN=s3cret\n"));
    // Copying secrets marks the clipboard entry secret and starts a 30 second clipboard timer.
    EXPECT_TRUE(environment.clipboard->markedSecret);
    ASSERT_TRUE(environment.clipboardTimer->isActive());
    EXPECT_EQ(environment.clipboardTimer->delay, std::chrono::milliseconds(30000));
    EXPECT_EQ(share->status(), "Copied to the clipboard.");

    const fs::path target = environment.folder.path() / "saved.env";
    share->saveTo(QString::fromStdString(target.string()));
    EXPECT_TRUE(share->isSaving());
    environment.background.runAll();
    EXPECT_FALSE(share->isSaving());
    EXPECT_EQ(contentsOf(target), "TOKEN=s3cret\n");
    // A save holding secrets is 0600; the sheet test's save without secrets is 0644.
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(share->status(), "Saved.");

    share->saveTo(QString::fromStdString((environment.folder.path() / "no" / "such" / "folder.env").string()));
    environment.background.runAll();
    // The status includes the system's error text for the missing folder.
    EXPECT_EQ(share->status(), "The file could not be saved: No such file or directory.");
}

class ShareSheetTest : public ::testing::Test {
protected:
    ShareSheet* present(const std::string& content, bool holdsSecrets) {
        // The sheet is a child of window and is deleted with it if still alive. The fake opener
        // records URLs and always succeeds.
        auto* sheet = new ShareSheet(content, "production.env", ExportFormat::dotenv, holdsSecrets, environment.services(),
                                     &window, [this](const QUrl& url) {
                                         opened.push_back(url);
                                         return true;
                                     });
        sheet->present();
        return sheet;
    }

    ExportEnvironment environment;
    QWidget window;
    std::vector<QUrl> opened;
};

TEST_F(ShareSheetTest, ShowsTheFileAndItsChoices) {
    // QPointer turns null when the sheet deletes itself after closing.
    QPointer<ShareSheet> sheet = present("PORT=8080\n", false);
    EXPECT_EQ(sheet->windowTitle(), "Share");
    // Modal either to the whole application or to its parent window.
    EXPECT_TRUE(sheet->isModal() || sheet->windowModality() == Qt::WindowModal);
    EXPECT_EQ(exporttest::findWidget<QLabel>(sheet, "shareFileName")->text(), "production.env");
    EXPECT_EQ(sheet->findChild<QWidget*>("shareSecretsNote"), nullptr);
    struct Button {
        const char* name;
        const char* text;
    };
    for (const Button& button : {Button{"shareSaveButton", "Save to File..."}, Button{"shareCopyButton", "Copy to Clipboard"},
                                 Button{"shareOpenButton", "Open in Default Application"}, Button{"shareCloseButton", "Close"}}) {
        auto* widget = exporttest::findWidget<QPushButton>(sheet, button.name);
        ASSERT_NE(widget, nullptr);
        // Replacing "&&" undoes Qt's mnemonic escaping so the label compares with the accessible
        // name.
        EXPECT_EQ(widget->text().replace("&&", "&"), button.text);
        EXPECT_EQ(tolvo::testing::readerName(widget), button.text);
    }

    // Without secrets the file opens at once.
    QTest::mouseClick(exporttest::findWidget<QPushButton>(sheet, "shareOpenButton"), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_TRUE(environment.alerts.recordedAlerts().empty());
    const fs::path file = *sheet->viewModel().sharedFile();
    EXPECT_TRUE(fs::exists(file));

    // Save to File... asks where, proposing the file name.
    environment.fileDialogs.scriptNextPath(QString::fromStdString((environment.folder.path() / "out.env").string()));
    QTest::mouseClick(exporttest::findWidget<QPushButton>(sheet, "shareSaveButton"), Qt::LeftButton);
    ASSERT_EQ(environment.fileDialogs.recordedRequests().size(), 1u);
    EXPECT_EQ(environment.fileDialogs.recordedRequests().front().suggestedName, "production.env");
    EXPECT_EQ(environment.fileDialogs.recordedRequests().front().kind, FileDialogKind::SaveFile);
    environment.background.runAll();
    EXPECT_EQ(contentsOf(environment.folder.path() / "out.env"), "PORT=8080\n");
    EXPECT_EQ(modeOf(environment.folder.path() / "out.env"), 0644u);
    EXPECT_EQ(exporttest::findWidget<QLabel>(sheet, "shareStatus")->text(), "Saved.");

    // Closing the dialog cancels no wipe: the file stays for the application reading it, until the
    // wipe of each choice comes due.
    QTest::mouseClick(exporttest::findWidget<QPushButton>(sheet, "shareCloseButton"), Qt::LeftButton);
    // Deletion after close is posted as DeferredDelete, and sending posted events runs it now.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull()) << "the dialog deletes itself once closed";
    EXPECT_TRUE(fs::exists(file));
    EXPECT_EQ(environment.shareWipeTimers.activeCount(), 2u) << "one for the opening, one for the save";
    // timers[0] is the opening's wipe, and it takes the file.
    environment.shareWipeTimers.timers[0]->fire();
    EXPECT_FALSE(fs::exists(file));
}

TEST_F(ShareSheetTest, SecretValuesAreOpenedOnlyAfterTheWarning) {
    ShareSheet* sheet = present("TOKEN=s3cret\n", true);
    EXPECT_NE(exporttest::findWidget(sheet, "shareSecretsNote"), nullptr);

    // Answering Cancel to the warning opens nothing and writes no file; answering Open then opens
    // it and schedules one wipe.
    environment.alerts.scriptNextAnswer("Cancel");
    sheet->openInDefaultApplication();
    ASSERT_EQ(environment.alerts.recordedAlerts().size(), 1u);
    const AlertRequest& warning = environment.alerts.recordedAlerts().front();
    EXPECT_EQ(warning.title, "Open File with Secret Values?");
    EXPECT_EQ(warning.buttonTexts(), (QStringList{"Cancel", "Open"}));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(sheet->viewModel().sharedFile()) << "declining writes no file";

    environment.alerts.scriptNextAnswer("Open");
    sheet->openInDefaultApplication();
    ASSERT_EQ(opened.size(), 1u);
    const fs::path file = *sheet->viewModel().sharedFile();
    EXPECT_EQ(environment.shareWipeTimers.activeCount(), 1u);

    // Escape closes the dialog like Close does; the wipe still comes 5 seconds after the choice.
    QTest::keyClick(sheet, Qt::Key_Escape);
    // Closing the dialog with Escape left the file for the application still reading it.
    EXPECT_TRUE(fs::exists(file));
    environment.shareWipeTimers.timers[0]->fire();
    EXPECT_FALSE(fs::exists(file));
}

} // namespace
} // namespace tolvo::app
