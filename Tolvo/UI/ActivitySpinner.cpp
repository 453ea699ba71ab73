#include "Tolvo/UI/ActivitySpinner.hpp"

#include <QPainter>
#include <QVariantAnimation>

namespace tolvo::app {

ActivitySpinner::ActivitySpinner(int size, QColor color, QWidget* parent)
    : QWidget(parent), color_(color), rotation_(new QVariantAnimation(this)) {
    setObjectName(QStringLiteral("activitySpinner"));
    setFixedSize(size, size);
    rotation_->setStartValue(0);
    rotation_->setEndValue(360);
    rotation_->setDuration(900);
    rotation_->setLoopCount(-1);
    connect(rotation_, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
}

void ActivitySpinner::showEvent(QShowEvent* event) {
    rotation_->start();
    QWidget::showEvent(event);
}

void ActivitySpinner::hideEvent(QHideEvent* event) {
    rotation_->stop();
    QWidget::hideEvent(event);
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max<qreal>(1.5, width() / 8.0);
    const QRectF arc = QRectF(rect()).adjusted(pen, pen, -pen, -pen);
    painter.setPen(QPen(color_, pen, Qt::SolidLine, Qt::RoundCap));
    painter.drawArc(arc, -rotation_->currentValue().toInt() * 16, 270 * 16);
}

} // namespace tolvo::app
