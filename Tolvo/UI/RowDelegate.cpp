#include "Tolvo/UI/RowDelegate.hpp"

#include <QApplication>
#include <QPainter>

#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"

namespace tolvo::app {

namespace {
constexpr int chevronSize = 12;
} // namespace

void RowDelegate::paintBackground(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);
}

QPalette RowDelegate::rowPalette(const QStyleOptionViewItem& option) {
    QPalette palette = option.palette;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    palette.setColor(QPalette::WindowText, option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    return palette;
}

qreal RowDelegate::devicePixelRatio(const QStyleOptionViewItem& option) {
    return option.widget != nullptr ? option.widget->devicePixelRatioF() : 1.0;
}

QRect RowDelegate::paintChevron(QPainter* painter, const QRect& content, const QPalette& palette, qreal devicePixelRatio) {
    const QRect chevron(content.right() - chevronSize, content.center().y() - chevronSize / 2 + 1, chevronSize, chevronSize);
    painter->drawPixmap(chevron.topLeft(), SymbolIcon::pixmap(QStringLiteral("chevron.right"), chevron.size(),
                                                              etherealTertiary(palette), devicePixelRatio));
    return chevron;
}

} // namespace tolvo::app
