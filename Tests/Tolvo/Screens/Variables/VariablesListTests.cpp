#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "Answered.hpp"
#include "QtPrinting.hpp"
#include "VariableScreensTestSupport.hpp"
#include "Tolvo/Screens/Variables/VariableRow.hpp"
#include "Tolvo/Screens/Variables/VariableViewModel.hpp"
#include "Tolvo/Screens/Variables/VariablesListModel.hpp"
#include "Tolvo/Screens/Variables/VariablesListDelegate.hpp"
#include "Tolvo/Screens/Variables/VariablesListPage.hpp"
#include "Tolvo/Screens/Variables/VariablesListViewModel.hpp"
#include "Tolvo/UI/InteractiveSectionIndexView.hpp"
#include "Tolvo/UI/NavigationStack.hpp"

namespace tolvo::app {
namespace {

VariableViewModel::DeleteOutcome deleteNow(VariablesListViewModel& model) {
    return tolvo::testing::answered<VariableViewModel::DeleteOutcome>(
        [&model](auto done) { model.deleteRequestedVariable(done); });
}

using testing::FakeSingleShotTimer;
using testing::VariableScreensFixture;

std::vector<std::string> keysOf(const VariableSection& section) {
    std::vector<std::string> keys;
    for (const auto& variable : section.variables) keys.push_back(variable->key());
    return keys;
}

QStringList titlesOf(const GroupedVariables& grouped) { return grouped.sectionTitles; }

// -- Sections, without a screen -------------------------------------------------------------------

class VariableSectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        project = f.addProject("web");
        dev = VariableScreensFixture::environment(*project, "development");
        prod = VariableScreensFixture::environment(*project, "production");
    }
    GroupedVariables sections(const QString& search = {}) const {
        return makeSections(f.context().fetch(FetchDescriptor<Variable>{}), project->id().uuidString(), dev->id().uuidString(),
                            search);
    }

    VariableScreensFixture f;
    std::shared_ptr<Project> project;
    std::shared_ptr<EnvironmentGroup> dev, prod;
};

TEST_F(VariableSectionsTest, KeysAreFiledUnderTheirFirstCharacterInCodePointOrder) {
    for (const char* key : {"api_url", "API_KEY", "Zeta", "_private", "9lives", "\u00E9clair"})
        f.addVariable(project, key, {dev->id()});
    const GroupedVariables grouped = sections();
    EXPECT_EQ(titlesOf(grouped), (QStringList{"9", "A", "Z", "_", "\u00C9"}));
    ASSERT_EQ(grouped.sections.size(), 5u);
    EXPECT_EQ(keysOf(grouped.sections[1]), (std::vector<std::string>{"API_KEY", "api_url"}));
    EXPECT_EQ(grouped.environmentCount, 6);
}

TEST_F(VariableSectionsTest, ASectionTitleIsTheWholeFirstCharacterUpperCased) {
    EXPECT_EQ(sectionTitle("\u00DFeta"), "SS");
    EXPECT_EQ(sectionTitle("e\u0301clair"), "\u00C9") << "a combining accent stays with its letter, composed";
    EXPECT_EQ(sectionTitle("\u00E9clair"), "\u00C9");
    EXPECT_EQ(sectionTitle("x"), "X");
    EXPECT_EQ(sectionTitle(""), "");
    EXPECT_EQ(sectionTitle("\U0001F511key"), "\U0001F511");
}

TEST_F(VariableSectionsTest, OnlyVariablesWhoseIdentifierTextsNameThisProjectAndEnvironmentAreListed) {
    f.addVariable(project, "HERE", {dev->id()});
    f.addVariable(project, "SHARED", {dev->id(), prod->id()});
    f.addVariable(project, "ELSEWHERE", {prod->id()});
    // Linked to the project but still waiting for its identifier text: listed nowhere.
    auto unrepaired = f.addVariable(project, "UNREPAIRED", {dev->id()});
    unrepaired->setProjectID(std::string());
    auto other = f.addProject("other");
    f.addVariable(other, "OTHER_PROJECT", {dev->id()});
    f.context().save();

    const GroupedVariables grouped = sections();
    std::vector<std::string> listed;
    for (const auto& section : grouped.sections)
        for (const auto& key : keysOf(section)) listed.push_back(key);
    EXPECT_EQ(listed, (std::vector<std::string>{"HERE", "SHARED"}));
    EXPECT_EQ(grouped.environmentCount, 2);
}

TEST_F(VariableSectionsTest, TheSearchLooksAtTheKeyOnlyIgnoringCase) {
    f.addVariable(project, "api_url", {dev->id()});
    f.addVariable(project, "DATABASE_URL", {dev->id()});
    f.addVariable(project, "HOST", {dev->id()}, false, "https://url.example");
    f.addVariable(project, "PORT", {dev->id()}, false, "80", "see url docs");

    GroupedVariables grouped = sections("url");
    EXPECT_EQ(titlesOf(grouped), (QStringList{"A", "D"}));
    EXPECT_EQ(grouped.environmentCount, 4) << "counted before the search";

    grouped = sections("URL");
    EXPECT_EQ(titlesOf(grouped), (QStringList{"A", "D"}));
    EXPECT_TRUE(sections("nothing").sections.empty());
    EXPECT_TRUE(keyMatchesSearch("CAF\u00C9_KEY", "cafe\u0301")) << "composed and decomposed accents match";
    EXPECT_FALSE(keyMatchesSearch("CAFE_KEY", "caf\u00E9"));
}

// -- The list's view model ------------------------------------------------------------------------

class VariablesListViewModelTest : public VariableSectionsTest {
protected:
    void SetUp() override {
        VariableSectionsTest::SetUp();
        plain = f.addVariable(project, "PLAIN", {dev->id()}, false, "plain value");
        secret = f.addVariable(project, "SECRET", {dev->id(), prod->id()}, true, "s3cr3t");
        flash = new FakeSingleShotTimer;
        model = std::make_unique<VariablesListViewModel>(f.context(), variables, project, dev,
                                                         std::unique_ptr<SingleShotTimer>(flash));
    }

    VariableViewModel variables{&f.keychain, f.background, &f.clipboardService};
    std::unique_ptr<VariablesListViewModel> model;
    FakeSingleShotTimer* flash = nullptr;
    std::shared_ptr<Variable> plain, secret;
};

TEST_F(VariablesListViewModelTest, TheCopiedFlashMovesOnASecondCopyAndEndsTwoSecondsAfterTheLatest) {
    model->copyVariable(plain);
    EXPECT_EQ(model->copiedVariableId(), plain->id());
    EXPECT_EQ(flash->delay, std::chrono::milliseconds(2000));

    // The secret is read on a worker: the flash moves once it is copied.
    model->copyVariable(secret);
    EXPECT_EQ(model->copiedVariableId(), plain->id());
    f.background.runAll();
    EXPECT_EQ(model->copiedVariableId(), secret->id());
    EXPECT_EQ(f.clipboard->content, "s3cr3t");
    EXPECT_TRUE(f.clipboard->markedSecret);

    flash->fire();
    EXPECT_EQ(model->copiedVariableId(), std::nullopt);
}

TEST_F(VariablesListViewModelTest, ACopiedSecretLeavesTheClipboardAfterThirtySeconds) {
    model->copyVariable(secret);
    f.background.runAll();
    ASSERT_TRUE(f.clearTimer->isActive());
    EXPECT_EQ(f.clearTimer->delay, std::chrono::milliseconds(std::chrono::seconds(30)));
    f.clearTimer->fire();
    EXPECT_EQ(f.clipboard->content, std::nullopt);
}

TEST_F(VariablesListViewModelTest, AnUnreadableSecretCopiesNothingAndItsNoteTakesTheFlashsPlaceForTwoSeconds) {
    model->copyVariable(plain);
    ASSERT_EQ(model->flashOf(plain->id()), CopyFlash::copied);
    f.clipboard->content = QStringLiteral("mine");
    f.keychain.remove(secret->id());
    flash->stop();
    model->copyVariable(secret);
    f.background.runAll();
    EXPECT_EQ(model->flashOf(secret->id()), CopyFlash::failed);
    EXPECT_EQ(model->flashOf(plain->id()), CopyFlash::none) << "the note moves as the flash does";
    EXPECT_EQ(model->copiedVariableId(), std::nullopt) << "nothing was copied";
    EXPECT_EQ(f.clipboard->content, "mine");
    EXPECT_EQ(flash->delay, std::chrono::milliseconds(2000));

    flash->fire();
    EXPECT_EQ(model->flashOf(secret->id()), CopyFlash::none);
}

TEST_F(VariablesListViewModelTest, TheDeleteMessageSaysWhenTheVariableIsShared) {
    EXPECT_EQ(VariablesListViewModel::deleteMessage(*plain), "\u00BFEliminar 'PLAIN'?");
    EXPECT_EQ(VariablesListViewModel::deleteMessage(*secret),
              "\u00BFEliminar 'SECRET'? Esta variable es compartida y se eliminar\u00E1 de todos los environments.");
}

TEST_F(VariablesListViewModelTest, ADeletionIsSavedAtOnceAndTheSecretGoesAfterwards) {
    const Uuid id = secret->id();
    model->requestDelete(secret);
    ASSERT_TRUE(deleteNow(*model).deleted);
    EXPECT_EQ(model->environmentCount(), 1);
    EXPECT_TRUE(f.keychain.exists(id)) << "the value goes only once the deletion is saved, off the GUI thread";
    f.background.runAll();
    EXPECT_FALSE(f.keychain.exists(id));
    EXPECT_FALSE(f.keyring.secret(KeychainService::serviceName, id.uuidString()).has_value());

    model.reset();
    f.reopen();
    EXPECT_EQ(f.find("SECRET"), nullptr);
    EXPECT_NE(f.find("PLAIN"), nullptr);
}

TEST_F(VariablesListViewModelTest, ADeletionActsOnTheVariableAsAnotherProgramLastStoredIt) {
    // tolvo-mcp turned PLAIN into a secret a moment ago; this list has not looked since.
    {
        ModelContainer other(ModelConfiguration::file(f.storePath()));
        auto& theirs = other.mainContext();
        auto theirPlain = theirs.fetch<Variable>({.predicate = [](const Variable& v) { return v.key() == "PLAIN"; }}).at(0);
        f.keychain.save("now secret", theirPlain->id());
        theirPlain->setValue(std::string(Variable::securedPlaceholder));
        theirPlain->setIsSecret(true);
        theirs.save();
    }
    const Uuid id = plain->id();
    model->requestDelete(plain);
    ASSERT_TRUE(deleteNow(*model).deleted);
    EXPECT_TRUE(f.keychain.exists(id)) << "not before the deletion is saved, and not on the GUI thread";
    f.background.runAll();
    EXPECT_FALSE(f.keychain.exists(id)) << "its secret went with it: no orphan left behind";
}

TEST_F(VariablesListViewModelTest, AFailedDeletionIsRolledBackAndSaysWhy) {
    f.context().failNextSave();
    model->requestDelete(plain);
    const auto failed = deleteNow(*model);
    EXPECT_FALSE(failed.deleted);
    EXPECT_FALSE(failed.errorMessage.empty());
    EXPECT_FALSE(plain->isDeleted());
    EXPECT_EQ(model->environmentCount(), 2);
    // "Cancelar" and a confirmation with nothing pending change nothing.
    model->requestDelete(plain);
    model->cancelDelete();
    EXPECT_TRUE(deleteNow(*model).deleted);
    EXPECT_FALSE(plain->isDeleted());
}

TEST_F(VariablesListViewModelTest, EmptyStateNoResultsAndExportFollowTheStoreAndTheSearch) {
    QSignalSpy changed(model.get(), &VariablesListViewModel::sectionsChanged);
    EXPECT_FALSE(model->showsEmptyState());
    EXPECT_TRUE(model->canExport());
    model->setSearchText("zzz");
    EXPECT_TRUE(model->showsNoResults());
    EXPECT_FALSE(model->showsEmptyState());
    EXPECT_FALSE(model->canExport());

    // A variable saved elsewhere in the application appears at once.
    f.addVariable(project, "ZZZ_NEW", {dev->id()});
    EXPECT_EQ(model->sectionTitles(), QStringList{"Z"});
    EXPECT_GE(changed.count(), 2);

    model->setSearchText({});
    f.context().remove(plain);
    f.context().remove(secret);
    f.context().remove(f.find("ZZZ_NEW"));
    f.context().save();
    EXPECT_TRUE(model->showsEmptyState());
    model->setSearchText("anything");
    EXPECT_TRUE(model->showsEmptyState()) << "an empty environment shows its empty state whatever the search";
    EXPECT_FALSE(model->canExport());
}

// -- The page ---------------------------------------------------------------------------------------

class VariablesListPageTest : public VariableSectionsTest {
protected:
    void SetUp() override {
        VariableSectionsTest::SetUp();
        stack.registerDestination<VariableRoute>([this](const VariableRoute&) { return new Page(f.services()); });
        stack.registerDestination<EnvironmentRoute>([this](const EnvironmentRoute&) { return new Page(f.services()); });
        stack.resize(700, 600);
    }
    VariablesListPage& open() {
        flash = new FakeSingleShotTimer;
        page = new VariablesListPage(f.services(), project, dev, std::unique_ptr<SingleShotTimer>(flash));
        stack.setRootPage(page);
        return *page;
    }
    QStringList rowTexts() const {
        QStringList texts;
        for (int row = 0; row < page->model()->rowCount(); ++row) texts << page->model()->index(row).data().toString();
        return texts;
    }
    QVariant topRoute() const { return stack.depth() > 1 ? stack.topPage()->route() : QVariant(); }
    QListView* list() const { return page->listView(); }
    void selectVariable(const std::string& key) {
        for (int row = 0; row < page->model()->rowCount(); ++row) {
            auto variable = page->model()->variableAt(row);
            if (variable && variable->key() == key) list()->setCurrentIndex(page->model()->index(row));
        }
    }

    NavigationStack stack;
    VariablesListPage* page = nullptr;
    FakeSingleShotTimer* flash = nullptr;
};

TEST_F(VariablesListPageTest, TheListShowsSectionsTheStripAndMaskedSecrets) {
    for (const char* key : {"api_url", "API_KEY", "Zeta", "_private", "9lives", "\u00E9clair"})
        f.addVariable(project, key, {dev->id()});
    f.addVariable(project, "SHARED_SECRET", {dev->id(), prod->id()}, true, "a long secret value");
    open();
    EXPECT_EQ(page->title(), "development");
    EXPECT_EQ(rowTexts(), (QStringList{"9", "9lives", "A", "API_KEY", "api_url", "S", "SHARED_SECRET", "Z", "Zeta", "_",
                                       "_private", "\u00C9", "\u00E9clair"}));
    EXPECT_EQ(page->sectionIndex()->titles(), (QStringList{"9", "A", "S", "Z", "_", "\u00C9"}));
    EXPECT_FALSE(page->model()->flags(page->model()->index(0)).testFlag(Qt::ItemIsSelectable)) << "headers are not rows";

    const auto texts = page->model()->index(6).data(VariableRowDelegate::TextsRole).value<VariableRowTexts>();
    EXPECT_EQ(texts.value, "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
    EXPECT_EQ(texts.sharedBadge, QString("Shared"));
    EXPECT_TRUE(page->exportAction()->isEnabled());
}

TEST_F(VariablesListPageTest, ATapOnTheStripScrollsItsSectionHeaderToTheTop) {
    // More rows than the list lays out in its first batch.
    for (char letter = 'A'; letter <= 'Z'; ++letter)
        for (int i = 0; i < 30; ++i) {
            auto variable = Variable::create(std::string(1, letter) + "_KEY_" + std::to_string(i), "v", false, std::nullopt, 0,
                                             {dev->id()}, project->id());
            variable->setProject(project);
        }
    f.context().save();
    open();
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    ASSERT_EQ(list()->verticalScrollBar()->value(), 0);
    InteractiveSectionIndexView* strip = page->sectionIndex();
    const auto tap = [strip](const QString& title) {
        QTest::mouseClick(strip, Qt::LeftButton, {}, strip->cellRect(static_cast<int>(strip->titles().indexOf(title))).center());
    };
    const auto headerTop = [this](const QString& title) {
        return list()->visualRect(page->model()->index(*page->model()->rowOfSection(title))).top();
    };

    tap("X");
    EXPECT_EQ(headerTop("X"), 0);
    EXPECT_GT(list()->verticalScrollBar()->value(), 0);
    tap("C");
    EXPECT_EQ(headerTop("C"), 0);

    // A change in the store keeps the rows where they were.
    tap("R");
    ASSERT_EQ(headerTop("R"), 0);
    f.addVariable(project, "A_NEW_ONE", {dev->id()});
    EXPECT_EQ(headerTop("R"), 0);
}

TEST_F(VariablesListPageTest, TheSearchFieldNarrowsByKeyAndAnEmptySearchShowsTheNoResultsView) {
    f.addVariable(project, "api_url", {dev->id()});
    f.addVariable(project, "DATABASE_URL", {dev->id()});
    f.addVariable(project, "HOST", {dev->id()}, false, "https://url.example");
    open();
    auto* search = page->findChild<QLineEdit*>("variableSearchField");
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->placeholderText(), "Filter variables");
    QTest::keyClicks(search, "url");
    EXPECT_EQ(rowTexts(), (QStringList{"A", "api_url", "D", "DATABASE_URL"}));
    QTest::keyClicks(search, "zz");
    EXPECT_TRUE(page->findChild<QWidget*>("variableSearchUnavailableView")->isVisibleTo(page));
    EXPECT_EQ(page->findChild<QLabel*>("variableSearchUnavailableTitle")->text(), "No Results for \u201Curlzz\u201D");
    EXPECT_FALSE(page->exportAction()->isEnabled());
    EXPECT_FALSE(page->findChild<QWidget*>("sectionIndexCapsule")->isVisibleTo(page));
}

TEST_F(VariablesListPageTest, AnEmptyEnvironmentOffersToAddAndToImport) {
    open();
    auto* empty = page->findChild<QWidget*>("emptyVariablesView");
    ASSERT_TRUE(empty->isVisibleTo(page));
    EXPECT_FALSE(page->exportAction()->isEnabled());

    empty->findChild<QPushButton*>("emptyStateAction")->click();
    EXPECT_EQ(topRoute(), QVariant::fromValue(VariableRoute::variableEditor(project, dev, nullptr)));
    stack.popToRoot();
    empty->findChild<QPushButton*>("importFromFileButton")->click();
    EXPECT_EQ(topRoute(), QVariant::fromValue(VariableRoute::importVariables(project, dev)));
    stack.popToRoot();

    auto* more = page->findChild<QAction*>("moreAction");
    ASSERT_NE(more, nullptr);
    more->menu()->findChild<QAction*>("editEnvironmentAction")->trigger();
    EXPECT_EQ(topRoute(), QVariant::fromValue(EnvironmentRoute::environmentEditor(project, dev)));
    stack.popToRoot();
    more->menu()->findChild<QAction*>("importAction")->trigger();
    EXPECT_EQ(topRoute(), QVariant::fromValue(VariableRoute::importVariables(project, dev)));
}

TEST_F(VariablesListPageTest, TheKeyboardOpensCopiesAndDeletesTheCurrentRow) {
    auto shared = f.addVariable(project, "SHARED", {dev->id(), prod->id()}, false, "shared value");
    f.addVariable(project, "ALONE", {dev->id()}, false, "alone value");
    open();
    selectVariable("SHARED");

    QTest::keyClick(list(), Qt::Key_Return);
    EXPECT_EQ(topRoute(), QVariant::fromValue(VariableRoute::variableEditor(project, dev, shared)));
    stack.popToRoot();

    QTest::keyClick(list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(f.clipboard->content, "shared value");
    EXPECT_EQ(page->viewModel().copiedVariableId(), shared->id());
    const auto texts = page->model()
                           ->index(*page->model()->rowOfVariable(shared->id()))
                           .data(VariableRowDelegate::TextsRole)
                           .value<VariableRowTexts>();
    EXPECT_EQ(texts.flash, CopyFlash::copied);
    EXPECT_EQ(texts.value, "Copied");

    f.alerts.scriptNextAnswer("Cancelar");
    QTest::keyClick(list(), Qt::Key_Delete);
    ASSERT_NE(f.alerts.lastAlert(), nullptr);
    EXPECT_EQ(f.alerts.lastAlert()->title, "\u00BFEliminar variable?");
    EXPECT_EQ(f.alerts.lastAlert()->informativeText,
              "\u00BFEliminar 'SHARED'? Esta variable es compartida y se eliminar\u00E1 de todos los environments.");
    EXPECT_FALSE(shared->isDeleted());

    f.alerts.scriptNextAnswer("Eliminar");
    QTest::keyClick(list(), Qt::Key_Delete);
    EXPECT_TRUE(shared->isDeleted());
    EXPECT_EQ(rowTexts(), (QStringList{"A", "ALONE"}));
}

TEST_F(VariablesListPageTest, TheRowMenuCopiesEditsAndDeletes) {
    auto only = f.addVariable(project, "ONLY", {dev->id()}, false, "v");
    open();
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    const QRect row = list()->visualRect(page->model()->index(1));
    QContextMenuEvent event(QContextMenuEvent::Mouse, row.center(), list()->viewport()->mapToGlobal(row.center()));
    QApplication::sendEvent(list()->viewport(), &event);
    auto* menu = list()->findChild<QMenu*>("rowContextMenu");
    ASSERT_NE(menu, nullptr);
    QStringList entries;
    for (QAction* action : menu->actions()) entries << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(entries, (QStringList{"Copy", "Edit", "-", "Delete"}));
    menu->findChild<QAction*>("copyVariableAction")->trigger();
    EXPECT_EQ(f.clipboard->content, "v");
    menu->close();
}

TEST_F(VariablesListPageTest, AnUnreadableSecretShowsAShortNoteInsteadOfCopied) {
    auto secret = f.addVariable(project, "TOKEN", {dev->id()}, true, "t");
    f.keychain.remove(secret->id());
    f.clipboard->content = QStringLiteral("mine");
    open();
    const auto rowTextsOf = [&] {
        const QModelIndex row = page->model()->index(*page->model()->rowOfVariable(secret->id()));
        return std::pair(row.data(VariableRowDelegate::TextsRole).value<VariableRowTexts>(),
                         row.data(Qt::AccessibleTextRole).toString());
    };
    page->copyVariable(secret);
    f.background.runAll();
    EXPECT_TRUE(f.alerts.recordedAlerts().empty()) << "no question to answer";
    EXPECT_EQ(f.clipboard->content, "mine") << "nothing copied";
    auto [texts, accessible] = rowTextsOf();
    EXPECT_EQ(texts.flash, CopyFlash::failed);
    EXPECT_EQ(texts.value, "Could Not Copy");
    EXPECT_EQ(accessible, "TOKEN, Could Not Copy");
    EXPECT_EQ(flash->delay, std::chrono::milliseconds(2000));

    flash->fire();
    std::tie(texts, accessible) = rowTextsOf();
    EXPECT_EQ(texts.flash, CopyFlash::none);
    EXPECT_EQ(accessible, "TOKEN, secret value");
}

TEST_F(VariablesListPageTest, ThePageFollowsItsEnvironmentsNameAndClosesWhenItIsGone) {
    open();
    dev->setName("staging");
    f.context().save();
    EXPECT_EQ(page->title(), "staging");
    EXPECT_FALSE(page->isRecordGone());
    f.context().remove(dev);
    f.context().save();
    EXPECT_TRUE(page->isRecordGone());
}

TEST_F(VariablesListPageTest, RowsFollowTheListsWidthWhenTheScrollBarComesAndGoes) {
    // A short filtered list has no vertical scroll bar; clearing the filter brings it back, and the
    // rows laid out at the wider width must not leave the list scrolling sideways.
    for (int i = 0; i < 40; ++i) f.addVariable(project, "KEY_" + std::to_string(i), {dev->id()});
    open();
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    auto* search = page->findChild<QLineEdit*>("variableSearchField");
    ASSERT_NE(search, nullptr);
    QTest::keyClicks(search, "KEY_39");
    QApplication::processEvents();
    ASSERT_FALSE(list()->verticalScrollBar()->isVisible());
    search->clear();
    QApplication::processEvents();
    ASSERT_TRUE(list()->verticalScrollBar()->isVisible());
    EXPECT_EQ(list()->horizontalScrollBar()->maximum(), 0);
    EXPECT_LE(list()->visualRect(page->model()->index(1)).width(), list()->viewport()->width());
}

TEST_F(VariablesListPageTest, TheIndexStripCoversNoRowsTextsWithOrWithoutAScrollBar) {
    for (int i = 0; i < 40; ++i) f.addVariable(project, "KEY_" + std::to_string(i), {dev->id()}, i == 0, "value");
    open();
    stack.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&stack));
    auto* delegate = qobject_cast<VariablesListDelegate*>(list()->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    auto* capsule = page->findChild<QWidget*>("sectionIndexCapsule");
    auto* search = page->findChild<QLineEdit*>("variableSearchField");
    const auto checkRows = [&](const char* when) {
        QApplication::processEvents();
        ASSERT_TRUE(capsule->isVisible()) << when;
        const QRect strip(list()->viewport()->mapFrom(list(), capsule->geometry().topLeft()), capsule->size());
        int checked = 0;
        for (int row = 0; row < page->model()->rowCount(); ++row) {
            const QRect place = list()->visualRect(page->model()->index(row));
            if (!place.intersects(list()->viewport()->rect())) continue;
            const QRect texts = place.adjusted(0, 0, -delegate->stripClearance(), 0);
            EXPECT_FALSE(texts.intersects(strip)) << when << ": row " << row;
            ++checked;
        }
        EXPECT_GT(checked, 0) << when;
    };

    ASSERT_TRUE(list()->verticalScrollBar()->isVisible());
    checkRows("with a scroll bar");
    QTest::keyClicks(search, "KEY_0");
    QApplication::processEvents();
    ASSERT_FALSE(list()->verticalScrollBar()->isVisible());
    checkRows("without one");
}

// -- Following another program's writes -------------------------------------------------------------

// Another program's writes reach the open list row by row; after each one the list must show what a
// list opened afresh would show, row for row, and a write elsewhere must leave it alone.
class VariablesListFollowsOtherProgramsTest : public VariablesListPageTest {
protected:
    void SetUp() override {
        VariablesListPageTest::SetUp();
        web2 = f.addProject("api");
        for (const char* key : {"ALPHA", "beta", "API_KEY_10", "API_KEY_2", "Gamma", "delta", "\u00E9clair", "_private"})
            f.addVariable(project, key, {dev->id()});
        f.addVariable(project, "PROD_ONLY", {prod->id()});
        f.addVariable(project, "SHARED", {dev->id(), prod->id()}, true, "secret");
        f.addVariable(web2, "ELSEWHERE", {environment(*web2, "development")->id()});
        open();
    }
    static std::shared_ptr<EnvironmentGroup> environment(const Project& owner, const std::string& name) {
        return VariableScreensFixture::environment(owner, name);
    }

    // What the list shows: one line per row, the header's title or the variable's id and key.
    static QStringList shownRows(const VariablesListModel& model) {
        QStringList rows;
        for (int row = 0; row < model.rowCount(); ++row) {
            const auto variable = model.variableAt(row);
            rows << (variable ? QString::fromStdString(variable->id().uuidString() + " " + variable->key())
                              : QStringLiteral("# ") + model.index(row).data(VariablesListModel::SectionTitleRole).toString());
        }
        return rows;
    }
    QStringList freshRows() {
        VariableViewModel freshVariables{&f.keychain, f.background, &f.clipboardService};
        VariablesListViewModel fresh(f.context(), freshVariables, project, dev, std::make_unique<FakeSingleShotTimer>());
        VariablesListModel freshModel(fresh);
        f.background.runAll(); // a long list's first sort
        return shownRows(freshModel);
    }

    // More variables than the context's journal keeps between two looks, added to the shown list by
    // the other program in one save, keyed `prefix` + 0, 1, ...
    static constexpr std::size_t beyondTheJournal = 2 * ModelContext::touchedReach + 10;
    void addBeyondTheJournal(const std::string& prefix) {
        ModelContext& theirs = other.mainContext();
        theirs.refreshIfChangedExternally();
        auto theirProject = theirs.fetchWhereText<Project>(Project::Key::name, "web").front();
        for (std::size_t i = 0; i < beyondTheJournal; ++i) {
            auto variable =
                Variable::create(prefix + std::to_string(i), "v", false, std::nullopt, 0, {dev->id()}, theirProject->id());
            variable->setProject(theirProject);
            theirs.insert(variable);
        }
        theirs.save();
    }

    ModelContainer other{ModelConfiguration::file(f.storePath())};
    std::shared_ptr<Project> web2;
};

TEST_F(VariablesListFollowsOtherProgramsTest, EveryKindOfWriteLeavesTheRowsOfAListOpenedAfresh) {
    // Checks the model after every step of every change (a removal and an insertion in turn).
    QAbstractItemModelTester tester(page->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelContext& theirs = other.mainContext();
    theirs.refreshIfChangedExternally();
    const auto theirProject = [&](const std::string& name) {
        return theirs.fetchWhereText<Project>(Project::Key::name, name).front();
    };
    const auto theirVariable = [&](const std::string& key) {
        return theirs.fetchWhereText<Variable>(Variable::Key::key, key).front();
    };
    const auto devID = dev->id(), prodID = prod->id();
    const auto web2Dev = environment(*web2, "development")->id();
    struct Step {
        const char* what;
        std::function<void()> write;
        bool touchesShownList;
    };
    const std::vector<Step> steps{
        {"a new variable, filed in order",
         [&] {
             auto variable = Variable::create("API_KEY_3", "v", false, std::nullopt, 0, {devID}, theirProject("web")->id());
             variable->setProject(theirProject("web"));
             theirs.insert(variable);
         },
         true},
        {"a new variable starting a section of its own",
         [&] {
             auto variable = Variable::create("zulu", "v", false, std::nullopt, 0, {devID}, theirProject("web")->id());
             variable->setProject(theirProject("web"));
             theirs.insert(variable);
         },
         true},
        {"a new value in place", [&] { theirVariable("beta")->setValue("new value"); }, true},
        {"a rename that moves the row", [&] { theirVariable("ALPHA")->setKey("omega"); }, true},
        {"a deletion", [&] { theirs.remove(theirVariable("Gamma")); }, true},
        {"the last of a section deleted", [&] { theirs.remove(theirVariable("_private")); }, true},
        {"moved out to another environment", [&] { theirVariable("delta")->setEnvironments({prodID}); }, true},
        {"moved in from another environment",
         [&] {
             theirVariable("PROD_ONLY")->setEnvironments({devID, prodID});
         },
         true},
        {"moved to another project",
         [&] {
             auto variable = theirVariable("API_KEY_2");
             variable->setProject(theirProject("api"));
             variable->setProjectID(theirProject("api")->id());
             variable->setEnvironments({web2Dev});
         },
         true},
        {"a write in another project", [&] { theirVariable("ELSEWHERE")->setValue("changed"); }, false},
        {"several at once",
         [&] {
             theirVariable("\u00E9clair")->setKey("Eclair");
             theirVariable("API_KEY_10")->setValue("ten");
             auto variable = Variable::create("aardvark", "v", false, std::nullopt, 0, {devID}, theirProject("web")->id());
             variable->setProject(theirProject("web"));
             theirs.insert(variable);
         },
         true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.write();
        theirs.save();
        QSignalSpy resets(page->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(page->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(page->model(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy sections(&page->viewModel(), &VariablesListViewModel::sectionsChanged);
        const QStringList before = shownRows(*page->model());
        ASSERT_TRUE(f.context().refreshIfChangedExternally());
        EXPECT_EQ(shownRows(*page->model()), freshRows());
        EXPECT_EQ(resets.count(), 0) << "a few rows changed: the list is not reset";
        if (!step.touchesShownList) {
            EXPECT_EQ(sections.count(), 0);
            EXPECT_EQ(inserted.count() + removed.count(), 0);
            EXPECT_EQ(shownRows(*page->model()), before);
        }
    }
    EXPECT_EQ(page->model()
                  ->index(page->model()->rowOfVariable(f.find("beta")->id()).value())
                  .data(VariableRowDelegate::TextsRole)
                  .value<VariableRowTexts>()
                  .value,
              "new value")
        << "a value changed in place is drawn anew";
}

TEST_F(VariablesListFollowsOtherProgramsTest, ARowRenamedWithoutMovingIsDrawnAnew) {
    // The row keeps its place and its record, so the list model sees no row come or go: only a
    // redraw shows the new key.
    ModelContext& theirs = other.mainContext();
    theirs.refreshIfChangedExternally();
    theirs.fetchWhereText<Variable>(Variable::Key::key, "API_KEY_10").front()->setKey("API_KEY_11");
    theirs.save();
    QSignalSpy drawn(page->model(), &QAbstractItemModel::dataChanged);
    QSignalSpy resets(page->model(), &QAbstractItemModel::modelReset);

    ASSERT_TRUE(f.context().refreshIfChangedExternally());

    EXPECT_EQ(shownRows(*page->model()), freshRows());
    const int row = page->model()->rowOfVariable(f.find("API_KEY_11")->id()).value();
    const bool rowDrawn = std::any_of(drawn.begin(), drawn.end(), [&](const QList<QVariant>& signal) {
        return signal[0].toModelIndex().row() <= row && row <= signal[1].toModelIndex().row();
    });
    EXPECT_TRUE(rowDrawn);
    EXPECT_EQ(resets.count(), 0);
}

TEST_F(VariablesListFollowsOtherProgramsTest, AJournalThatNoLongerReachesBackReadsTheListAgain) {
    const QStringList before = shownRows(*page->model());
    QSignalSpy resets(page->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(page->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(page->model(), &QAbstractItemModel::rowsRemoved);
    QSignalSpy sections(&page->viewModel(), &VariablesListViewModel::sectionsChanged);
    addBeyondTheJournal("BULK_");
    ASSERT_TRUE(f.context().refreshIfChangedExternally());
    // The sort waits for a worker; until its result arrives the list shows what it showed.
    EXPECT_EQ(f.background.pending(), 1);
    EXPECT_EQ(shownRows(*page->model()), before);
    EXPECT_EQ(page->viewModel().environmentCount(), 9);
    EXPECT_EQ(sections.count() + resets.count() + inserted.count() + removed.count(), 0);

    f.background.runAll();
    EXPECT_EQ(shownRows(*page->model()), freshRows());
    EXPECT_EQ(page->viewModel().environmentCount(), static_cast<int>(beyondTheJournal + 9));
    EXPECT_EQ(sections.count(), 1);
    EXPECT_EQ(resets.count() + inserted.count() + removed.count(), 1) << "the sorted list arrives as one change";
}

TEST_F(VariablesListFollowsOtherProgramsTest, ALargeCommitOfEveryKindIsMergedIntoTheRowsOfAListOpenedAfresh) {
    addBeyondTheJournal("BULK_");
    ASSERT_TRUE(f.context().refreshIfChangedExternally());
    f.background.runAll();
    ASSERT_EQ(shownRows(*page->model()), freshRows());

    // One save of the other program with adds, deletions, renames that move rows (to a section of
    // their own, to another section, within one), moves out of the list and in, and new values in place.
    ModelContext& theirs = other.mainContext();
    theirs.refreshIfChangedExternally();
    auto theirProject = theirs.fetchWhereText<Project>(Project::Key::name, "web").front();
    const auto theirVariable = [&](const std::string& key) {
        return theirs.fetchWhereText<Variable>(Variable::Key::key, key).front();
    };
    const auto devID = dev->id(), prodID = prod->id();
    for (std::size_t i = 0; i < beyondTheJournal; ++i) {
        const std::string key = "BULK_" + std::to_string(i);
        switch (i % 8) {
        case 0: theirs.remove(theirVariable(key)); break;
        case 1: theirVariable(key)->setKey("zz_" + std::to_string(i)); break;
        case 2: theirVariable(key)->setKey("API_" + std::to_string(i)); break;
        case 3: theirVariable(key)->setKey("BULK_" + std::to_string(i) + "_renamed"); break;
        case 4: theirVariable(key)->setEnvironments({prodID}); break;
        case 5: theirVariable(key)->setValue("changed"); break;
        default: break;
        }
    }
    for (std::size_t i = 0; i < ModelContext::touchedReach; ++i) {
        auto variable = Variable::create((i % 2 != 0 ? "\u00C9T\u00C9_" : "NEW_") + std::to_string(i), "v", false, std::nullopt,
                                         0, {devID}, theirProject->id());
        variable->setProject(theirProject);
        theirs.insert(variable);
    }
    theirVariable("PROD_ONLY")->setEnvironments({devID, prodID});
    theirs.remove(theirVariable("ALPHA"));
    theirVariable("beta")->setKey("BETA");
    theirs.save();

    const int rowsBefore = page->model()->rowCount();
    QSignalSpy resets(page->model(), &QAbstractItemModel::modelReset);
    QSignalSpy inserted(page->model(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(page->model(), &QAbstractItemModel::rowsRemoved);
    ASSERT_TRUE(f.context().refreshIfChangedExternally());
    ASSERT_EQ(f.background.pending(), 1) << "the rows are filed on a worker";
    // Until the merged list arrives the rows keep their places (their texts are the records' own).
    EXPECT_EQ(page->model()->rowCount(), rowsBefore);
    EXPECT_EQ(resets.count() + inserted.count() + removed.count(), 0);
    f.background.runAll();
    EXPECT_EQ(shownRows(*page->model()), freshRows());
    EXPECT_EQ(resets.count() + inserted.count() + removed.count(), 1) << "the merged list arrives as one change";

    // The list keeps following small writes from the merged rows on.
    theirVariable("zz_1")->setKey("AAA");
    theirs.remove(theirVariable("NEW_0"));
    theirs.save();
    ASSERT_TRUE(f.context().refreshIfChangedExternally());
    EXPECT_EQ(f.background.pending(), 0);
    EXPECT_EQ(shownRows(*page->model()), freshRows());
}

TEST_F(VariablesListFollowsOtherProgramsTest, WritesThatLandWhileTheSortRunsAreNotLost) {
    ModelContext& theirs = other.mainContext();
    const auto theirVariable = [&](const std::string& key) {
        return theirs.fetchWhereText<Variable>(Variable::Key::key, key).front();
    };
    const auto devID = dev->id();
    struct Case {
        const char* what;
        std::string batch; // the keys' prefix of the write the sort follows
        std::function<void()> write;
        bool readsAgain; // the journal no longer reaches back to the worker's copy either
    };
    const std::vector<Case> cases{
        {"a few writes, two of them to variables only the worker's copy holds", "BULK_A",
         [&] {
             theirs.remove(theirVariable("beta"));
             theirVariable("ALPHA")->setKey("omega");
             theirVariable("BULK_A7")->setKey("AARDVARK");
             theirs.remove(theirVariable("BULK_A8"));
             auto theirProject = theirs.fetchWhereText<Project>(Project::Key::name, "web").front();
             auto late = Variable::create("LATE", "v", false, std::nullopt, 0, {devID}, theirProject->id());
             late->setProject(theirProject);
             theirs.insert(late);
         },
         false},
        {"another write beyond the journal", "BULK_B", [&] { addBeyondTheJournal("MORE_"); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        addBeyondTheJournal(c.batch);
        ASSERT_TRUE(f.context().refreshIfChangedExternally());
        ASSERT_EQ(f.background.pending(), 1);
        // Rows keep their places until a sorted list is taken in (their texts are the records' own).
        QSignalSpy resets(page->model(), &QAbstractItemModel::modelReset);
        QSignalSpy inserted(page->model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(page->model(), &QAbstractItemModel::rowsRemoved);
        const auto rowsMoved = [&] { return resets.count() + inserted.count() + removed.count(); };
        ASSERT_TRUE(f.background.runWorkOf(0)); // the worker sorted; its result has not arrived yet

        theirs.refreshIfChangedExternally();
        c.write();
        theirs.save();
        ASSERT_TRUE(f.context().refreshIfChangedExternally());
        EXPECT_EQ(rowsMoved(), 0);
        EXPECT_EQ(f.background.pending(), 1);

        ASSERT_TRUE(f.background.runNext());
        if (c.readsAgain) {
            EXPECT_EQ(f.background.pending(), 1) << "the stale result is dropped and the list read again";
            EXPECT_EQ(rowsMoved(), 0);
            ASSERT_TRUE(f.background.runNext());
        }
        EXPECT_EQ(shownRows(*page->model()), freshRows());
        f.background.runAll(); // the replaced list freed on a worker
        EXPECT_EQ(shownRows(*page->model()), freshRows());
    }
}

TEST_F(VariablesListFollowsOtherProgramsTest, ALongListOpensAtOnceAndShowsItsRowsWhenTheWorkerSortedThem) {
    addBeyondTheJournal("BULK_");
    ASSERT_TRUE(f.context().refreshIfChangedExternally());
    f.background.runAll();
    ASSERT_GT(beyondTheJournal + 9, VariablesListViewModel::sortedAtOnce);
    const QStringList expected = freshRows();

    open();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(f.background.pending(), 1) << "the sort waits for a worker";
    EXPECT_TRUE(page->viewModel().isOpening());
    EXPECT_EQ(page->model()->rowCount(), 0);
    EXPECT_FALSE(page->viewModel().showsEmptyState()) << "not known to be empty yet";
    EXPECT_FALSE(page->viewModel().showsNoResults());
    EXPECT_FALSE(page->findChild<QWidget*>("emptyVariablesView")->isVisibleTo(page));

    // A write that lands meanwhile is folded in.
    ModelContext& theirs = other.mainContext();
    theirs.refreshIfChangedExternally();
    theirs.remove(theirs.fetchWhereText<Variable>(Variable::Key::key, "BULK_5").front());
    theirs.save();
    ASSERT_TRUE(f.context().refreshIfChangedExternally());
    EXPECT_EQ(page->model()->rowCount(), 0);

    f.background.runAll();
    EXPECT_FALSE(page->viewModel().isOpening());
    EXPECT_EQ(page->viewModel().environmentCount(), static_cast<int>(beyondTheJournal + 9 - 1));
    EXPECT_EQ(shownRows(*page->model()), freshRows());
    EXPECT_EQ(shownRows(*page->model()).size(), expected.size() - 1);
}

TEST_F(VariablesListFollowsOtherProgramsTest, AListClosedWhileItsSortRunsIsNotCalledBack) {
    addBeyondTheJournal("BULK_");
    ASSERT_TRUE(f.context().refreshIfChangedExternally());
    ASSERT_EQ(f.background.pending(), 1);
    ASSERT_TRUE(f.background.runWorkOf(0));
    QPointer<VariablesListViewModel> closed(&page->viewModel());
    stack.setRootPage(new Page(f.services()));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(closed.isNull()) << "the list is gone before its sorted rows arrive";
    f.background.runAll(); // the result finds nobody to call
    EXPECT_EQ(f.background.pending(), 0);
}

} // namespace
} // namespace tolvo::app
