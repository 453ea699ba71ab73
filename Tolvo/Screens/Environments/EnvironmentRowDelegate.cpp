#include "Tolvo/Screens/Environments/EnvironmentRowDelegate.hpp"

#include <algorithm>

#include <QApplication>
#include <QPainter>

#include "Tolvo/Screens/Environments/EnvironmentListModel.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"

namespace tolvo::app {

namespace {
constexpr int iconColumn = 32;
constexpr int iconSize = 22;
constexpr int spacing = 12;
constexpr int horizontalMargin = 12;
constexpr int verticalMargin = 4;
constexpr int textSpacing = 4;
constexpr int lockSize = 11;
constexpr int lockSpacing = 6;
constexpr int chevronSize = 12;

QFont nameFont() { return fontFor(TextStyle::Headline); }
QFont countsFont() { return fontFor(TextStyle::Caption); }
} // namespace

EnvironmentRowDelegate::EnvironmentRowDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QSize EnvironmentRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int textHeight = QFontMetrics(nameFont()).height() + textSpacing + QFontMetrics(countsFont()).height();
    return {std::max(option.rect.width(), 200), std::max(iconSize, textHeight) + 2 * verticalMargin + 12};
}

void EnvironmentRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    background.text.clear();
    background.icon = QIcon();
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    QPalette palette = option.palette;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    palette.setColor(QPalette::WindowText, option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
    const QColor primary = palette.color(QPalette::WindowText);
    const QColor secondary = etherealSecondary(palette);
    const qreal dpr = widget != nullptr ? widget->devicePixelRatioF() : 1.0;
    const bool isDefault = index.data(EnvironmentListModel::IsDefaultRole).toBool();

    const QRect content = option.rect.adjusted(horizontalMargin, verticalMargin, -horizontalMargin, -verticalMargin);
    const QRect icon(content.left() + (iconColumn - iconSize) / 2, content.center().y() - iconSize / 2 + 1, iconSize, iconSize);
    painter->drawPixmap(icon.topLeft(), SymbolIcon::pixmap(index.data(EnvironmentListModel::IconRole).toString(), icon.size(),
                                                           isDefault ? primary : secondary, dpr));

    const QRect chevron(content.right() - chevronSize, content.center().y() - chevronSize / 2 + 1, chevronSize, chevronSize);
    painter->drawPixmap(chevron.topLeft(),
                        SymbolIcon::pixmap(QStringLiteral("chevron.right"), chevron.size(), etherealTertiary(palette), dpr));

    const int textLeft = content.left() + iconColumn + spacing;
    const int textWidth = chevron.left() - spacing - textLeft;
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics countsMetrics(countsFont());
    const int textHeight = nameMetrics.height() + textSpacing + countsMetrics.height();
    const int top = content.center().y() - textHeight / 2 + 1;

    const int nameRoom = isDefault ? textWidth - lockSpacing - lockSize : textWidth;
    const QString name = nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, std::max(0, nameRoom));
    painter->setFont(nameFont());
    painter->setPen(primary);
    painter->drawText(QRect(textLeft, top, nameRoom, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);
    if (isDefault) {
        const int lockLeft = textLeft + nameMetrics.horizontalAdvance(name) + lockSpacing;
        const QRect lock(lockLeft, top + (nameMetrics.height() - lockSize) / 2, lockSize, lockSize);
        painter->drawPixmap(lock.topLeft(), SymbolIcon::pixmap(QStringLiteral("lock.fill"), lock.size(), secondary, dpr));
    }

    painter->setFont(countsFont());
    painter->setPen(secondary);
    const QString counts =
        countsMetrics.elidedText(index.data(EnvironmentListModel::CountsTextRole).toString(), Qt::ElideRight, textWidth);
    painter->drawText(QRect(textLeft, top + nameMetrics.height() + textSpacing, textWidth, countsMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, counts);
    painter->restore();
}

} // namespace tolvo::app
