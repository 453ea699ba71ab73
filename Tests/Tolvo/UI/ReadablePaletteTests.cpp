/*
 * Tests the colour helpers that keep faint text readable. contrastRatio measures two colours,
 * withReadablePlaceholders and readableAgainst lift a colour until it reaches a minimum, and
 * keepPlaceholdersReadable applies that to the application palette. The checkbox and radio
 * outlines of applicationStyle are measured by drawing them into an image. Each fix is checked
 * against one of the minimum constants, and where it matters against the unchanged input, so a
 * test fails both when a colour stays too faint and when a readable one is altered.
 */
#include <QApplication>
#include <QColor>
#include <QLineEdit>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOption>
#include <memory>
#include <gtest/gtest.h>

#include "Tolvo/UI/ApplicationStyle.hpp"
#include "Tolvo/UI/ReadablePalette.hpp"

namespace tolvo::app {
namespace {

// A dark theme as Linux desktops ship them: light text on a dark field, the placeholder the text
// colour at half strength.
QPalette darkPalette() {
    // QPalette's two-colour constructor takes the button colour, then the window colour; the loop
    // then sets the text, field and placeholder roles in all three groups, so no group keeps a
    // derived colour.
    QPalette palette(QColor(0x42, 0x42, 0x45), QColor(0x22, 0x20, 0x20));
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, Qt::white);
        palette.setColor(group, QPalette::WindowText, Qt::white);
        palette.setColor(group, QPalette::Base, QColor(0x3d, 0x3d, 0x3d));
        // Alpha 128 makes the placeholder's contrast depend on the field below it; over 0x3d3d3d
        // it measures about 4.07, the figure the first test pins down.
        palette.setColor(group, QPalette::PlaceholderText, QColor(255, 255, 255, 128));
    }
    return palette;
}

TEST(ReadablePaletteTest, ContrastRatiosAreThoseOfTheGuidelines) {
    EXPECT_NEAR(contrastRatio(Qt::black, Qt::white), 21.0, 1e-6);
    EXPECT_NEAR(contrastRatio(Qt::white, Qt::white), 1.0, 1e-6);
    EXPECT_NEAR(contrastRatio(QColor(0x76, 0x76, 0x76), Qt::white), 4.54, 0.01);
    EXPECT_NEAR(contrastRatio(QColor(255, 255, 255, 128), QColor(0x3d, 0x3d, 0x3d)), 4.07, 0.01)
        << "half-transparent, laid over the field";
}

TEST(ReadablePaletteTest, ADarkThemesFaintPlaceholderReachesTheContrastOfBodyText) {
    const QPalette dark = darkPalette();
    // Asserted first, so the test cannot pass on a palette that needed no fix.
    ASSERT_LT(contrastRatio(dark.color(QPalette::PlaceholderText), dark.color(QPalette::Base)), minimumPlaceholderContrast);
    const QPalette fixed = withReadablePlaceholders(dark);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const double contrast = contrastRatio(fixed.color(group, QPalette::PlaceholderText), fixed.color(group, QPalette::Base));
        EXPECT_GE(contrast, minimumPlaceholderContrast) << group;
        // The lifted placeholder must stay below typed text in contrast, or a hint would look like
        // an entered value.
        EXPECT_LT(contrast, contrastRatio(fixed.color(group, QPalette::Text), fixed.color(group, QPalette::Base)))
            << "still fainter than typed text";
    }
    EXPECT_EQ(fixed.color(QPalette::Text), dark.color(QPalette::Text)) << "nothing else changes";

    // A theme whose placeholder reads already keeps it.
    QPalette light(Qt::white);
    light.setColor(QPalette::Base, Qt::white);
    light.setColor(QPalette::PlaceholderText, QColor(0x60, 0x60, 0x60));
    // Whole palettes are compared, so a placeholder that already reads must come back with every
    // role untouched.
    EXPECT_EQ(withReadablePlaceholders(light), light);
}

TEST(ReadablePaletteTest, TheApplicationsFieldsKeepReadablePlaceholdersAcrossAThemeChange) {
    auto* application = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    const QPalette before = QApplication::palette();
    // The keeper is installed before the palette changes so it sees the change, and the field is
    // made afterwards so it takes the adjusted palette; deleting the keeper and restoring the
    // palette put the application back for other tests.
    QObject* keeper = keepPlaceholdersReadable(*application);
    QApplication::setPalette(darkPalette());
    QLineEdit field;
    field.setPlaceholderText("KEY_NAME");
    EXPECT_GE(contrastRatio(field.palette().color(QPalette::PlaceholderText), field.palette().color(QPalette::Base)),
              minimumPlaceholderContrast);
    delete keeper;
    QApplication::setPalette(before);
}

TEST(ReadablePaletteTest, CheckBoxAndRadioOutlinesStandOutOfADarkWindow) {
    const std::unique_ptr<QStyle> style(applicationStyle(QStringLiteral("Fusion")));
    for (const QStyle::PrimitiveElement element : {QStyle::PE_IndicatorCheckBox, QStyle::PE_IndicatorRadioButton}) {
        QStyleOptionButton option;
        option.palette = darkPalette();
        option.rect = QRect(4, 4, 14, 14);
        option.state = QStyle::State_Enabled | QStyle::State_Off;
        const QColor window = option.palette.color(QPalette::Window);
        QImage image(22, 22, QImage::Format_ARGB32);
        image.fill(window);
        {
            QPainter painter(&image);
            style->drawPrimitive(element, &option, &painter, nullptr);
        }
        // The strongest pixel along the box's left edge, where the outline runs.
        double strongest = 1.0;
        // The box is drawn from x 4 to 17 and y 4 to 17, so x 3 to 6 on row 11 crosses its left
        // edge at mid-height; starting at 1.0, the ratio of the window with itself, means an
        // untouched pixel counts as no outline.
        for (int x = 3; x <= 6; ++x) strongest = std::max(strongest, contrastRatio(image.pixelColor(x, 11), window));
        EXPECT_GE(strongest, minimumOutlineContrast) << element;
    }
}

// A tint for a sentence (a warning's orange) reaches the contrast of body text on a light and on a
// dark window, keeping its hue; one that reads already is left alone.
TEST(ReadablePaletteTest, ATintedSentenceReachesTheContrastOfBodyText) {
    const QColor orange(0xFF, 0x95, 0x00);
    for (const QColor& window : {QColor(0xEF, 0xEF, 0xEF), QColor(Qt::white), QColor(0x2A, 0x2A, 0x2A)}) {
        SCOPED_TRACE(window.name().toStdString());
        const QColor readable = readableAgainst(orange, window);
        EXPECT_GE(contrastRatio(readable, window), minimumTextContrast);
        // The hue may drift by 3 degrees, so the fix may darken or lighten the orange but not turn
        // it into another colour.
        EXPECT_NEAR(readable.hsvHue(), orange.hsvHue(), 3) << "still orange";
    }
    EXPECT_LT(contrastRatio(orange, QColor(0xEF, 0xEF, 0xEF)), minimumTextContrast) << "the fault: too faint as it is";
    EXPECT_EQ(readableAgainst(Qt::black, Qt::white), QColor(Qt::black));
}

} // namespace
} // namespace tolvo::app
