#include <vector>

#include <QWidget>
#include <gtest/gtest.h>

#include "Tolvo/UI/FlowLayout.hpp"

namespace tolvo::app {

// Found by gtest through the argument's namespace.
void PrintTo(const FlowArrangement& a, std::ostream* out) {
    for (const QRect& r : a.frames) *out << "(" << r.x() << "," << r.y() << " " << r.width() << "x" << r.height() << ") ";
    *out << "size " << a.size.width() << "x" << a.size.height();
}

namespace {

TEST(FlowLayoutArrangement, WrapsWhenTheNextItemWouldPassTheWidth) {
    struct ArrangeCase {
        const char* name;
        std::vector<QSize> sizes;
        int width;
        FlowArrangement expected;
    };
    const std::vector<ArrangeCase> cases = {
        {"three chips in 136: two share the first row",
         {{60, 20}, {60, 20}, {60, 20}},
         136,
         {{{0, 0, 60, 20}, {68, 0, 60, 20}, {0, 28, 60, 20}}, {136, 48}}},
        {"in 128 the second still fits exactly",
         {{60, 20}, {60, 20}, {60, 20}},
         128,
         {{{0, 0, 60, 20}, {68, 0, 60, 20}, {0, 28, 60, 20}}, {128, 48}}},
        {"in 127 the second moves on, and so does the third",
         {{60, 20}, {60, 20}, {60, 20}},
         127,
         {{{0, 0, 60, 20}, {0, 28, 60, 20}, {0, 56, 60, 20}}, {127, 76}}},
        {"an over-wide chip stands alone at x 0 and the next starts a row",
         {{60, 20}, {200, 20}, {60, 20}},
         136,
         {{{0, 0, 60, 20}, {0, 28, 200, 20}, {0, 56, 60, 20}}, {136, 76}}},
        {"a row is as high as its tallest; the shorter ones sit at the top",
         {{40, 30}, {40, 20}, {100, 10}},
         100,
         {{{0, 0, 40, 30}, {48, 0, 40, 20}, {0, 38, 100, 10}}, {100, 48}}},
        {"nothing to lay out", {}, 136, {{}, {136, 0}}},
        {"the unspecified width of 10 puts ordinary chips one per row",
         {{60, 20}, {60, 20}},
         FlowLayout::unspecifiedWidth,
         {{{0, 0, 60, 20}, {0, 28, 60, 20}}, {10, 48}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FlowLayout::arrange(c.sizes, c.width, 8), c.expected);
    }
}

class FixedWidget : public QWidget {
public:
    FixedWidget(QSize size, QWidget* parent) : QWidget(parent), size_(size) {}
    QSize sizeHint() const override { return size_; }

private:
    QSize size_;
};

TEST(FlowLayout, PlacesItsWidgetsAtTheirIdealSizeAndSkipsHiddenOnes) {
    QWidget host;
    auto* layout = new FlowLayout(8, &host);
    std::vector<FixedWidget*> widgets;
    for (int i = 0; i < 4; ++i) {
        widgets.push_back(new FixedWidget({60, 20}, &host));
        layout->addWidget(widgets.back());
    }
    widgets[1]->hide();
    EXPECT_TRUE(layout->hasHeightForWidth());
    EXPECT_EQ(layout->heightForWidth(136), 48);
    EXPECT_EQ(layout->sizeThatFits(std::nullopt), QSize(10, 76));
    EXPECT_EQ(layout->minimumSize(), QSize(60, 20));

    layout->setGeometry(QRect(5, 7, 136, 48));
    EXPECT_EQ(widgets[0]->geometry(), QRect(5, 7, 60, 20));
    EXPECT_EQ(widgets[2]->geometry(), QRect(73, 7, 60, 20));
    EXPECT_EQ(widgets[3]->geometry(), QRect(5, 35, 60, 20));
}

} // namespace
} // namespace tolvo::app
