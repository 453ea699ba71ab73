#pragma once

#include <QColor>
#include <QFont>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

class QPainter;

namespace tolvo::app {

// A small capsule label ("Shared" on a variable row): the text in its style's colour on a faint
// wash of the same colour. The painting is shared with list delegates, which draw badges without a
// widget.
class Badge : public QWidget {
    Q_OBJECT

public:
    enum class BadgeStyle { info, warning, success };

    Badge(const QString& text, BadgeStyle style, QWidget* parent = nullptr);

    const QString& text() const { return text_; }
    BadgeStyle style() const { return style_; }

    // Blue, orange and green.
    static QColor color(BadgeStyle style);
    static QFont font();
    // The padded size of a badge showing `text`.
    static QSize sizeFor(const QString& text);
    // Draws the badge in `rect` (normally sizeFor(text), placed by the caller).
    static void paint(QPainter& painter, const QRect& rect, const QString& text, BadgeStyle style);

    QSize sizeHint() const override { return sizeFor(text_); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    BadgeStyle style_;
};

} // namespace tolvo::app
