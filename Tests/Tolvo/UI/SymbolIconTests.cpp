#include <QApplication>
#include <QFile>
#include <QImage>
#include <QPalette>
#include <gtest/gtest.h>

#include "Tolvo/UI/SymbolIcon.hpp"

namespace tolvo::app {
namespace {

QImage imageOf(const QIcon& icon, QIcon::Mode mode = QIcon::Normal) {
    return icon.pixmap(QSize(32, 32), 1.0, mode).toImage().convertToFormat(QImage::Format_ARGB32);
}

int paintedPixels(const QImage& image) {
    int painted = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) > 0) ++painted;
    return painted;
}

// Every clearly painted pixel has the given colour (the faint edges of anti-aliasing lose precision).
::testing::AssertionResult paintedOnlyIn(const QImage& image, const QColor& color) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = QColor::fromRgba(image.pixel(x, y));
            if (pixel.alpha() < 128) continue;
            if (std::abs(pixel.red() - color.red()) > 3 || std::abs(pixel.green() - color.green()) > 3 ||
                std::abs(pixel.blue() - color.blue()) > 3)
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << pixel.name(QColor::HexArgb).toStdString();
        }
    return ::testing::AssertionSuccess();
}

class PaletteGuard {
public:
    PaletteGuard() : saved_(QApplication::palette()) {}
    ~PaletteGuard() { QApplication::setPalette(saved_); }

private:
    QPalette saved_;
};

TEST(SymbolIconTest, EverySymbolTheScreensUseHasABundledDrawing) {
    const QStringList symbols = SymbolIcon::knownSymbols();
    EXPECT_GE(symbols.size(), 100);
    for (const QString& name : symbols) {
        EXPECT_TRUE(QFile::exists(SymbolIcon::resourcePath(name))) << name.toStdString();
        EXPECT_GT(paintedPixels(imageOf(SymbolIcon::icon(name))), 0) << name.toStdString();
    }
    for (const char* name : {"folder.fill", "hammer.fill", "eye.fill", "shippingbox.fill", "doc.text", "curlybraces",
                             "list.bullet.indent", "hammer", "lock.shield.fill", "checkmark.icloud.fill", "trash"})
        EXPECT_TRUE(SymbolIcon::isKnown(name)) << name;
}

TEST(SymbolIconTest, AKnownNameDrawsItsOwnIconAndAnUnknownNameDrawsTheProjectsDefaultFolder) {
    const QImage fallback = imageOf(SymbolIcon::fallbackIcon());
    ASSERT_GT(paintedPixels(fallback), 0);
    const QImage defaultFolder = imageOf(SymbolIcon::icon("folder.fill"));
    EXPECT_EQ(fallback, defaultFolder) << "an unknown name looks like a new project's icon, not like a broken one";

    EXPECT_NE(imageOf(SymbolIcon::icon("server.rack")), fallback);
    EXPECT_NE(defaultFolder, imageOf(SymbolIcon::icon("folder"))) << "filled and outline symbols differ";

    for (const char* unknown : {"no.such.symbol", "", "creditcard.fill.badge.nonsense"}) {
        EXPECT_FALSE(SymbolIcon::isKnown(unknown)) << unknown;
        EXPECT_EQ(imageOf(SymbolIcon::icon(unknown)), fallback) << unknown;
        EXPECT_EQ(SymbolIcon::resourcePath(unknown), SymbolIcon::resourcePath("folder.fill")) << unknown;
    }
}

TEST(SymbolIconTest, SymbolNamesAnAssistantPicksForAProjectHaveDrawingsOfTheirKind) {
    struct Case {
        const char* symbol;
        const char* drawing;
    };
    const Case cases[] = {
        {"creditcard", "credit-card"},
        {"creditcard.fill", "credit-card-filled"},
        {"server.rack", "server"},
        {"externaldrive", "server-2"},
        {"externaldrive.fill", "server-2"},
        {"cylinder", "cylinder"},
        {"cylinder.fill", "database-filled"},
        {"globe", "world"},
        {"iphone", "device-mobile"},
        {"desktopcomputer", "device-desktop"},
        {"cloud", "cloud"},
        {"cloud.fill", "cloud-filled"},
        {"key", "key"},
        {"key.fill", "key-filled"},
        {"lock", "lock"},
        {"lock.fill", "lock-filled"},
        {"cart", "shopping-cart"},
        {"cart.fill", "shopping-cart-filled"},
        {"bag", "shopping-bag"},
        {"building.2", "building"},
        {"person", "user"},
        {"person.fill", "user-filled"},
        {"envelope", "mail"},
        {"bolt", "bolt"},
        {"gearshape", "settings"},
        {"chart.bar", "chart-bar"},
        {"hammer", "hammer"},
        {"wrench", "tool"},
    };
    for (const Case& test : cases) {
        EXPECT_TRUE(SymbolIcon::isKnown(test.symbol)) << test.symbol;
        EXPECT_EQ(SymbolIcon::resourcePath(test.symbol), QStringLiteral(":/tolvo/icons/%1.svg").arg(test.drawing)) << test.symbol;
    }
}

TEST(SymbolIconTest, IconsAreDrawnInThePalettesTextColourAtPaintTime) {
    PaletteGuard guard;
    const QIcon icon = SymbolIcon::icon("folder.fill");

    QPalette light = QApplication::palette();
    light.setColor(QPalette::Active, QPalette::WindowText, QColor(20, 20, 20));
    light.setColor(QPalette::Disabled, QPalette::WindowText, QColor(150, 150, 150));
    QApplication::setPalette(light);
    EXPECT_TRUE(paintedOnlyIn(imageOf(icon), QColor(20, 20, 20)));
    EXPECT_TRUE(paintedOnlyIn(imageOf(icon, QIcon::Disabled), QColor(150, 150, 150)));

    QPalette dark = light;
    dark.setColor(QPalette::Active, QPalette::WindowText, QColor(240, 240, 240));
    QApplication::setPalette(dark);
    EXPECT_TRUE(paintedOnlyIn(imageOf(icon), QColor(240, 240, 240))) << "the same icon follows a theme change";
}

TEST(SymbolIconTest, AFixedColourIconKeepsItsColour) {
    PaletteGuard guard;
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, Qt::black);
    QApplication::setPalette(palette);

    const QColor green(0, 160, 60);
    EXPECT_TRUE(paintedOnlyIn(imageOf(SymbolIcon::icon("checkmark.circle.fill", green)), green));
    const QPixmap pixmap = SymbolIcon::pixmap("trash", QSize(20, 20), Qt::red, 2.0);
    EXPECT_EQ(pixmap.size(), QSize(40, 40));
    EXPECT_EQ(pixmap.devicePixelRatio(), 2.0);
    EXPECT_TRUE(paintedOnlyIn(pixmap.toImage().convertToFormat(QImage::Format_ARGB32), Qt::red));
}

} // namespace
} // namespace tolvo::app
