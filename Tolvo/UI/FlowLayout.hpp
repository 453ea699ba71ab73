#pragma once

#include <optional>
#include <vector>

#include <QLayout>
#include <QList>
#include <QRect>
#include <QSize>

namespace tolvo::app {

// Where a flow of items goes: one frame per item, in item order, relative to the top-left corner,
// and the size the flow asks for.
struct FlowArrangement {
    std::vector<QRect> frames;
    QSize size;
    bool operator==(const FlowArrangement&) const = default;
};

// Lays its items out left to right at their ideal size (size hint) and wraps to a new row when the
// next item would pass the available width; `spacing` is the gap between neighbours of a row and
// between rows. Rows are top-aligned, each as high as its tallest item. The first item of a row never
// moves on, however wide it is (it then extends past the right edge). The layout knows nothing of
// what it holds (the variable editor's environment chips, for one). Hidden widgets take no place.
class FlowLayout : public QLayout {
    Q_OBJECT

public:
    // The width taken when none is proposed.
    static constexpr int unspecifiedWidth = 10;

    explicit FlowLayout(int spacing = 8, QWidget* parent = nullptr);
    ~FlowLayout() override;

    // The arrangement itself, a pure function of the items' ideal sizes: a new row starts when an item
    // is not the first of its row and its right edge would pass `maxWidth` (ending exactly at
    // `maxWidth` still fits). The size is (maxWidth, bottom of the last row); (maxWidth, 0) for none.
    static FlowArrangement arrange(const std::vector<QSize>& sizes, int maxWidth, int spacing);
    // Of this layout's visible items, inside its margins.
    FlowArrangement arrange(int maxWidth) const;
    // The size for a proposed width (unspecifiedWidth when none); the width is always the proposal.
    QSize sizeThatFits(std::optional<int> proposedWidth) const;

    int spacing() const override { return spacing_; }
    void setSpacing(int spacing) override;

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // The widest item: the layout never gets narrower than one item.
    QSize minimumSize() const override;
    // Every item in one row.
    QSize sizeHint() const override;
    void setGeometry(const QRect& rect) override;

private:
    std::vector<QSize> visibleSizes() const;

    QList<QLayoutItem*> items_;
    int spacing_;
};

} // namespace tolvo::app
