#include "Tolvo/Screens/Projects/ProjectRowDelegate.hpp"

#include <QPainter>

#include "Tolvo/Screens/Projects/ProjectListModel.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"

namespace tolvo::app {

namespace {
constexpr int discSize = 40;
constexpr int symbolSize = 18;
constexpr int spacing = 16;
constexpr int horizontalMargin = 12;
constexpr int verticalMargin = 4;
constexpr int textSpacing = 4;

QFont nameFont() { return systemFont(17, QFont::DemiBold); }
QFont countsFont() { return systemFont(12); }
} // namespace

ProjectRowDelegate::ProjectRowDelegate(QObject* parent) : RowDelegate(parent) {}

QSize ProjectRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const int textHeight = QFontMetrics(nameFont()).height() + textSpacing + QFontMetrics(countsFont()).height();
    const int height = std::max(discSize, textHeight) + 2 * verticalMargin + 8;
    return {std::max(option.rect.width(), 200), height};
}

void ProjectRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    paintBackground(painter, option, index);

    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QPalette palette = rowPalette(option);
    const QColor primary = palette.color(QPalette::WindowText);

    const QRect content = option.rect.adjusted(horizontalMargin, verticalMargin, -horizontalMargin, -verticalMargin);
    const QRect disc(content.left(), content.center().y() - discSize / 2 + 1, discSize, discSize);
    const qreal dpr = devicePixelRatio(option);
    painter->drawPixmap(disc.topLeft(), symbolOnDisc(index.data(ProjectListModel::IconRole).toString(), discSize, symbolSize,
                                                     primary, palette, dpr));

    const QRect chevron = paintChevron(painter, content, palette, dpr);

    const int textLeft = disc.right() + 1 + spacing;
    const int textWidth = chevron.left() - spacing - textLeft;
    const QFontMetrics nameMetrics(nameFont());
    const QFontMetrics countsMetrics(countsFont());
    const int textHeight = nameMetrics.height() + textSpacing + countsMetrics.height();
    const int top = content.center().y() - textHeight / 2 + 1;

    painter->setFont(nameFont());
    painter->setPen(primary);
    const QString name = nameMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth);
    painter->drawText(QRect(textLeft, top, textWidth, nameMetrics.height()), Qt::AlignLeft | Qt::AlignVCenter, name);

    painter->setFont(countsFont());
    painter->setPen(etherealSecondary(palette));
    const QString counts =
        countsMetrics.elidedText(index.data(ProjectListModel::CountsTextRole).toString(), Qt::ElideRight, textWidth);
    painter->drawText(QRect(textLeft, top + nameMetrics.height() + textSpacing, textWidth, countsMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, counts);
    painter->restore();
}

} // namespace tolvo::app
