#pragma once

#include <QColor>
#include <QWidget>

class QVariantAnimation;

namespace tolvo::app {

// An indeterminate busy indicator: an arc turning for as long as it is shown. Named "activitySpinner".
class ActivitySpinner : public QWidget {
    Q_OBJECT

public:
    explicit ActivitySpinner(int size, QColor color, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QColor color_;
    QVariantAnimation* rotation_;
};

} // namespace tolvo::app
