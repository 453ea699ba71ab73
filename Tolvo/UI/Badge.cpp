#include "Tolvo/UI/Badge.hpp"

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "Tolvo/UI/TextStyle.hpp"

namespace tolvo::app {

namespace {
constexpr int horizontalPadding = 6;
constexpr int verticalPadding = 2;
constexpr qreal washOpacity = 0.15;
} // namespace

Badge::Badge(const QString& text, BadgeStyle style, QWidget* parent) : QWidget(parent), text_(text), style_(style) {
    setObjectName(QStringLiteral("badge"));
    setAccessibleName(text);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor Badge::color(BadgeStyle style) {
    switch (style) {
    case BadgeStyle::info: return QColor(0x00, 0x7A, 0xFF);
    case BadgeStyle::warning: return QColor(0xFF, 0x95, 0x00);
    case BadgeStyle::success: return QColor(0x34, 0xC7, 0x59);
    }
    return QColor(0x00, 0x7A, 0xFF);
}

QFont Badge::font() { return fontFor(TextStyle::Caption2, FontDesign::Default, QFont::Medium); }

QSize Badge::sizeFor(const QString& text) {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text) + 2 * horizontalPadding, metrics.height() + 2 * verticalPadding};
}

void Badge::paint(QPainter& painter, const QRect& rect, const QString& text, BadgeStyle style) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor tint = color(style);
    QColor wash = tint;
    wash.setAlphaF(washOpacity);
    QPainterPath capsule;
    const qreal radius = rect.height() / 2.0;
    capsule.addRoundedRect(QRectF(rect), radius, radius);
    painter.fillPath(capsule, wash);
    painter.setFont(font());
    painter.setPen(tint);
    painter.drawText(rect, Qt::AlignCenter, text);
    painter.restore();
}

void Badge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    paint(painter, QRect(QPoint(0, 0), sizeFor(text_)), text_, style_);
}

} // namespace tolvo::app
