#include <QLineEdit>
#include <QListView>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

#include "QtPrinting.hpp"
#include "Tolvo/UI/RecordList.hpp"

namespace tolvo::app {
namespace {

// A search field over its list, shown, the way every list page lays them out.
struct SearchOverList {
    QWidget page;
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
        QTest::keyClick(f.list, Qt::Key_Up);
        EXPECT_TRUE(f.search->hasFocus()) << "Up on the first row goes back to the field";
    }
}

TEST(RecordListTest, TheFieldKeepsDownWhenThereIsNoRowAndTheListKeepsItsCurrentRow) {
    SearchOverList f;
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

} // namespace
} // namespace tolvo::app
