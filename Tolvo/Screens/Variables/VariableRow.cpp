#include "Tolvo/Screens/Variables/VariableRow.hpp"

#include <algorithm>

#include <QPainter>
#include <QStringList>

#include "TolvoCore/Models/Variable.hpp"
#include "Tolvo/Screens/Variables/VariableText.hpp"
#include "Tolvo/UI/Badge.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"

namespace tolvo::app {

namespace {
constexpr int horizontalMargin = 12;
constexpr int verticalPadding = 4;
constexpr int lineSpacing = 2;
constexpr int itemSpacing = 4;
constexpr int trailingGap = 8;
// Green of the copy confirmation, red of the note that nothing was copied.
const QColor confirmationGreen(0x34, 0xC7, 0x59);
const QColor failureRed(0xFF, 0x3B, 0x30);

QFont keyFont() { return fontFor(TextStyle::Body, FontDesign::Monospaced, QFont::Medium); }
QFont valueFont() { return fontFor(TextStyle::Callout, FontDesign::Monospaced); }
QFont captionFont() { return fontFor(TextStyle::Caption); }

// The row has one line for the value and one for the notes: a text with line breaks is joined into
// one line (each break a space), then cut with an ellipsis where it does not fit.
QString oneLine(QString text) {
    for (const QChar lineBreak : {QChar(u'\n'), QChar(u'\r'), QChar(QChar::LineSeparator), QChar(QChar::ParagraphSeparator)})
        text.replace(lineBreak, QLatin1Char(' '));
    return text;
}

int firstLineHeight() { return std::max(QFontMetrics(keyFont()).height(), Badge::sizeFor(variableText::sharedBadge).height()); }
int secondLineHeight() { return std::max(QFontMetrics(valueFont()).height(), QFontMetrics(captionFont()).height()); }
} // namespace

VariableRowTexts variableRowTexts(const Variable& variable, CopyFlash flash, bool showSharedBadge) {
    VariableRowTexts texts;
    texts.key = QString::fromStdString(variable.key());
    texts.flash = flash;
    switch (flash) {
    case CopyFlash::copied: texts.value = variableText::copied; break;
    case CopyFlash::failed: texts.value = variableText::copyFailed; break;
    case CopyFlash::none:
        texts.value = variable.isSecret() ? variableText::secretMask : QString::fromStdString(variable.value());
        break;
    }
    if (showSharedBadge) texts.sharedBadge = variableText::sharedBadge;
    // Notes made of blanks are shown as they are: only absent or empty notes show nothing.
    if (const auto& notes = variable.notes(); notes && !notes->empty()) texts.notes = QString::fromStdString(*notes);
    return texts;
}

QString accessibleRowText(const VariableRowTexts& texts) {
    QStringList parts{texts.key};
    if (texts.flash != CopyFlash::none)
        parts << texts.value;
    else if (texts.value == variableText::secretMask)
        parts << QStringLiteral("secret value");
    else
        parts << texts.value;
    if (texts.sharedBadge) parts << *texts.sharedBadge;
    if (texts.notes) parts << *texts.notes;
    return parts.join(QStringLiteral(", "));
}

VariableRowDelegate::VariableRowDelegate(QObject* parent) : RowDelegate(parent) {}

int VariableRowDelegate::rowHeight() {
    return verticalPadding + firstLineHeight() + lineSpacing + secondLineHeight() + verticalPadding;
}

void VariableRowDelegate::paintRow(QPainter& painter, const QRect& rect, const VariableRowTexts& texts, const QPalette& palette,
                                   bool selected, qreal devicePixelRatio) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    const QColor secondary = selected ? primary : etherealSecondary(palette);
    const QRect content = rect.adjusted(horizontalMargin, verticalPadding, -horizontalMargin, -verticalPadding);

    // First line: the key, and the badge held at the trailing end.
    const QRect first(content.left(), content.top(), content.width(), firstLineHeight());
    int keyRight = first.right();
    if (texts.sharedBadge) {
        const QSize badgeSize = Badge::sizeFor(*texts.sharedBadge);
        const QRect badge(first.right() - badgeSize.width() + 1, first.center().y() - badgeSize.height() / 2 + 1,
                          badgeSize.width(), badgeSize.height());
        Badge::paint(painter, badge, *texts.sharedBadge, Badge::BadgeStyle::info);
        keyRight = badge.left() - itemSpacing - 1;
    }
    const QFontMetrics keyMetrics(keyFont());
    painter.setFont(keyFont());
    painter.setPen(primary);
    const QRect keyRect(first.left(), first.top(), std::max(0, keyRight - first.left() + 1), first.height());
    painter.drawText(keyRect, Qt::AlignLeft | Qt::AlignVCenter,
                     keyMetrics.elidedText(texts.key, Qt::ElideRight, keyRect.width()));

    // Second line: the value (or the confirmation), and the notes at the trailing end.
    const QRect second(content.left(), first.bottom() + 1 + lineSpacing, content.width(), secondLineHeight());
    int valueRight = second.right();
    if (texts.notes) {
        const QFontMetrics notesMetrics(captionFont());
        const QString notes = oneLine(*texts.notes);
        // The notes take at most half the line, so the value always keeps room.
        // (Two pixels more than the advance, so rounding never elides notes that fit.)
        const int notesWidth = std::min(notesMetrics.horizontalAdvance(notes) + 2, second.width() / 2);
        const QRect notesRect(second.right() - notesWidth + 1, second.top(), notesWidth, second.height());
        painter.setFont(captionFont());
        painter.setPen(secondary);
        painter.drawText(notesRect, Qt::AlignRight | Qt::AlignVCenter,
                         notesMetrics.elidedText(notes, Qt::ElideRight, notesRect.width()));
        valueRight = notesRect.left() - trailingGap - 1;
    }
    const QRect valueRect(second.left(), second.top(), std::max(0, valueRight - second.left() + 1), second.height());
    if (texts.flash != CopyFlash::none) {
        const bool copied = texts.flash == CopyFlash::copied;
        const QColor colour = selected ? primary : copied ? confirmationGreen : failureRed;
        const QFontMetrics metrics(captionFont());
        const int symbol = metrics.height() - 2;
        painter.drawPixmap(QPoint(valueRect.left(), valueRect.center().y() - symbol / 2 + 1),
                           SymbolIcon::pixmap(copied ? variableText::copiedSymbol : variableText::copyFailedSymbol,
                                              QSize(symbol, symbol), colour, devicePixelRatio));
        painter.setFont(captionFont());
        painter.setPen(colour);
        painter.drawText(valueRect.adjusted(symbol + itemSpacing, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, texts.value);
    } else {
        const QFontMetrics metrics(valueFont());
        painter.setFont(valueFont());
        painter.setPen(secondary);
        painter.drawText(valueRect, Qt::AlignLeft | Qt::AlignVCenter,
                         metrics.elidedText(oneLine(texts.value), Qt::ElideRight, valueRect.width()));
    }
    painter.restore();
}

void VariableRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
    paintBackground(painter, option, index);

    const QVariant data = index.data(TextsRole);
    if (!data.canConvert<VariableRowTexts>()) return;
    const bool selected = (option.state & QStyle::State_Selected) != 0;
    paintRow(*painter, option.rect, data.value<VariableRowTexts>(), option.palette, selected, devicePixelRatio(option));
}

VariableRow::VariableRow(const Variable& variable, CopyFlash flash, bool showSharedBadge, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("variableRow"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setTexts(variableRowTexts(variable, flash, showSharedBadge));
}

void VariableRow::setTexts(const VariableRowTexts& texts) {
    texts_ = texts;
    setAccessibleName(accessibleRowText(texts_));
    update();
}

QSize VariableRow::sizeHint() const { return {320, VariableRowDelegate::rowHeight()}; }

void VariableRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    VariableRowDelegate::paintRow(painter, rect(), texts_, palette(), false, devicePixelRatioF());
}

QSize VariableRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {std::max(option.rect.width(), 200), rowHeight()};
}

} // namespace tolvo::app
