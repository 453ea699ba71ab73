#pragma once

#include <QWidget>

namespace tolvo::app {

// A ring filled clockwise from the top to `progress` (0 to 1), with the percentage as a whole number
// in its middle. A value that is not a number shows as an empty ring with 0; values outside 0...1 are
// drawn clamped. Named "circularProgress".
class CircularProgressView : public QWidget {
    Q_OBJECT

public:
    explicit CircularProgressView(QWidget* parent = nullptr);

    double progress() const { return progress_; }
    void setProgress(double progress);
    // The number in the ring: progress × 100, cut toward zero.
    int displayedNumber() const;

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double progress_ = 0;
};

} // namespace tolvo::app
