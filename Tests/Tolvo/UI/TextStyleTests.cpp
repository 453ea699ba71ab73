#include <QFontDatabase>
#include <QFontInfo>
#include <gtest/gtest.h>

#include "Tolvo/UI/TextStyle.hpp"

namespace tolvo::app {
namespace {

TEST(TextStyleTest, StylesScaleFromTheBaseFontInOrderOfSize) {
    QFont base("DejaVu Sans");
    base.setPointSizeF(10);

    EXPECT_DOUBLE_EQ(fontFor(TextStyle::Body, base).pointSizeF(), 10);
    EXPECT_DOUBLE_EQ(fontFor(TextStyle::Title2, base).pointSizeF(), 10 * 17.0 / 13);
    const TextStyle descending[] = {TextStyle::LargeTitle, TextStyle::Title,   TextStyle::Title2,      TextStyle::Title3,
                                    TextStyle::Body,       TextStyle::Callout, TextStyle::Subheadline, TextStyle::Caption};
    for (std::size_t i = 1; i < std::size(descending); ++i)
        EXPECT_LT(fontFor(descending[i], base).pointSizeF(), fontFor(descending[i - 1], base).pointSizeF()) << i;
    EXPECT_GE(fontFor(TextStyle::Caption2, base).pointSizeF(), 8.0) << "small print stays readable";

    QFont large = base;
    large.setPointSizeF(20);
    EXPECT_DOUBLE_EQ(fontFor(TextStyle::Title2, large).pointSizeF(), 2 * fontFor(TextStyle::Title2, base).pointSizeF());
}

TEST(TextStyleTest, WeightsAndDesigns) {
    QFont base("DejaVu Sans");
    base.setPointSizeF(10);
    EXPECT_EQ(fontFor(TextStyle::Headline, base).weight(), QFont::Bold);
    EXPECT_EQ(fontFor(TextStyle::Body, base).weight(), QFont::Normal);
    EXPECT_EQ(fontFor(TextStyle::Title2, base, FontDesign::Default, QFont::Bold).weight(), QFont::Bold);

    const QFont mono = fontFor(TextStyle::Body, base, FontDesign::Monospaced, QFont::Medium);
    // Which face the font system resolves depends on the fonts installed (some "Mono" faces do not
    // report a fixed pitch), so check what is asked for: the system's fixed font, hinted monospace.
    EXPECT_EQ(mono.family(), QFontDatabase::systemFont(QFontDatabase::FixedFont).family());
    EXPECT_EQ(mono.styleHint(), QFont::Monospace);
    EXPECT_DOUBLE_EQ(mono.pointSizeF(), 10);
    EXPECT_EQ(mono.weight(), QFont::Medium);

    const QFont rounded = systemFont(28, base, QFont::Bold, FontDesign::Rounded);
    EXPECT_EQ(rounded.family(), base.family());
    EXPECT_DOUBLE_EQ(rounded.pointSizeF(), 10 * 28.0 / 13);
}

} // namespace
} // namespace tolvo::app
