#pragma once

#include <QPalette>
#include <QStyledItemDelegate>

namespace tolvo::app {

// The base of the list rows the application paints itself. The style draws the row's background
// (alternating colour, selection, focus, hover); the row paints its content on top with the helpers.
class RowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The row's background as the style draws it, without the item's own text and icon.
    void paintBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    // The palette whose window-text colour is the row's text colour (the highlighted text when selected).
    static QPalette rowPalette(const QStyleOptionViewItem& option);
    static qreal devicePixelRatio(const QStyleOptionViewItem& option);
    // The chevron at the trailing end of `content`, in the tertiary colour; returns where it stands.
    static QRect paintChevron(QPainter* painter, const QRect& content, const QPalette& palette, qreal devicePixelRatio);
};

} // namespace tolvo::app
