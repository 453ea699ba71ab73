#include <memory>

#include <QImage>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "QtPrinting.hpp"
#include "TestDoubles/FakeSingleShotTimer.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "Tolvo/UI/Badge.hpp"
#include "Tolvo/UI/EnvironmentBadge.hpp"
#include "Tolvo/UI/InteractiveSectionIndexView.hpp"

namespace tolvo::app {
namespace {

using testing::FakeSingleShotTimer;

class SectionIndexTest : public ::testing::Test {
protected:
    SectionIndexTest() {
        auto timer = std::make_unique<FakeSingleShotTimer>();
        clearTimer = timer.get();
        strip = std::make_unique<InteractiveSectionIndexView>(QStringList{"9", "A", "Z", "_"}, nullptr, std::move(timer));
        strip->resize(strip->sizeHint());
    }
    FakeSingleShotTimer* clearTimer = nullptr;
    std::unique_ptr<InteractiveSectionIndexView> strip;
};

TEST_F(SectionIndexTest, ATapReportsAtOnceAndTheHighlightGoesAfterThreeTenthsOfASecond) {
    QSignalSpy spy(strip.get(), &InteractiveSectionIndexView::tapped);
    QTest::mouseClick(strip.get(), Qt::LeftButton, {}, strip->cellRect(1).center());
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.at(0).at(0).toString(), "A");
    EXPECT_EQ(strip->selectedLetter(), QStringLiteral("A"));
    EXPECT_EQ(clearTimer->delay, std::chrono::milliseconds(300));
    clearTimer->fire();
    EXPECT_EQ(strip->selectedLetter(), std::nullopt);
}

TEST_F(SectionIndexTest, TheFirstTapsClearAlsoRemovesALaterHighlight) {
    QSignalSpy spy(strip.get(), &InteractiveSectionIndexView::tapped);
    strip->selectLetter("A");
    strip->selectLetter("Z");
    EXPECT_EQ(strip->selectedLetter(), QStringLiteral("Z"));
    clearTimer->fire();
    EXPECT_EQ(strip->selectedLetter(), std::nullopt);
    EXPECT_FALSE(clearTimer->isActive()) << "the second tap scheduled nothing further";

    strip->selectLetter("Z");
    strip->selectLetter("Z");
    ASSERT_EQ(spy.count(), 4) << "each tap is reported, the same title twice included";
}

TEST_F(SectionIndexTest, TheKeyboardReachesEveryTitle) {
    QSignalSpy spy(strip.get(), &InteractiveSectionIndexView::tapped);
    QTest::keyClick(strip.get(), Qt::Key_Down);
    QTest::keyClick(strip.get(), Qt::Key_Down);
    QTest::keyClick(strip.get(), Qt::Key_Return);
    QTest::keyClick(strip.get(), Qt::Key_Underscore, Qt::NoModifier);
    QTest::keyClick(strip.get(), 'a');
    ASSERT_EQ(spy.count(), 3);
    EXPECT_EQ(spy.at(0).at(0).toString(), "Z");
    EXPECT_EQ(spy.at(1).at(0).toString(), "_");
    EXPECT_EQ(spy.at(2).at(0).toString(), "A");
    EXPECT_EQ(strip->accessibleName(), "Section Index");
}

TEST(SectionIndex, CellsAreTwentyBySixteenTwoApartInsideThePadding) {
    InteractiveSectionIndexView strip(QStringList{"A", "B"});
    EXPECT_EQ(strip.sizeHint(), QSize(24, 2 * 16 + 2 + 16));
    strip.resize(strip.sizeHint());
    EXPECT_EQ(strip.cellRect(0), QRect(0, 8, 20, 16));
    EXPECT_EQ(strip.cellRect(1), QRect(0, 26, 20, 16));
    EXPECT_EQ(InteractiveSectionIndexView(QStringList{}).sizeHint(), QSize(24, 16)) << "only the padding";
}

TEST(EnvironmentBadge, AClickReportsButTheOwnerDecidesTheChoice) {
    auto environment = EnvironmentGroup::create("preview", "eye.fill", 1, true);
    EnvironmentBadge badge(*environment, false);
    QSignalSpy clicked(&badge, &QAbstractButton::clicked);
    badge.resize(badge.sizeHint());
    QTest::mouseClick(&badge, Qt::LeftButton);
    badge.setFocus();
    QTest::keyClick(&badge, Qt::Key_Space);
    EXPECT_EQ(clicked.count(), 2);
    EXPECT_FALSE(badge.isSelected()) << "a click never flips the chip by itself";
    badge.setSelected(true);
    EXPECT_TRUE(badge.isSelected());
    EXPECT_EQ(badge.name(), "preview");
    EXPECT_EQ(badge.icon(), "eye.fill");
    EXPECT_EQ(badge.accessibleName(), "preview");
}

TEST(EnvironmentBadge, AChosenChipHasTheGreyWashAndPrimaryTextAndBothKeepTheOutline) {
    EnvironmentBadge chosen(QStringLiteral("development"), QStringLiteral("hammer.fill"), true);
    EnvironmentBadge unchosen(QStringLiteral("development"), QStringLiteral("hammer.fill"), false);
    EXPECT_EQ(chosen.sizeHint(), unchosen.sizeHint());
    EXPECT_NEAR(EnvironmentBadge::selectedWashColor().alphaF(), 0.15, 0.001);
    EXPECT_NEAR(EnvironmentBadge::outlineColor().alphaF(), 0.25, 0.001);
    EXPECT_EQ(EnvironmentBadge::foregroundColor(chosen.palette(), true), chosen.palette().color(QPalette::WindowText));
    EXPECT_NE(EnvironmentBadge::foregroundColor(chosen.palette(), false), chosen.palette().color(QPalette::WindowText));

    // Inside the capsule, away from symbol and text, only the chosen one is washed.
    chosen.resize(chosen.sizeHint());
    unchosen.resize(unchosen.sizeHint());
    const QPoint inside(chosen.width() - 5, chosen.height() / 2);
    const QImage chosenImage = chosen.grab().toImage();
    const QImage unchosenImage = unchosen.grab().toImage();
    EXPECT_NE(chosenImage.pixelColor(inside), unchosenImage.pixelColor(inside));
    const QPoint onOutline(chosen.width() / 2, 0);
    EXPECT_NE(unchosenImage.pixelColor(onOutline), unchosenImage.pixelColor(inside)) << "the outline shows unchosen";
    EXPECT_NE(chosenImage.pixelColor(onOutline), chosenImage.pixelColor(inside)) << "and over the wash";
}

TEST(Badge, StylesAreBlueOrangeGreenOnAFaintWash) {
    EXPECT_EQ(Badge::color(Badge::BadgeStyle::info), QColor(0x00, 0x7A, 0xFF));
    EXPECT_EQ(Badge::color(Badge::BadgeStyle::warning), QColor(0xFF, 0x95, 0x00));
    EXPECT_EQ(Badge::color(Badge::BadgeStyle::success), QColor(0x34, 0xC7, 0x59));
    Badge badge(QStringLiteral("Shared"), Badge::BadgeStyle::info);
    EXPECT_EQ(badge.sizeHint(), Badge::sizeFor(QStringLiteral("Shared")));
    EXPECT_EQ(badge.accessibleName(), "Shared");
}

} // namespace
} // namespace tolvo::app
