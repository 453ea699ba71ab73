#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "QtPrinting.hpp"
#include "Tolvo/UI/EmptyStateView.hpp"

namespace tolvo::app {
namespace {

TEST(EmptyStateViewTest, ShowsItsTextsAndRunsTheActionOncePerPress) {
    EmptyStateView view("tray", "No Variables", "Add your first variable", "Add Variable");
    EXPECT_EQ(view.findChild<QLabel*>("emptyStateTitle")->text(), "No Variables");
    EXPECT_EQ(view.findChild<QLabel*>("emptyStateDescription")->text(), "Add your first variable");
    EXPECT_FALSE(view.findChild<QLabel*>("emptyStateIcon")->pixmap().isNull());
    auto* button = view.findChild<QPushButton*>("emptyStateAction");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Add Variable");
    QSignalSpy actions(&view, &EmptyStateView::actionTriggered);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(actions.count(), 1);
}

} // namespace
} // namespace tolvo::app
