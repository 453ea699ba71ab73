/*
 * Drives the import sheet and its view model through their widgets, found by object name.
 * SheetFixture shows an ImportSheet built over the fixture's model context, keychain, manual
 * background runner, scripted file dialogs and a fake result timer. Parses, file reads and the
 * import routine are all queued on that runner. Each test therefore types, clicks, drops or
 * triggers an action, calls background.runAll(), and only then checks labels, actions and the
 * store. The view-model tests call runNext and pending to check which queued parse or read result
 * is taken.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <QAction>
#include <QCheckBox>
#include <QFileDialog>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QApplication>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

#include "TestDoubles/ShellEnvironment.hpp"
#include "ImportTestSupport.hpp"
#include "Tolvo/UI/ReadablePalette.hpp"
#include "Tolvo/Screens/Import/ConflictResolutionView.hpp"
#include "Tolvo/Screens/Import/ImportSheet.hpp"
#include "Tolvo/Screens/Import/ImportText.hpp"
#include "Tolvo/Screens/Import/ImportViewModel.hpp"
#include "Tolvo/UI/EmptyStateView.hpp"
#include "Tolvo/UI/FileDialogPresenter.hpp"

namespace tolvo::app {
namespace {

using testing::FakeSingleShotTimer;
using testing::findByName;
using testing::ImportFixture;

// ImportFixture plus a shown, 700 by 800 sheet. It also records the result timer and counts
// dismiss requests, so a test can see when the sheet asks to close.
struct SheetFixture : ImportFixture {
    SheetFixture() {
        services.modelContext = &context();
        services.keychain = &keychain;
        services.background = &background;
        services.fileDialogs = &fileDialogs;
        auto timer = std::make_unique<FakeSingleShotTimer>();
        // The raw pointer is taken before ownership moves into the sheet. It stays valid only
        // while the sheet lives, and ClosingWhileImportingLetsTheImportFinish resets the sheet
        // without touching it afterwards.
        resultTimer = timer.get();
        sheet = std::make_unique<ImportSheet>(services, project, development, std::move(timer), clipboard.get());
        sheet->resize(700, 800);
        // The sheet is shown so that isVisibleTo and widget geometry reflect the real layout.
        sheet->show();
        // Counts each dismiss request. ASecondPressImportsOnceAndTheResultClosesOrStays uses this
        // to tell the auto-close from the "Done" path.
        QObject::connect(sheet->viewModel(), &ImportViewModel::dismissRequested, [this] { ++dismissals; });
        sheet->viewModel()->setRoutineOptions({1});
    }

    template <class Widget = QWidget>
    Widget* widget(const char* name) {
        return findByName<Widget>(sheet.get(), QString::fromLatin1(name));
    }
    QAction* action(const char* name) { return sheet->findChild<QAction*>(QString::fromLatin1(name)); }
    // Types into the editor as a user would, then lets the parse finish.
    void type(const QString& text) {
        // Setting the text only queues a parse on the manual runner. Without runAll, the preview,
        // badge and Import action would still show the previous text.
        widget<QPlainTextEdit>("importEditor")->setPlainText(text);
        background.runAll();
    }
    // isVisibleTo(sheet) asks whether the widget would show within the sheet, so hidden sections
    // read false even though the sheet itself is shown.
    bool visible(const char* name) { return widget(name)->isVisibleTo(sheet.get()); }
    std::filesystem::path writeFile(const std::string& name, const std::string& bytes) {
        const auto path = folder.path() / name;
        // Binary mode writes the bytes exactly as given, including a byte-order mark or "\r\n".
        // The temporary stream is closed at the end of the statement, before the path is returned
        // for reading.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    AppServices services;
    FileDialogPresenter fileDialogs;
    FakeSingleShotTimer* resultTimer = nullptr;
    std::unique_ptr<ImportSheet> sheet;
    int dismissals = 0;
};

TEST(ImportSheet, EmptyBlankAndUnreadableInput) {
    SheetFixture f;
    EXPECT_EQ(f.sheet->objectName(), "ImportSheet");
    EXPECT_EQ(f.sheet->title(), "Import");
    EXPECT_EQ(f.action("importAction")->text(), "Import 0");
    EXPECT_FALSE(f.action("importAction")->isEnabled());
    EXPECT_TRUE(f.action("cancelAction")->isEnabled());
    EXPECT_TRUE(f.visible("importPlaceholder"));
    EXPECT_EQ(f.widget<QLabel>("importPlaceholderText")->text(), "Paste or drop your .env, JSON, or YAML file here");
    EXPECT_FALSE(f.visible("clearButton"));
    EXPECT_FALSE(f.visible("formatBadge"));
    EXPECT_FALSE(f.visible("optionsSection"));
    EXPECT_FALSE(f.visible("previewSection"));
    EXPECT_FALSE(f.visible("noVariablesView"));
    EXPECT_EQ(f.widget<QLabel>("editorHeader")->text(), "Content");

    const struct {
        const char* text;
        bool badge;
        const char* badgeName;
    } cases[] = {{"  \n\n ", false, ""}, {"{oops}", true, "Format: JSON"}};
    for (const auto& c : cases) {
        f.type(QString::fromLatin1(c.text));
        EXPECT_TRUE(f.visible("noVariablesView")) << c.text;
        EXPECT_EQ(f.widget<EmptyStateView>("noVariablesView")->titleText(), "No Variables Found");
        EXPECT_TRUE(f.visible("clearButton"));
        EXPECT_FALSE(f.visible("importPlaceholder"));
        EXPECT_EQ(f.visible("formatBadge"), c.badge);
        if (c.badge) {
            EXPECT_EQ(f.widget("formatBadge")->accessibleName(), c.badgeName);
        }
        EXPECT_FALSE(f.action("importAction")->isEnabled());
    }
    // Clear empties the editor, and runAll lets the parse of the empty text settle before the
    // placeholder is checked.
    QTest::mouseClick(f.widget<QPushButton>("clearButton"), Qt::LeftButton);
    f.background.runAll();
    EXPECT_TRUE(f.widget<QPlainTextEdit>("importEditor")->toPlainText().isEmpty());
    EXPECT_TRUE(f.visible("importPlaceholder"));
    EXPECT_FALSE(f.visible("noVariablesView"));
}

TEST(ImportSheet, PreviewSecretsAndExistingKeys) {
    SheetFixture f;
    f.addVariable(f.project, "PORT", {f.development->id()});
    f.context().save();
    // PORT appears twice in the text, so four rows are previewed and counted for Import. Both PORT
    // rows count as existing keys, giving "2 variables already exist". Only API_KEY is detected as
    // a secret.
    f.type("PORT=80\nAPI_KEY=abc\nPORT=81\nDEBUG=true");
    EXPECT_EQ(f.widget("formatBadge")->accessibleName(), "Format: .env");
    EXPECT_EQ(f.action("importAction")->text(), "Import 4");
    EXPECT_TRUE(f.action("importAction")->isEnabled());
    EXPECT_EQ(f.widget<QLabel>("previewHeader")->text(), "Preview (4 variables)");
    EXPECT_EQ(f.widget<QListView>("previewList")->model()->rowCount(), 4);
    EXPECT_EQ(f.widget<QLabel>("secretCountLabel")->text(), "1 variables auto-detected as secrets");
    EXPECT_TRUE(f.visible("secretCountLabel"));
    EXPECT_EQ(f.widget<QLabel>("existingKeysLabel")->accessibleName(), "2 variables already exist");

    auto* model = f.widget<QListView>("previewList")->model();
    // Row data under Qt::UserRole + 3 is the row's secret flag. Row 1 is API_KEY, the only one
    // detected.
    const auto secretAt = [model](int row) { return model->index(row, 0).data(Qt::UserRole + 3).toBool(); };
    EXPECT_FALSE(secretAt(0));
    EXPECT_TRUE(secretAt(1));
    // Mark all makes every preview row secret. The auto-detected count no longer applies, so its
    // label hides.
    f.widget<QCheckBox>("markAllToggle")->click();
    EXPECT_TRUE(f.sheet->viewModel()->markAllAsSecrets());
    EXPECT_FALSE(f.visible("secretCountLabel"));
    EXPECT_TRUE(secretAt(0) && secretAt(3));

    f.type("PORT=80");
    // One existing key gives the singular "variable", with the verb worded as the sheet words it.
    EXPECT_EQ(f.widget<QLabel>("existingKeysLabel")->accessibleName(), "1 variable already exist");
    // The warning follows the store.
    f.addVariable(f.project, "API_KEY", {f.production->id(), f.development->id()});
    f.context().save();
    f.type("PORT=80\nAPI_KEY=1");
    EXPECT_EQ(f.widget<QLabel>("existingKeysLabel")->accessibleName(), "2 variables already exist");
    f.context().remove(f.find("PORT"));
    f.context().save();
    // Removing PORT and saving updates the label with no new typing, so the warning follows
    // changes to the store.
    EXPECT_EQ(f.widget<QLabel>("existingKeysLabel")->accessibleName(), "1 variable already exist");
}

TEST(ImportSheet, PasteDropAndFilesFillTheEditor) {
    SheetFixture f;
    f.clipboard->content = "A=1";
    QTest::mouseClick(f.widget<QPushButton>("pasteButton"), Qt::LeftButton);
    f.background.runAll();
    EXPECT_EQ(f.widget<QPlainTextEdit>("importEditor")->toPlainText(), "A=1");
    EXPECT_EQ(f.sheet->viewModel()->parsedVariables().size(), 1u);

    // A picked file: its text with the byte-order mark stripped, its name in the header.
    const auto good = f.writeFile(".env", "\xEF\xBB\xBF"
                                          "B=2\nC=3\n");
    // The scripted dialog answers the next open request with this path. The single recorded
    // request shows the button asked exactly once.
    f.fileDialogs.scriptNextPath(QString::fromStdString(good.string()));
    QTest::mouseClick(f.widget<QPushButton>("importFileButton"), Qt::LeftButton);
    f.background.runAll();
    ASSERT_EQ(f.fileDialogs.recordedRequests().size(), 1u);
    // The byte-order mark is gone from the editor, and the header shows the file's name in place
    // of "Content".
    EXPECT_EQ(f.widget<QPlainTextEdit>("importEditor")->toPlainText(), "B=2\nC=3\n");
    EXPECT_EQ(f.widget<QLabel>("editorHeader")->text(), ".env");
    // Typing keeps the name.
    f.type("B=2\nC=3\nD=4");
    EXPECT_EQ(f.widget<QLabel>("editorHeader")->text(), ".env");

    // A file that is not UTF-8 text changes nothing and says so.
    const auto binary = f.writeFile("image.png", std::string("\x89PNG\r\n\x1A\n\xFF\xFE", 10));
    f.fileDialogs.scriptNextPath(QString::fromStdString(binary.string()));
    f.sheet->chooseFile();
    f.background.runAll();
    EXPECT_EQ(f.widget<QPlainTextEdit>("importEditor")->toPlainText(), "B=2\nC=3\nD=4");
    EXPECT_EQ(f.widget<QLabel>("editorHeader")->text(), ".env");
    EXPECT_TRUE(f.visible("fileMessage"));
    EXPECT_EQ(f.widget<QLabel>("fileMessage")->text(), "\u201Cimage.png\u201D is not UTF-8 text, so nothing was changed.");
    const QPalette shown = f.widget<QLabel>("fileMessage")->palette();
    // The message's text colour must reach minimumTextContrast against its background, the same
    // bar used for body text.
    EXPECT_GE(contrastRatio(shown.color(QPalette::WindowText), shown.color(QPalette::Window)), minimumTextContrast)
        << "the message reads as body text does";

    // A drop of several files reads the first only; a dropped text puts "Content" back.
    const auto second = f.writeFile("second.env", "SECOND=1");
    const auto first = f.writeFile("first.env", "FIRST=1");
    // first.env is listed first although it was written second. Only the first URL of the drop is
    // read.
    QMimeData files;
    files.setUrls({QUrl::fromLocalFile(QString::fromStdString(first.string())),
                   QUrl::fromLocalFile(QString::fromStdString(second.string()))});
    QWidget* viewport = f.widget<QPlainTextEdit>("importEditor")->viewport();
    // Sends a drag-enter and then a drop to the editor's viewport, as a real drag would, and lets
    // any queued read finish. It returns whether the drop itself was accepted.
    const auto drop = [&](const QMimeData& data) {
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        EXPECT_TRUE(enter.isAccepted()) << "any drag lights the outline";
        QDropEvent dropEvent(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &dropEvent);
        f.background.runAll();
        return dropEvent.isAccepted();
    };
    EXPECT_TRUE(drop(files));
    EXPECT_EQ(f.widget<QPlainTextEdit>("importEditor")->toPlainText(), "FIRST=1");
    EXPECT_EQ(f.widget<QLabel>("editorHeader")->text(), "first.env");
    // A successful read hides the message left by the refused binary file.
    EXPECT_FALSE(f.visible("fileMessage"));
    QMimeData text;
    text.setText("DROPPED=1");
    EXPECT_TRUE(drop(text));
    EXPECT_EQ(f.widget<QPlainTextEdit>("importEditor")->toPlainText(), "DROPPED=1");
    EXPECT_EQ(f.widget<QLabel>("editorHeader")->text(), "Content");
    QMimeData image;
    image.setImageData(QImage(2, 2, QImage::Format_RGB32));
    // Image data carries neither text nor file URLs, so the drop is refused and the editor keeps
    // the dropped text.
    EXPECT_FALSE(drop(image));
    EXPECT_EQ(f.widget<QPlainTextEdit>("importEditor")->toPlainText(), "DROPPED=1");
}

// A file above the limit is refused by its size, before any byte is read: a sparse file of 3 GB
// (which reading would take whole) is refused as quickly as one a byte over the limit, and the
// message names the limit. One at the limit is still taken.
TEST(ImportSheet, FilesAboveTheSizeLimitAreRefusedUnread) {
    SheetFixture f;
    f.type("KEEP=1");
    // Creates an empty file and extends it with resize_file, so the file reports its size without
    // any data being written.
    const auto sparse = [&](const std::string& name, std::uintmax_t size) {
        const auto path = f.writeFile(name, "");
        std::filesystem::resize_file(path, size);
        return path;
    };
    struct Case {
        std::string name;
        std::uintmax_t size;
    };
    // A 3 GiB file and one a single byte over maximumFileBytes must both be refused by size alone.
    // The message names 10 MB in both cases.
    const Case refused[] = {{"huge.env", 3ull * 1024 * 1024 * 1024},
                            {"just-over.env", static_cast<std::uintmax_t>(importText::maximumFileBytes) + 1}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        f.fileDialogs.scriptNextPath(QString::fromStdString(sparse(c.name, c.size).string()));
        f.sheet->chooseFile();
        f.background.runAll();
        EXPECT_EQ(f.widget<QPlainTextEdit>("importEditor")->toPlainText(), "KEEP=1");
        EXPECT_TRUE(f.visible("fileMessage"));
        EXPECT_EQ(f.widget<QLabel>("fileMessage")->text(),
                  QString::fromStdString("\u201C" + c.name + "\u201D is larger than 10 MB, so nothing was changed."));
    }

    // At the limit: read (zero bytes are not text, which shows the file was read, not refused by size).
    f.fileDialogs.scriptNextPath(
        QString::fromStdString(sparse("at-limit.env", static_cast<std::uintmax_t>(importText::maximumFileBytes)).string()));
    f.sheet->chooseFile();
    f.background.runAll();
    EXPECT_EQ(f.widget<QLabel>("fileMessage")->text(), "\u201Cat-limit.env\u201D is not UTF-8 text, so nothing was changed.");
}

// What is typed or pasted into the editor reaches the parse and the store unchanged: a no-break space
// stays one, and each line break of the editor is a line feed.
TEST(ImportSheet, TheEditorsTextKeepsNoBreakSpaces) {
    SheetFixture f;
    auto* editor = f.widget<QPlainTextEdit>("importEditor");
    // The inserted text holds "\r\n". inputText must show it as a plain "\n", while each U+00A0 is
    // kept.
    editor->insertPlainText(QStringLiteral("GREETING=a\u00A0b\r\nNEXT=2\nLAST=\u00A0"));
    f.background.runAll();
    const ImportViewModel& vm = *f.sheet->viewModel();
    EXPECT_EQ(vm.inputText(), QStringLiteral("GREETING=a\u00A0b\nNEXT=2\nLAST=\u00A0"));
    ASSERT_EQ(vm.parsedVariables().size(), 3u);
    // The no-break space inside the value is not trimmed, and "LAST" with only a no-break space
    // still parses as a third entry.
    EXPECT_EQ(vm.parsedVariables()[0].value, "a\u00A0b");

    // Pasted by the button, then edited by typing: the whole editor is read again, the space kept.
    f.clipboard->content = "TOKEN=x\u00A0y";
    QTest::mouseClick(f.widget<QPushButton>("pasteButton"), Qt::LeftButton);
    editor->moveCursor(QTextCursor::End);
    // One typed character after the paste makes the whole editor text be read again, not just the
    // inserted part.
    QTest::keyClicks(editor, "z");
    f.background.runAll();
    EXPECT_EQ(vm.inputText(), QStringLiteral("TOKEN=x\u00A0yz"));
    f.action("importAction")->trigger();
    f.background.runAll();
    ASSERT_NE(f.find("TOKEN"), nullptr);
    // TOKEN is detected as a secret, so its stored text is read through secretOf.
    EXPECT_EQ(f.secretOf(*f.find("TOKEN")), "x\u00A0yz") << "the secret keeps its no-break space";
}

// The open panel lets any file be picked: it opens on every file, the usual kinds one choice away.
TEST(ImportSheet, TheOpenPanelShowsAllFilesFirst) {
    SheetFixture f;
    // The dialog is cancelled, so nothing loads. The recorded request is rebuilt into a
    // QFileDialog below just to inspect its filters.
    f.fileDialogs.scriptNextCancel();
    QTest::mouseClick(f.widget<QPushButton>("importFileButton"), Qt::LeftButton);
    ASSERT_EQ(f.fileDialogs.recordedRequests().size(), 1u);
    const FileDialogRequest& request = f.fileDialogs.recordedRequests().front();
    std::unique_ptr<QFileDialog> dialog(FileDialogPresenter::buildFileDialog(f.sheet.get(), request));
    EXPECT_EQ(dialog->nameFilters(), QStringList({"All files (*)", "Environment files (*.env .env* *.json *.yaml *.yml *.txt)"}));
    EXPECT_EQ(dialog->selectedNameFilter(), "All files (*)");
}

TEST(ImportSheet, ConflictScreenChoicesAndCancel) {
    SheetFixture f;
    f.addVariable(f.project, "PORT", {f.development->id()}, false, "80");
    auto secret = f.addVariable(f.project, "SIGNING", {f.development->id()}, true, "[SECURED]");
    f.context().save();
    // PORT and SIGNING collide with existing records, and NEW is clean. Import therefore opens the
    // conflict screen instead of importing.
    f.type("PORT=8080\nSIGNING=incoming\nNEW=1");
    f.action("importAction")->trigger();
    EXPECT_EQ(f.sheet->title(), "Resolve Conflicts");
    EXPECT_EQ(f.widget<QLabel>("conflictBanner")->text(), "2 variables already exist in this environment");
    auto* list = f.widget<QListView>("conflictList");
    auto* model = list->model();
    ASSERT_EQ(model->rowCount(), 2);
    const auto data = [model](int row, int role) { return model->index(row, 0).data(role); };
    EXPECT_EQ(data(0, ConflictListModel::KeyRole).toString(), "PORT");
    EXPECT_EQ(data(0, ConflictListModel::ExistingRole).toString(), "80");
    // An existing secret is shown as "[SECRET]", never as its stored "[SECURED]" placeholder or
    // its real text. The incoming value is shown as typed.
    EXPECT_EQ(data(1, ConflictListModel::ExistingRole).toString(), "[SECRET]");
    EXPECT_EQ(data(1, ConflictListModel::IncomingRole).toString(), "incoming");
    // Every conflict starts at Skip until the user chooses otherwise.
    EXPECT_EQ(data(0, ConflictListModel::ResolutionRole).toInt(), static_cast<int>(ImportResolution::skip));
    EXPECT_EQ(f.widget<QPushButton>("keepBothAllButton")->text(), "Keep Both All");

    // Overwrite All sets both rows to overwrite. The click on segment 1 of the second row then
    // puts that row alone back to Skip.
    QTest::mouseClick(f.widget<QPushButton>("overwriteAllButton"), Qt::LeftButton);
    // A click on the second row's "Skip" segment.
    const QRect second = list->visualRect(model->index(1, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, ConflictRowDelegate::segmentRect(second, 1).center());
    const auto& conflicts = f.sheet->viewModel()->conflicts();
    EXPECT_EQ(conflicts[0].resolution, ImportResolution::overwrite);
    EXPECT_EQ(conflicts[1].resolution, ImportResolution::skip);
    EXPECT_EQ(data(0, ConflictListModel::ResolutionRole).toInt(), static_cast<int>(ImportResolution::overwrite));
    // The keyboard moves the current row's choice.
    list->setFocus();
    list->setCurrentIndex(model->index(1, 0));
    // Right moves the current row from Skip to Keep Both, and Left moves it back. The choice is
    // held in the view model's conflicts.
    QTest::keyClick(list, Qt::Key_Right);
    EXPECT_EQ(conflicts[1].resolution, ImportResolution::keepBoth);
    QTest::keyClick(list, Qt::Key_Left);
    EXPECT_EQ(conflicts[1].resolution, ImportResolution::skip);

    // Cancel: the form as it was; pressing Import again starts every choice at Skip.
    f.action("conflictCancelAction")->trigger();
    EXPECT_EQ(f.sheet->title(), "Import");
    EXPECT_EQ(f.widget<QPlainTextEdit>("importEditor")->toPlainText(), "PORT=8080\nSIGNING=incoming\nNEW=1");
    EXPECT_EQ(f.widget<QListView>("previewList")->model()->rowCount(), 3);
    EXPECT_EQ(f.find("NEW"), nullptr);
    f.action("importAction")->trigger();
    EXPECT_EQ(f.sheet->viewModel()->conflicts()[0].resolution, ImportResolution::skip);

    // With Keep Both on both rows, the import stores the two "_imported" copies plus NEW, giving
    // "3 imported". The existing secret record keeps its placeholder.
    QTest::mouseClick(f.widget<QPushButton>("keepBothAllButton"), Qt::LeftButton);
    f.action("conflictImportAction")->trigger();
    EXPECT_TRUE(f.sheet->viewModel()->isImporting());
    EXPECT_EQ(f.sheet->title(), "Import");
    // While the routine runs, the sheet is back on its "Import" page, with Cancel disabled so the
    // run cannot be abandoned from the sheet.
    EXPECT_FALSE(f.action("cancelAction")->isEnabled());
    f.background.runAll();
    EXPECT_EQ(f.sheet->title(), "Import Complete");
    EXPECT_EQ(f.widget<QLabel>("resultSummary")->text(), "3 imported");
    EXPECT_TRUE(f.find("SIGNING_imported") && f.find("PORT_imported") && f.find("NEW"));
    EXPECT_EQ(secret->value(), "[SECURED]");
}

TEST(ImportSheet, ASecondPressImportsOnceAndTheResultClosesOrStays) {
    SheetFixture f;
    f.type("ONE=1\nTWO=2");
    f.action("importAction")->trigger();
    EXPECT_TRUE(f.sheet->viewModel()->isImporting());
    EXPECT_FALSE(f.action("importAction")->isEnabled());
    // Neither the second press nor the direct calls to startImport and runImport start another
    // import. The project ends with the two variables only.
    f.action("importAction")->trigger(); // the second press
    f.sheet->viewModel()->startImport(); // and one reaching the view model all the same
    f.sheet->viewModel()->runImport();
    f.background.runAll();
    EXPECT_EQ(f.sheet->viewModel()->importResult()->summary(), "2 imported");
    EXPECT_EQ(f.project->variables().size(), 2u);
    EXPECT_FALSE(f.visible("failedKeysList"));
    // An import with no errors arms the 1500 ms result timer. Only its firing emits the dismiss
    // request.
    ASSERT_TRUE(f.resultTimer->isActive());
    EXPECT_EQ(f.resultTimer->delay, std::chrono::milliseconds(1500));
    EXPECT_EQ(f.dismissals, 0);
    f.resultTimer->fire();
    EXPECT_EQ(f.dismissals, 1);

    // With errors: the failed keys are listed and the result stays until "Done".
    SheetFixture g;
    // DUP=1 is stored, and DUP=2 fails the duplicate check, so the timer stays off and the failed
    // keys list shows.
    g.type("DUP=1\nDUP=2\nOK=3");
    g.action("importAction")->trigger();
    g.background.runAll();
    EXPECT_EQ(g.widget<QLabel>("resultSummary")->text(), "2 imported, 1 errors");
    EXPECT_FALSE(g.resultTimer->isActive());
    EXPECT_TRUE(g.visible("failedKeysList"));
    const auto* failed = g.widget<QListView>("failedKeysList")->model();
    ASSERT_EQ(failed->rowCount(), 1);
    // Each failed row reads as the key, an em dash, and the reason.
    EXPECT_EQ(failed->index(0, 0).data().toString(), "DUP \u2014 Ya existe una variable con esta clave en 'development'");
    EXPECT_EQ(g.dismissals, 0);
    // With errors, the sheet closes only through "Done".
    g.action("doneAction")->trigger();
    EXPECT_EQ(g.dismissals, 1);
}

TEST(ImportSheet, ClosingWhileImportingLetsTheImportFinish) {
    SheetFixture f;
    f.type("KEEP_TOKEN=1\nKEEP=2");
    f.action("importAction")->trigger();
    // Nothing is written on the press itself: store and secret work wait for the background runner.
    EXPECT_EQ(f.keyring.callCount(platform::MemoryKeyring::Operation::store), 0u);
    EXPECT_TRUE(f.secureStorage.allSecretIds().empty());
    EXPECT_EQ(f.find("KEEP"), nullptr);
    // The sheet is destroyed first. Running the queued work afterwards must still store both
    // entries and the secret.
    f.sheet.reset();
    f.background.runAll();
    EXPECT_TRUE(f.find("KEEP") && f.find("KEEP_TOKEN"));
    EXPECT_EQ(f.secretOf(*f.find("KEEP_TOKEN")), "1");
}

TEST(ImportSheet, InAShortWindowTheFormScrollsAndThePreviewKeepsItsHeight) {
    SheetFixture f;
    f.sheet->resize(500, 400);
    QStringList lines;
    for (int i = 0; i < 30; ++i) lines << QString("SERVICE_%1_ENDPOINT_URL=https://svc%1.example.com").arg(i);
    f.type(lines.join('\n'));
    // Processing events lets the layout take the new size and the 30 preview rows before geometry
    // is measured.
    QApplication::processEvents();
    auto* scroll = f.widget<QScrollArea>("importFormScroll");
    auto* preview = f.widget<QListView>("previewList");
    ASSERT_TRUE(preview->isVisible());
    EXPECT_GE(preview->height(), preview->minimumHeight());
    EXPECT_GT(scroll->verticalScrollBar()->maximum(), 0) << "the form is taller than the sheet";
    scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
    const QRect shown(preview->mapTo(scroll->viewport(), QPoint(0, 0)), preview->size());
    // After scrolling to the bottom, the preview's whole rectangle lies inside the scroll area's
    // viewport, so its height was kept rather than squeezed.
    EXPECT_TRUE(scroll->viewport()->rect().contains(shown)) << "scrolled down, the whole preview shows";
}

TEST(ImportViewModel, OnlyTheNewestTextsParseIsTaken) {
    SheetFixture f;
    ImportViewModel& vm = *f.sheet->viewModel();
    // Each text change starts a parse on the background runner, and isParsing is true at once.
    vm.setInputText("A=1");
    EXPECT_TRUE(vm.isParsing());
    vm.setInputText("A=1\nB=2");
    vm.setInputText("A=1\nB=2\nC=3");
    // The two later texts queue nothing extra while the first parse is pending. Import stays
    // disabled until the newest text is parsed.
    EXPECT_EQ(f.background.pending(), 1) << "later changes wait for the running parse";
    EXPECT_FALSE(vm.canImport()) << "nothing to import while the text is being read";
    f.background.runNext();
    // The first parse finishes for text that is no longer current, so its result is dropped.
    // runAll then parses the newest text, giving three entries.
    EXPECT_TRUE(vm.parsedVariables().empty()) << "an older text's result is dropped";
    f.background.runAll();
    EXPECT_EQ(vm.parsedVariables().size(), 3u);
    EXPECT_FALSE(vm.isParsing());
}

// A file still being read gives way to any newer input: typing, a paste, a drop, "Clear" or another
// file. Only what came last is in the editor.
TEST(ImportViewModel, AFileStillBeingReadGivesWayToNewerInput) {
    // Each case is a newer input made while the slow file is still queued. It gives the text and
    // file name expected once everything has run.
    const struct {
        const char* name;
        std::function<void(SheetFixture&, ImportViewModel&)> newerInput;
        QString text;
        std::optional<QString> fileName;
    } cases[] = {
        {"typing",
         [](SheetFixture& f, ImportViewModel&) { QTest::keyClicks(f.widget<QPlainTextEdit>("importEditor"), "TYPED=1"); },
         "TYPED=1", std::nullopt},
        {"paste",
         [](SheetFixture& f, ImportViewModel& vm) {
             f.clipboard->content = "PASTED=1";
             vm.pasteFromClipboard();
         },
         "PASTED=1", std::nullopt},
        {"drop", [](SheetFixture&, ImportViewModel& vm) { vm.dropText("DROPPED=1"); }, "DROPPED=1", std::nullopt},
        {"clear", [](SheetFixture&, ImportViewModel& vm) { vm.clearInput(); }, "", std::nullopt},
        {"another file",
         [](SheetFixture& f, ImportViewModel& vm) {
             // Loading a second file makes it the newest input, so its name, not slow.env, becomes
             // importedFileName.
             vm.loadFile(QString::fromStdString(f.writeFile("second.env", "SECOND=1").string()));
         },
         "SECOND=1", QStringLiteral("second.env")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SheetFixture f;
        ImportViewModel& vm = *f.sheet->viewModel();
        vm.loadFile(QString::fromStdString(f.writeFile("slow.env", "FROM_FILE=1").string()));
        // The first file's read is queued and not yet run, so the newer input arrives while it is
        // outstanding.
        ASSERT_EQ(f.background.pending(), 1) << "the file is being read";
        c.newerInput(f, vm);
        f.background.runAll();
        EXPECT_EQ(vm.inputText(), c.text);
        EXPECT_EQ(f.widget<QPlainTextEdit>("importEditor")->toPlainText(), c.text);
        EXPECT_EQ(vm.importedFileName(), c.fileName);
        // No parsed entry may come from the older file, whatever the order the queued work ran in.
        for (const auto& parsed : vm.parsedVariables()) EXPECT_NE(parsed.key, "FROM_FILE");
    }
}

} // namespace
} // namespace tolvo::app
