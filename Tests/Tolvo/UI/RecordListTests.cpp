/*
 * Tests the record-list helpers by sending simulated keys to real, shown Qt widgets.
 * leadSearchIntoList moves focus between a search field and its list, and styleRecordList makes
 * paging keys skip rows that cannot be chosen. The field from makeSearchField handles Escape and
 * Ctrl+F, and removeKeepingNeighbour picks the row that becomes current after a deletion. Each
 * fixture shows its widgets and waits for them to be exposed before any key is sent, and
 * table-driven tests build a fresh fixture per case so no state carries over.
 */
#include <set>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "QtPrinting.hpp"
#include "Tolvo/UI/ListViewStateKeeper.hpp"
#include "Tolvo/UI/RebuildingListModel.hpp"
#include "Tolvo/UI/RecordList.hpp"

namespace tolvo::app {
namespace {

// A search field over its list, shown, the way every list page lays them out.
struct SearchOverList {
    QWidget page;
    // Members initialise in declaration order, so `page` exists before the field and list are
    // parented to it; the page then owns and deletes both.
    QLineEdit* search = makeSearchField("search", "Filter", "Filter", &page);
    QListView* list = new QListView(&page);
    QStringListModel model{QStringList{"web", "api", "docs"}};

    SearchOverList() {
        list->setModel(&model);
        auto* layout = new QVBoxLayout(&page);
        layout->addWidget(search);
        layout->addWidget(list);
        leadSearchIntoList(search, list);
        page.resize(240, 300);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
        search->setFocus();
    }
};

TEST(RecordListTest, DownInTheSearchFieldEntersTheListAndUpOnItsFirstRowComesBack) {
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_PageDown}) {
        SearchOverList f;
        QTest::keyClick(f.search, key);
        EXPECT_TRUE(f.list->hasFocus()) << key;
        EXPECT_EQ(f.list->currentIndex().row(), 0) << "the first row when none was current";

        QTest::keyClick(f.list, Qt::Key_Down);
        EXPECT_EQ(f.list->currentIndex().row(), 1) << "the list's own keys still move within it";
        QTest::keyClick(f.list, Qt::Key_Up);
        EXPECT_TRUE(f.list->hasFocus());
        // The first Up moves from row 1 to row 0 inside the list; only the second, pressed on row
        // 0, returns focus to the field.
        QTest::keyClick(f.list, Qt::Key_Up);
        EXPECT_TRUE(f.search->hasFocus()) << "Up on the first row goes back to the field";
    }
}

TEST(RecordListTest, TheFieldKeepsDownWhenThereIsNoRowAndTheListKeepsItsCurrentRow) {
    SearchOverList f;
    // Row 2 is made current first, to show that entering the list keeps it rather than resetting
    // to row 0.
    f.list->setCurrentIndex(f.model.index(2));
    QTest::keyClick(f.search, Qt::Key_Down);
    EXPECT_EQ(f.list->currentIndex().row(), 2);

    f.search->setFocus();
    f.model.setStringList({});
    QTest::keyClick(f.search, Qt::Key_Down);
    EXPECT_TRUE(f.search->hasFocus()) << "nothing to enter: the focus stays in the field";

    f.model.setStringList({"web"});
    QTest::keyClick(f.search, Qt::Key_Down, Qt::ShiftModifier);
    EXPECT_TRUE(f.search->hasFocus()) << "Shift+Down selects text in the field, as always";
}

// Rows "0".."n-1" of 20 pixels; every row whose number is in `headers` can be neither chosen nor
// focused, as the variables list's section headers.
struct SectionedList {
    QStandardItemModel model;
    QListView list;

    SectionedList(int rows, const std::set<int>& headers, QListView::LayoutMode layout = QListView::SinglePass) {
        for (int row = 0; row < rows; ++row) {
            auto* item = new QStandardItem(QString::number(row));
            item->setSizeHint(QSize(100, 20));
            item->setData(QString::number(row), RebuildingListModel::RowKeyRole);
            // Header rows get no flags, so they are neither selectable nor enabled, and these are
            // the rows the paging keys must skip.
            if (headers.count(row) > 0) item->setFlags(Qt::NoItemFlags);
            model.appendRow(item);
        }
        list.setModel(&model);
        list.setLayoutMode(layout);
        // Batch size matters only in Batched mode, where rows are laid out 50 at a time and far
        // rows may not be placed yet.
        list.setBatchSize(50);
        styleRecordList(&list);
        // Uniform sizes are switched off after styling, so each row's own 20-pixel size hint
        // decides its height.
        list.setUniformItemSizes(false);
        // The frame is added on both sides so the viewport is exactly 200 pixels high, ten rows of
        // 20.
        list.resize(200, 200 + 2 * list.frameWidth());
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    // Returns the current row after the key, or -1 when no index is current.
    int press(Qt::Key key) {
        QTest::keyClick(&list, key);
        return list.currentIndex().row();
    }
};

TEST(RecordListTest, PagingKeysMoveToRowsThatCanBeChosenAndPassOverHeaders) {
    // Headers at 0, 10, 20, ... as in a list of sections; the viewport shows ten rows.
    std::set<int> headers;
    for (int row = 0; row < 100; row += 10) headers.insert(row);
    struct Case {
        int from;
        Qt::Key key;
        int expected;
    };
    // With ten rows to a page, PageDown from 57 lands on 67 and PageUp on 47. PageDown from 95
    // stops at the last row, 99. Home, or PageUp near the top, stops at 1 because row 0 is a
    // header.
    const Case cases[] = {
        {57, Qt::Key_Home, 1},      {2, Qt::Key_Home, 1},       {57, Qt::Key_End, 99},    {99, Qt::Key_End, 99},
        {57, Qt::Key_PageDown, 67}, {57, Qt::Key_PageUp, 47},   {55, Qt::Key_PageUp, 45}, {59, Qt::Key_PageDown, 69},
        {51, Qt::Key_PageUp, 41},   {95, Qt::Key_PageDown, 99}, {5, Qt::Key_PageUp, 1},   {99, Qt::Key_PageDown, 99},
        {1, Qt::Key_PageUp, 1},
    };
    for (const Case& c : cases) {
        SectionedList f(100, headers);
        f.list.setCurrentIndex(f.model.index(c.from, 0));
        EXPECT_EQ(f.press(c.key), c.expected) << "from " << c.from << " key " << QKeySequence(c.key).toString().toStdString();
        EXPECT_TRUE(f.list.selectionModel()->isSelected(f.list.currentIndex())) << "the current row is chosen too";
        EXPECT_TRUE(f.list.viewport()->rect().intersects(f.list.visualRect(f.list.currentIndex()))) << "and scrolled into view";
    }

    // Every row a header: the keys find nothing and move nothing.
    SectionedList none(5, {0, 1, 2, 3, 4});
    // -1 means no index is current: with no selectable row, the keys leave the list without one.
    for (const Qt::Key key : {Qt::Key_Home, Qt::Key_End, Qt::Key_PageDown, Qt::Key_PageUp}) EXPECT_EQ(none.press(key), -1);
}

TEST(RecordListTest, HomeShowsTheHeaderAboveTheFirstRowAndEndReachesRowsABatchedLayoutHasNotPlaced) {
    // 2000 rows in Batched mode with headers at 0 and 1000. End must find row 1999 even before the
    // layout has placed it, and Home must land on 1 yet scroll to the top so header row 0 shows.
    SectionedList f(2000, {0, 1000}, QListView::Batched);
    EXPECT_EQ(f.press(Qt::Key_End), 1999);
    EXPECT_TRUE(f.list.viewport()->rect().contains(f.list.visualRect(f.model.index(1999, 0))));
    EXPECT_EQ(f.press(Qt::Key_Home), 1);
    EXPECT_EQ(f.list.visualRect(f.model.index(0, 0)).top(), 0) << "the first header shows above the first row";
}

// A page with a search field over a list, and an editor's Cancel (Escape) of its own, shown.
struct SearchPage {
    QWidget page;
    QLineEdit* search = makeSearchField("pageSearch", "Filter", "Filter", &page);
    QListView* list = new QListView(&page);
    QStringListModel model{QStringList{"web", "api", "docs"}};
    QAction* cancel = new QAction(&page);

    SearchPage() {
        list->setModel(&model);
        auto* layout = new QVBoxLayout(&page);
        layout->addWidget(search);
        layout->addWidget(list);
        cancel->setShortcut(QKeySequence::Cancel);
        // WidgetWithChildrenShortcut lets an Escape pressed in the field reach this page action,
        // but only when the field does not take the key itself.
        cancel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        page.addAction(cancel);
        page.resize(240, 300);
        page.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&page));
        // Shortcuts fire only in the active window, so the page is made active before any Escape
        // is sent.
        QApplication::setActiveWindow(&page);
    }
};

TEST(RecordListTest, EscapeClearsTheSearchFieldAndOnAnEmptyFieldDoesWhatItDidBefore) {
    SearchPage f;
    QSignalSpy cancelled(f.cancel, &QAction::triggered);
    f.search->setFocus();
    QTest::keyClicks(f.search, "api");
    QTest::keyClick(f.search, Qt::Key_Escape);
    EXPECT_EQ(f.search->text(), QString());
    EXPECT_TRUE(f.search->hasFocus());
    EXPECT_EQ(cancelled.count(), 0) << "the first Escape only clears the field";
    QTest::keyClick(f.search, Qt::Key_Escape);
    EXPECT_EQ(cancelled.count(), 1) << "on an empty field Escape is the page's again";

    // Escape with a modifier is not the field's.
    QTest::keyClicks(f.search, "web");
    // With Shift held the field leaves Escape alone, so its text stays.
    QTest::keyClick(f.search, Qt::Key_Escape, Qt::ShiftModifier);
    EXPECT_EQ(f.search->text(), "web");
}

TEST(RecordListTest, FindPutsTheFocusInTheSearchFieldOfThePageThatShows) {
    QStackedWidget window;
    auto* first = new QWidget;
    auto* second = new QWidget;
    auto* firstSearch = makeSearchField("firstSearch", "Filter", "Filter", first);
    auto* secondSearch = makeSearchField("secondSearch", "Filter", "Filter", second);
    auto* secondList = new QListView(second);
    auto* layout = new QVBoxLayout(second);
    layout->addWidget(secondSearch);
    layout->addWidget(secondList);
    window.addWidget(first);
    window.addWidget(second);
    window.setCurrentWidget(second);
    window.resize(240, 300);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    // The find action is named after the field's object name plus FindAction and lives on the
    // field's page.
    ASSERT_NE(second->findChild<QAction*>("secondSearchFindAction"), nullptr);

    secondSearch->setText("kept");
    // Focus starts in the list, so Ctrl+F must move it into the field and select the text already
    // there.
    secondList->setFocus();
    QTest::keyClick(secondList, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(secondSearch->hasFocus()) << "the page below is hidden: its shortcut does not compete";
    EXPECT_EQ(secondSearch->selectedText(), "kept") << "typing replaces the search";
    EXPECT_FALSE(firstSearch->hasFocus());
}

// Rows from a list of keys, rebuilt when the test removes one, as the store's lists are after a save.
struct RemovableRows {
    // `keys` is declared before `model`, so the vector is constructed before the model whose
    // lambdas read it through `this`.
    std::vector<QString> keys{"a", "b", "c", "d"};
    // The model is given a function listing the keys, one mapping a key to its row key, and one
    // giving the display text for a key and role.
    KeyedListModel<QString> model{
        [this] { return keys; }, [](const QString& key) { return key; },
        [](const QString& key, int role) { return role == Qt::DisplayRole ? QVariant(key) : QVariant(); }};
    QListView list;

    RemovableRows() {
        list.setModel(&model);
        styleRecordList(&list);
        list.resize(200, 200);
        list.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&list));
    }
    QString current() const { return list.currentIndex().data().toString(); }
    void makeCurrent(const QString& key) { list.setCurrentIndex(model.index(*model.rowOfKey(key))); }
    // Deletes `key` as a page would, `works` telling whether the deletion went through.
    void remove(const QString& key, bool works = true) {
        // The lambda edits `keys` and rebuilds the model only when `works` is true, and it returns
        // whether the deletion happened, which removeKeepingNeighbour uses to decide what to do.
        removeKeepingNeighbour(&list, key, [&] {
            if (!works) return false;
            std::erase(keys, key);
            model.rebuild();
            return true;
        });
    }
};

TEST(RecordListTest, AfterADeletionTheNextRowOrAtTheEndThePreviousOneIsCurrent) {
    struct Case {
        const char* current; // nullptr: none
        const char* removed;
        bool works;
        const char* expected; // nullptr: none
    };
    // For example, with d current and removed there is no next row, so c, the row before, becomes
    // current; with none current and a removed, b takes its place.
    const Case cases[] = {
        {"b", "b", true, "c"},     // the next row takes its place
        {"d", "d", true, "c"},     // the last row: the one before
        {nullptr, "a", true, "b"}, // a deletion from the row menu with no row current
        {"a", "c", true, "a"},     // another row was current: it stays so
        {"b", "b", false, "b"},    // the deletion failed: nothing moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        RemovableRows f;
        if (c.current != nullptr) f.makeCurrent(QString::fromLatin1(c.current));
        // Focus is cleared so the no-current case can show that a successful deletion puts focus
        // back in the list.
        f.list.clearFocus();
        f.remove(QString::fromLatin1(c.removed), c.works);
        EXPECT_EQ(f.current(), QString::fromLatin1(c.expected));
        if (c.works && c.current == nullptr) {
            EXPECT_TRUE(f.list.hasFocus());
        }
        if (c.works) {
            // The selection must match the current row, so the new row is chosen and not only
            // focused.
            EXPECT_EQ(f.list.selectionModel()->selectedIndexes().value(0).data().toString(), f.current());
        }
    }

    RemovableRows only;
    only.keys = {"a"};
    only.model.rebuild();
    only.makeCurrent("a");
    only.remove("a");
    EXPECT_FALSE(only.list.currentIndex().isValid()) << "no row is left to take its place";
}

} // namespace
} // namespace tolvo::app
