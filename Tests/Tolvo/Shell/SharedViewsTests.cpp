#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "Tolvo/UI/EmptyStateView.hpp"
#include "Tolvo/Shell/ShellText.hpp"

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

TEST(ProjectCountsTest, UsesTheSingularOnlyForOne) {
    EXPECT_EQ(shellText::projectCounts(1, 0), QString::fromUtf8("1 environment \u00B7 0 variables"));
    EXPECT_EQ(shellText::projectCounts(0, 1), QString::fromUtf8("0 environments \u00B7 1 variable"));
    EXPECT_EQ(shellText::projectCounts(3, 1), QString::fromUtf8("3 environments \u00B7 1 variable"));
    EXPECT_EQ(shellText::projectCounts(2, 12), QString::fromUtf8("2 environments \u00B7 12 variables"));
}

} // namespace
} // namespace tolvo::app
