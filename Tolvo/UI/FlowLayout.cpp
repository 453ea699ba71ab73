#include "Tolvo/UI/FlowLayout.hpp"

#include <algorithm>
#include <limits>

#include <QWidget>

namespace tolvo::app {

FlowLayout::FlowLayout(int spacing, QWidget* parent) : QLayout(parent), spacing_(spacing) { setContentsMargins(0, 0, 0, 0); }

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

FlowArrangement FlowLayout::arrange(const std::vector<QSize>& sizes, int maxWidth, int spacing) {
    FlowArrangement arrangement;
    int x = 0;
    int y = 0;
    int rowHeight = 0;
    for (const QSize& size : sizes) {
        // x already holds the gap after the previous item, so this is "the row so far, its gaps and
        // this item together pass the width".
        if (x > 0 && x + size.width() > maxWidth) {
            y += rowHeight + spacing;
            x = 0;
            rowHeight = 0;
        }
        arrangement.frames.emplace_back(x, y, size.width(), size.height());
        rowHeight = std::max(rowHeight, size.height());
        x += size.width() + spacing;
    }
    arrangement.size = QSize(maxWidth, y + rowHeight);
    return arrangement;
}

std::vector<QSize> FlowLayout::visibleSizes() const {
    std::vector<QSize> sizes;
    for (QLayoutItem* item : items_)
        if (!item->isEmpty()) sizes.push_back(item->sizeHint());
    return sizes;
}

FlowArrangement FlowLayout::arrange(int maxWidth) const {
    const QMargins margins = contentsMargins();
    FlowArrangement arrangement = arrange(visibleSizes(), std::max(0, maxWidth - margins.left() - margins.right()), spacing_);
    for (QRect& frame : arrangement.frames) frame.translate(margins.left(), margins.top());
    arrangement.size = QSize(maxWidth, arrangement.size.height() + margins.top() + margins.bottom());
    return arrangement;
}

QSize FlowLayout::sizeThatFits(std::optional<int> proposedWidth) const {
    return arrange(proposedWidth.value_or(unspecifiedWidth)).size;
}

void FlowLayout::setSpacing(int spacing) {
    spacing_ = spacing;
    invalidate();
}

void FlowLayout::addItem(QLayoutItem* item) {
    items_.append(item);
    invalidate();
}

QLayoutItem* FlowLayout::itemAt(int index) const { return index >= 0 && index < items_.size() ? items_.at(index) : nullptr; }

QLayoutItem* FlowLayout::takeAt(int index) {
    if (index < 0 || index >= items_.size()) return nullptr;
    QLayoutItem* item = items_.takeAt(index);
    invalidate();
    return item;
}

int FlowLayout::heightForWidth(int width) const { return arrange(width).size.height(); }

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QSize& item : visibleSizes()) size = size.expandedTo(item);
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    const FlowArrangement oneRow = arrange(std::numeric_limits<int>::max() / 2);
    int right = 0;
    for (const QRect& frame : oneRow.frames) right = std::max(right, frame.right() + 1);
    return QSize(right + contentsMargins().right(), oneRow.size.height());
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    const FlowArrangement arrangement = arrange(rect.width());
    std::size_t next = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty()) continue;
        // Each item at its ideal size, anchored at its top-left corner.
        item->setGeometry(arrangement.frames[next++].translated(rect.topLeft()));
    }
}

} // namespace tolvo::app
