#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QProxyStyle>
#include <QStyle>
#include <QStyleFactory>
#include <QToolButton>
#include <memory>
#include <gtest/gtest.h>

#include "Tolvo/UI/ApplicationStyle.hpp"
#include "Tolvo/UI/NavigationStack.hpp"
#include "Tolvo/UI/NavigationToolbar.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/UIText.hpp"

namespace tolvo::app {
namespace {

QImage drawn(const QIcon& icon) { return icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32); }

bool hasInk(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0) return true;
    return false;
}

// The icons a window asks the style for while it is built are the symbol set's drawings, not the
// style's bitmaps.
TEST(ApplicationStyleTest, TheIconsAWindowAsksForWhileBuiltAreSymbols) {
    const std::unique_ptr<QStyle> style(applicationStyle(QStringLiteral("Fusion")));
    const struct {
        QStyle::StandardPixmap icon;
        const char* symbol;
    } cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, "chevron.right"},
        {QStyle::SP_ToolBarVerticalExtensionButton, "chevron.right"},
        {QStyle::SP_LineEditClearButton, "xmark.circle"},
    };
    for (const auto& item : cases) {
        SCOPED_TRACE(item.symbol);
        // An unknown name would draw the fallback on both sides of the comparison below.
        EXPECT_TRUE(SymbolIcon::isKnown(QString::fromLatin1(item.symbol)));
        const QImage image = drawn(style->standardIcon(item.icon));
        EXPECT_TRUE(hasInk(image));
        EXPECT_EQ(image, drawn(SymbolIcon::icon(QString::fromLatin1(item.symbol))));
    }
    // Icons it does not replace are the base style's.
    EXPECT_FALSE(style->standardIcon(QStyle::SP_DialogOkButton).isNull());
}

// The toolbar asks for its overflow icon while it is built, so the application's style is the one
// in use then, as in the application.
TEST(ApplicationStyleTest, TheToolbarsOverflowButtonShowsTheSymbolAndKeepsItsName) {
    const QString before = QApplication::style()->name();
    QApplication::setStyle(applicationStyle(QStringLiteral("Fusion")));
    {
        NavigationStack stack;
        NavigationToolbar toolbar(&stack);
        auto* overflow = toolbar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        ASSERT_NE(overflow, nullptr);
        EXPECT_EQ(drawn(overflow->icon()), drawn(SymbolIcon::icon(QStringLiteral("chevron.right"))));
        EXPECT_EQ(overflow->accessibleName(), uiText::moreItems);
    }
    QApplication::setStyle(QStyleFactory::create(before));
}

// A style the user chose (-style, QT_STYLE_OVERRIDE) stays the one drawn; only the icons and outlines
// above change.
TEST(ApplicationStyleTest, TheChosenStyleStaysTheBase) {
    for (const char* name : {"Windows", "Fusion"}) {
        SCOPED_TRACE(name);
        const std::unique_ptr<QStyle> style(applicationStyle(QString::fromLatin1(name)));
        auto* proxy = dynamic_cast<QProxyStyle*>(style.get());
        ASSERT_NE(proxy, nullptr);
        ASSERT_NE(proxy->baseStyle(), nullptr);
        EXPECT_EQ(proxy->baseStyle()->name(), QString::fromLatin1(name).toLower());
    }
}

} // namespace
} // namespace tolvo::app
