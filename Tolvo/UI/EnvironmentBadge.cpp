#include "Tolvo/UI/EnvironmentBadge.hpp"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>
#include <QPainterPath>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/SymbolIcon.hpp"
#include "Tolvo/UI/TextStyle.hpp"

namespace tolvo::app {

namespace {
constexpr int horizontalPadding = 10;
constexpr int verticalPadding = 6;
constexpr int symbolSpacing = 6;
// The system grey.
const QColor grey(0x8E, 0x8E, 0x93);

QFont nameFont() { return fontFor(TextStyle::Caption, FontDesign::Default, QFont::Medium); }
int symbolSize() { return QFontMetrics(fontFor(TextStyle::Caption2)).height(); }
} // namespace

EnvironmentBadge::EnvironmentBadge(const EnvironmentGroup& environment, bool isSelected, QWidget* parent)
    : EnvironmentBadge(QString::fromStdString(environment.name()), QString::fromStdString(environment.icon()), isSelected,
                       parent) {}

EnvironmentBadge::EnvironmentBadge(const QString& name, const QString& icon, bool isSelected, QWidget* parent)
    : QAbstractButton(parent), name_(name), icon_(icon) {
    setObjectName(QStringLiteral("environmentBadge"));
    setText(name);
    setAccessibleName(name);
    setCheckable(true);
    setChecked(isSelected);
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::toggled, this, qOverload<>(&QWidget::update));
}

QColor EnvironmentBadge::outlineColor() {
    QColor color = grey;
    color.setAlphaF(0.25);
    return color;
}

QColor EnvironmentBadge::selectedWashColor() {
    QColor color = grey;
    color.setAlphaF(0.15);
    return color;
}

QColor EnvironmentBadge::foregroundColor(const QPalette& palette, bool selected) {
    return selected ? palette.color(QPalette::WindowText) : etherealSecondary(palette);
}

QSize EnvironmentBadge::sizeHint() const {
    const QFontMetrics metrics(nameFont());
    const int width = horizontalPadding + symbolSize() + symbolSpacing + metrics.horizontalAdvance(name_) + horizontalPadding;
    const int height = verticalPadding + std::max(symbolSize(), metrics.height()) + verticalPadding;
    return {width, height};
}

void EnvironmentBadge::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds = QRectF(rect());
    const qreal radius = bounds.height() / 2.0;
    QPainterPath capsule;
    capsule.addRoundedRect(bounds, radius, radius);
    if (isSelected()) painter.fillPath(capsule, selectedWashColor());

    // The outline lies inside the edge: the shape inset by half the line width.
    const QRectF outline = bounds.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(hasFocus() ? palette().color(QPalette::Highlight) : outlineColor(), hasFocus() ? 2.0 : 1.0, Qt::SolidLine,
                        Qt::FlatCap, Qt::MiterJoin));
    painter.drawRoundedRect(outline, outline.height() / 2.0, outline.height() / 2.0);

    const QColor foreground = foregroundColor(palette(), isSelected());
    const int symbol = symbolSize();
    const QRect content = rect().adjusted(horizontalPadding, 0, -horizontalPadding, 0);
    const QRect symbolRect(content.left(), content.center().y() - symbol / 2, symbol, symbol);
    painter.drawPixmap(symbolRect.topLeft(), SymbolIcon::pixmap(icon_, symbolRect.size(), foreground, devicePixelRatioF()));
    painter.setFont(nameFont());
    painter.setPen(foreground);
    const QRect textRect(symbolRect.right() + 1 + symbolSpacing, content.top(),
                         content.right() - symbolRect.right() - symbolSpacing, content.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter, name_);
}

} // namespace tolvo::app
