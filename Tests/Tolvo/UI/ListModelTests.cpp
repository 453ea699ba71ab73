#include <functional>
#include <memory>

#include <QListView>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include "QtPrinting.hpp"
#include "Tolvo/UI/ListViewStateKeeper.hpp"
#include "Tolvo/UI/RebuildingListModel.hpp"
#include "Tolvo/UI/SearchFilterModel.hpp"

namespace tolvo::app {
namespace {

struct Item {
    QString id;
    QString name;
};

// A stand-in for the model context: holds records and tells its listeners after each change.
class FakeStore {
public:
    std::vector<Item> items;

    void save() {
        for (const auto& [id, listener] : listeners_) listener();
    }

    RebuildingListModel::ChangeSubscription subscription() {
        return [this](std::function<void()> onChange) {
            const int id = nextId_++;
            listeners_.emplace_back(id, std::move(onChange));
            return [this, id] { std::erase_if(listeners_, [id](const auto& entry) { return entry.first == id; }); };
        };
    }

    int listenerCount() const { return static_cast<int>(listeners_.size()); }

private:
    std::vector<std::pair<int, std::function<void()>>> listeners_;
    int nextId_ = 0;
};

std::unique_ptr<KeyedListModel<Item>> makeModel(FakeStore& store) {
    return std::make_unique<KeyedListModel<Item>>(
        [&store] { return store.items; }, [](const Item& item) { return item.id; },
        [](const Item& item, int role) { return role == Qt::DisplayRole ? QVariant(item.name) : QVariant(); });
}

std::vector<Item> numberedItems(int count) {
    std::vector<Item> items;
    for (int i = 0; i < count; ++i) items.push_back({QStringLiteral("K%1").arg(i), QStringLiteral("item %1").arg(i)});
    return items;
}

TEST(RebuildingListModelTest, RebuildsFromItsChangeSourceAndUnsubscribesWhenGone) {
    FakeStore store;
    store.items = {{"A", "alpha"}};
    auto model = makeModel(store);
    model->rebuildOnChange(store.subscription());
    EXPECT_EQ(store.listenerCount(), 1);
    EXPECT_EQ(model->rowCount(), 1);

    store.items.push_back({"B", "beta"});
    EXPECT_EQ(model->rowCount(), 1) << "nothing changes until the store says so";
    store.save();
    ASSERT_EQ(model->rowCount(), 2);
    EXPECT_EQ(model->index(1).data().toString(), "beta");
    EXPECT_EQ(model->index(1).data(RebuildingListModel::RowKeyRole).toString(), "B");
    EXPECT_EQ(model->rowOfKey("B"), 1);
    EXPECT_EQ(model->rowOfKey("Z"), std::nullopt);

    model->rebuildOnChange(store.subscription());
    EXPECT_EQ(store.listenerCount(), 1) << "a new source replaces the old subscription";
    model.reset();
    EXPECT_EQ(store.listenerCount(), 0);
    store.save(); // must not reach the deleted model
}

TEST(RebuildingListModelTest, RebuildsOnAQtSignal) {
    FakeStore store;
    store.items = numberedItems(2);
    auto model = makeModel(store);
    QObject source;
    model->rebuildOn(&source, &QObject::objectNameChanged);
    store.items = numberedItems(5);
    source.setObjectName("changed");
    EXPECT_EQ(model->rowCount(), 5);
}

class KeptListViewTest : public ::testing::Test {
protected:
    KeptListViewTest() {
        store.items = numberedItems(100);
        model = makeModel(store);
        model->rebuildOnChange(store.subscription());
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.setSelectionMode(QAbstractItemView::ExtendedSelection);
        view.setModel(model.get());
        new ListViewStateKeeper(&view);
        view.resize(200, 150);
        view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }

    QString keyAtTop() const { return view.indexAt(QPoint(1, 1)).data(RebuildingListModel::RowKeyRole).toString(); }
    QStringList selectedKeys() const {
        QStringList keys;
        for (const QModelIndex& index : view.selectionModel()->selectedRows())
            keys.append(index.data(RebuildingListModel::RowKeyRole).toString());
        keys.sort();
        return keys;
    }

    FakeStore store;
    std::unique_ptr<KeyedListModel<Item>> model;
    QListView view;
};

TEST_F(KeptListViewTest, SelectionAndScrollPositionSurviveARebuildThatInsertsRowsAbove) {
    view.scrollTo(model->index(50), QAbstractItemView::PositionAtTop);
    view.selectionModel()->select(model->index(51), QItemSelectionModel::ClearAndSelect);
    view.selectionModel()->select(model->index(53), QItemSelectionModel::Select);
    view.selectionModel()->setCurrentIndex(model->index(53), QItemSelectionModel::NoUpdate);
    ASSERT_EQ(keyAtTop(), "K50");

    store.items.insert(store.items.begin(), {{"N1", "new 1"}, {"N2", "new 2"}, {"N3", "new 3"}});
    std::erase_if(store.items, [](const Item& item) { return item.id == "K53"; });
    store.save();

    EXPECT_EQ(model->rowCount(), 102);
    EXPECT_EQ(keyAtTop(), "K50") << "the row that was at the top stays there";
    EXPECT_EQ(selectedKeys(), QStringList({"K51"})) << "rows keep their selection; a gone row drops out";
    EXPECT_EQ(view.currentIndex(), QModelIndex()) << "a gone current row is not replaced by another";
}

TEST_F(KeptListViewTest, AListAtTheTopStaysAtTheTopSoNewRowsShow) {
    ASSERT_EQ(keyAtTop(), "K0");
    store.items.insert(store.items.begin(), Item{"NEW", "newest"});
    store.save();
    EXPECT_EQ(keyAtTop(), "NEW");
}

TEST_F(KeptListViewTest, KeepsStateThroughASearchProxy) {
    SearchFilterModel search;
    search.setSourceModel(model.get());
    QListView filtered;
    filtered.setModel(&search);
    new ListViewStateKeeper(&filtered);
    filtered.resize(200, 150);
    filtered.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&filtered));

    search.setSearchText("ITEM 4");
    ASSERT_EQ(search.rowCount(), 11) << "item 4 and item 40..49, ignoring case";
    filtered.selectionModel()->select(search.index(3, 0), QItemSelectionModel::ClearAndSelect);
    const QString selected = search.index(3, 0).data(RebuildingListModel::RowKeyRole).toString();

    store.items.insert(store.items.begin(), Item{"X", "item 4 again"});
    store.save();
    ASSERT_EQ(search.rowCount(), 12);
    const QModelIndexList rows = filtered.selectionModel()->selectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows.first().data(RebuildingListModel::RowKeyRole).toString(), selected);

    search.setSearchText("");
    EXPECT_EQ(search.rowCount(), 101);
}

TEST(SearchFilterModelTest, SearchesTheChosenRolesAndKeepsTheOrder) {
    FakeStore store;
    store.items = {{"id-web", "Web"}, {"id-api", "API"}, {"id-website", "Website"}};
    auto model = makeModel(store);
    SearchFilterModel search;
    search.setSourceModel(model.get());

    search.setSearchText("web");
    ASSERT_EQ(search.rowCount(), 2);
    EXPECT_EQ(search.index(0, 0).data().toString(), "Web");
    EXPECT_EQ(search.index(1, 0).data().toString(), "Website");

    search.setSearchText("id-api");
    EXPECT_EQ(search.rowCount(), 0) << "only the display text is searched unless told otherwise";
    search.setSearchRoles({Qt::DisplayRole, RebuildingListModel::RowKeyRole});
    EXPECT_EQ(search.rowCount(), 1);
}

// Names typed here and names written by other programs may spell the same accented letter composed or
// decomposed; the search matches them either way, ignores letter case, and still tells accents apart.
TEST(SearchFilterModelTest, CanonicallyEqualSpellingsMatchAndAccentsCount) {
    const QString composed = QString::fromUtf8("Caf\u00E9 Front");
    const QString decomposed = QString::fromUtf8("Cafe\u0301 Back");
    FakeStore store;
    store.items = {{"a", composed}, {"b", decomposed}, {"c", "Cafe Plain"}};
    auto model = makeModel(store);
    SearchFilterModel search;
    search.setSourceModel(model.get());

    const struct {
        QString text;
        int rows;
    } cases[] = {
        {QString::fromUtf8("caf\u00E9"), 2},
        {QString::fromUtf8("CAFE\u0301"), 2},
        {QString::fromUtf8("\u00E9 b"), 1},
        {"cafe", 1},
    };
    for (const auto& c : cases) {
        search.setSearchText(c.text);
        EXPECT_EQ(search.rowCount(), c.rows) << c.text.toStdString();
    }
}

} // namespace
} // namespace tolvo::app
