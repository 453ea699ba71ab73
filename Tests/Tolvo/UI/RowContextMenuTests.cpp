#include <QAction>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QStringListModel>
#include <QTest>
#include <gtest/gtest.h>

#include "QtPrinting.hpp"
#include "Tolvo/UI/RowContextMenu.hpp"

namespace tolvo::app {
namespace {

TEST(RowContextMenuTest, OpensAMenuForTheRowUnderThePointerAndNothingOverEmptySpace) {
    QStringListModel model({"web", "api"});
    QListView view;
    view.setModel(&model);
    view.resize(200, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QString deleted;
    attachRowContextMenu(&view, [&deleted](QMenu& menu, const QModelIndex& row) {
        menu.addAction("Edit");
        menu.addSeparator();
        QObject::connect(menu.addAction("Delete"), &QAction::triggered, [&deleted, row] { deleted = row.data().toString(); });
    });

    const QPoint overApi = view.visualRect(model.index(1)).center();
    emit view.customContextMenuRequested(overApi);
    auto* menu = view.findChild<QMenu*>("rowContextMenu");
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isVisible());
    QStringList texts;
    for (QAction* action : menu->actions()) texts.append(action->isSeparator() ? "-" : action->text());
    EXPECT_EQ(texts, QStringList({"Edit", "-", "Delete"}));
    menu->actions().last()->trigger();
    EXPECT_EQ(deleted, "api");
    menu->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(view.findChild<QMenu*>("rowContextMenu"), nullptr);

    emit view.customContextMenuRequested(QPoint(100, 290));
    EXPECT_EQ(view.findChild<QMenu*>("rowContextMenu"), nullptr) << "no menu below the last row";
}

TEST(RowContextMenuTest, TheMenuKeyAndShiftF10OpenTheMenuOfTheCurrentRow) {
    QStringListModel model({"web", "api"});
    QListView view;
    view.setModel(&model);
    view.resize(200, 300);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QStringList rows;
    attachRowContextMenu(&view, [&rows](QMenu& menu, const QModelIndex& row) {
        rows.append(row.data().toString());
        menu.addAction("Edit");
    });

    view.setCurrentIndex(model.index(1));
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_Menu, Qt::KeyboardModifiers()}, std::pair{Qt::Key_F10, Qt::KeyboardModifiers(Qt::ShiftModifier)}}) {
        QTest::keyClick(&view, key, modifiers);
        auto* menu = view.findChild<QMenu*>("rowContextMenu");
        ASSERT_NE(menu, nullptr);
        EXPECT_TRUE(menu->isVisible());
        EXPECT_EQ(menu->activeAction(), menu->actions().value(0)) << "the keyboard lands on the first item";
        menu->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_EQ(rows, QStringList({"api", "api"}));

    view.setCurrentIndex(QModelIndex());
    QTest::keyClick(&view, Qt::Key_Menu);
    EXPECT_EQ(view.findChild<QMenu*>("rowContextMenu"), nullptr) << "no current row, no menu";
}

TEST(RowContextMenuTest, ReturnAndEnterOpenARowDeleteAndBackspaceDeleteItOtherKeysDoNothing) {
    const struct {
        int key;
        RowKeyAction expected;
    } cases[] = {
        {Qt::Key_Return, RowKeyAction::open},      {Qt::Key_Enter, RowKeyAction::open}, {Qt::Key_Delete, RowKeyAction::remove},
        {Qt::Key_Backspace, RowKeyAction::remove}, {Qt::Key_Space, RowKeyAction::none}, {Qt::Key_Escape, RowKeyAction::none},
    };
    for (const auto& test : cases) {
        const QKeyEvent press(QEvent::KeyPress, test.key, Qt::NoModifier);
        EXPECT_EQ(rowKeyAction(press), test.expected) << "key " << test.key;
    }
}

} // namespace
} // namespace tolvo::app
