#include "Tolvo/Screens/Variables/VariablesListDelegate.hpp"

#include <algorithm>

#include <QPainter>

#include "Tolvo/Screens/Variables/VariablesListModel.hpp"
#include "Tolvo/UI/TextStyle.hpp"

namespace tolvo::app {

namespace {
constexpr int headerTopPadding = 10;
constexpr int headerBottomPadding = 4;
constexpr int headerLeading = 12;

QFont headerFont() { return fontFor(TextStyle::Headline); }
} // namespace

VariablesListDelegate::VariablesListDelegate(QObject* parent) : VariableRowDelegate(parent) {}

int VariablesListDelegate::headerHeight() { return headerTopPadding + QFontMetrics(headerFont()).height() + headerBottomPadding; }

void VariablesListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.data(VariablesListModel::IsHeaderRole).toBool()) {
        painter->save();
        // A header is no item to choose (disabled in the model), yet its title reads as normal text.
        painter->fillRect(option.rect, option.palette.color(QPalette::Active, QPalette::Window));
        painter->setFont(headerFont());
        painter->setPen(option.palette.color(QPalette::Active, QPalette::WindowText));
        const QRect text = option.rect.adjusted(headerLeading, headerTopPadding, -stripClearance_, -headerBottomPadding);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, index.data(VariablesListModel::SectionTitleRole).toString());
        painter->restore();
        return;
    }
    paintBackground(painter, option, index);

    const QVariant data = index.data(TextsRole);
    if (!data.canConvert<VariableRowTexts>()) return;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    paintRow(*painter, option.rect.adjusted(0, 0, -stripClearance_, 0), data.value<VariableRowTexts>(), option.palette, selected,
             devicePixelRatio(option));
}

QSize VariablesListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    // Only a floor: the list stretches each row to its viewport. A width taken from the row's last
    // rectangle would keep the rows as wide as the list was before its scroll bar appeared, and the
    // list would then scroll sideways.
    const int width = 200;
    if (index.data(VariablesListModel::IsHeaderRole).toBool()) return {width, headerHeight()};
    return {width, rowHeight()};
}

} // namespace tolvo::app
