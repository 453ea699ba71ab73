#include "Tolvo/Screens/Import/ImportPreviewModel.hpp"

#include <QPainter>

#include "Tolvo/Screens/Import/ImportText.hpp"
#include "Tolvo/Screens/Import/ImportViewModel.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"

namespace tolvo::app {

ImportPreviewModel::ImportPreviewModel(const ImportViewModel& viewModel, QObject* parent)
    : QAbstractListModel(parent), viewModel_(viewModel) {
    refresh();
}

void ImportPreviewModel::refresh() {
    beginResetModel();
    rows_ = static_cast<int>(viewModel_.parsedVariables().size());
    endResetModel();
}

int ImportPreviewModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

QVariant ImportPreviewModel::data(const QModelIndex& index, int role) const {
    const auto& entries = viewModel_.parsedVariables();
    if (!index.isValid() || index.row() >= rows_ || static_cast<std::size_t>(index.row()) >= entries.size()) return {};
    const ParsedVariable& entry = entries[static_cast<std::size_t>(index.row())];
    const bool secret = entry.isSecret || viewModel_.markAllAsSecrets();
    switch (role) {
    case Qt::DisplayRole:
    case KeyRole: return QString::fromStdString(entry.key);
    case ValueRole: return QString::fromStdString(entry.value);
    case SecretRole: return secret;
    case Qt::AccessibleTextRole: return QString::fromStdString(entry.key) + (secret ? QStringLiteral(" (secret)") : QString());
    case Qt::ToolTipRole: return QString::fromStdString(entry.value);
    default: return {};
    }
}

void ImportPreviewDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    paintBackground(painter, option, index);

    const QRect area = option.rect.adjusted(12, 0, -12, 0);
    const bool selected = option.state & QStyle::State_Selected;
    const QColor primary = option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? primary : etherealSecondary(option.palette);

    painter->save();
    const QFont keyFont = fontFor(TextStyle::Subheadline, FontDesign::Monospaced);
    const QString key = index.data(ImportPreviewModel::KeyRole).toString();
    const QFontMetrics keyMetrics(keyFont);
    const QFont valueFont = fontFor(TextStyle::Caption);
    const QFontMetrics valueMetrics(valueFont);
    QString value = index.data(ImportPreviewModel::ValueRole).toString();
    value.replace(QLatin1Char('\n'), QChar(0x21B5));
    const bool secret = index.data(ImportPreviewModel::SecretRole).toBool();
    const int lockSide = 11;
    // The key is what a user checks here: it takes what room it needs, leaving the value at most two
    // fifths of the row (less when the value is short), and ends in "…" only beyond that.
    const int fixedGaps = 6 + (secret ? lockSide + 6 : 0) + 12;
    const int valueRoom = std::min(valueMetrics.horizontalAdvance(value), area.width() * 2 / 5);
    const int keyRoom = std::max(0, area.width() - fixedGaps - valueRoom);
    const int keyAdvance = keyMetrics.horizontalAdvance(key);
    const bool keyFits = keyAdvance <= keyRoom;
    const int keyWidth = keyFits ? keyAdvance : keyRoom;
    painter->setFont(keyFont);
    painter->setPen(primary);
    // A key that fits is drawn whole: eliding it to its own rounded width could still cut a letter.
    painter->drawText(QRect(area.left(), area.top(), keyWidth, area.height()),
                      Qt::AlignVCenter | Qt::AlignLeft | Qt::TextDontClip,
                      keyFits ? key : keyMetrics.elidedText(key, Qt::ElideRight, keyWidth));
    int left = area.left() + keyWidth + 6;
    if (secret) {
        const QPixmap lock =
            SymbolIcon::pixmap(importText::secretSymbol, QSize(lockSide, lockSide), secondary, devicePixelRatio(option));
        painter->drawPixmap(left, area.center().y() - lockSide / 2, lock);
        left += lockSide + 6;
    }
    const QRect valueRect(left + 12, area.top(), std::max(0, area.right() - left - 12), area.height());
    painter->setFont(valueFont);
    painter->setPen(secondary);
    painter->drawText(valueRect, Qt::AlignVCenter | Qt::AlignRight,
                      valueMetrics.elidedText(value, Qt::ElideRight, valueRect.width()));
    painter->restore();
}

QSize ImportPreviewDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {200, QFontMetrics(fontFor(TextStyle::Subheadline)).height() + 14};
}

} // namespace tolvo::app
