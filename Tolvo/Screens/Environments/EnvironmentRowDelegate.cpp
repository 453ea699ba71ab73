#include "Tolvo/Screens/Environments/EnvironmentRowDelegate.hpp"

#include <algorithm>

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

QFont nameFont() { return fontFor(TextStyle::Headline); }
QFont countsFont() { return fontFor(TextStyle::Caption); }
} // namespace

EnvironmentRowDelegate::EnvironmentRowDelegate(QObject* parent) : RowDelegate(parent) {}

QSize EnvironmentRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int textHeight = QFontMetrics(nameFont()).height() + textSpacing + QFontMetrics(countsFont()).height();
    return {std::max(option.rect.width(), 200), std::max(iconSize, textHeight) + 2 * verticalMargin + 12};
}

void EnvironmentRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    paintBackground(painter, option, index);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette palette = rowPalette(option);
    const QColor primary = palette.color(QPalette::WindowText);
    const QColor secondary = etherealSecondary(palette);
    const qreal dpr = devicePixelRatio(option);
    const bool isDefault = index.data(EnvironmentListModel::IsDefaultRole).toBool();

    const QRect content = option.rect.adjusted(horizontalMargin, verticalMargin, -horizontalMargin, -verticalMargin);
    const QRect icon(content.left() + (iconColumn - iconSize) / 2, content.center().y() - iconSize / 2 + 1, iconSize, iconSize);
    painter->drawPixmap(icon.topLeft(), SymbolIcon::pixmap(index.data(EnvironmentListModel::IconRole).toString(), icon.size(),
                                                           isDefault ? primary : secondary, dpr));

    const QRect chevron = paintChevron(painter, content, palette, dpr);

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
