#include "Tolvo/UI/CircularProgressView.hpp"

#include <algorithm>
#include <cmath>

#include <QPainter>

#include "Tolvo/UI/ListStyle.hpp"
#include "Tolvo/UI/TextStyle.hpp"

namespace tolvo::app {

namespace {
double shownFraction(double progress) { return std::isfinite(progress) ? std::clamp(progress, 0.0, 1.0) : 0.0; }
} // namespace

CircularProgressView::CircularProgressView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("circularProgress"));
    setFixedSize(24, 24);
}

void CircularProgressView::setProgress(double progress) {
    progress_ = progress;
    update();
}

int CircularProgressView::displayedNumber() const { return static_cast<int>(std::trunc(shownFraction(progress_) * 100)); }

void CircularProgressView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF ring = QRectF(rect()).adjusted(1, 1, -1, -1);

    QColor track = etherealSecondary(palette());
    track.setAlphaF(0.2f);
    painter.setPen(QPen(track, 2));
    painter.drawEllipse(ring);

    painter.setPen(QPen(palette().color(QPalette::WindowText), 2, Qt::SolidLine, Qt::RoundCap));
    // Qt counts angles in sixteenths of a degree, counter-clockwise from three o'clock.
    painter.drawArc(ring, 90 * 16, -static_cast<int>(shownFraction(progress_) * 360 * 16));

    painter.setPen(etherealSecondary(palette()));
    QFont font = systemFont(8, QFont::DemiBold, FontDesign::Rounded);
    font.setPixelSize(8);
    painter.setFont(font);
    painter.drawText(rect(), Qt::AlignCenter, QString::number(displayedNumber()));
}

} // namespace tolvo::app
