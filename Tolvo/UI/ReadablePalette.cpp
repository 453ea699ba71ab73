#include "Tolvo/UI/ReadablePalette.hpp"

#include <algorithm>
#include <cmath>

#include <QApplication>
#include <QColor>
#include <QEvent>

namespace tolvo::app {

namespace {

double linear(double channel) { return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4); }

double luminance(const QColor& color) {
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) + 0.0722 * linear(color.blueF());
}

// `top` laid over the opaque `bottom` with `top`'s alpha.
QColor over(const QColor& top, const QColor& bottom) {
    const double alpha = top.alphaF();
    const auto mix = [alpha](double a, double b) { return a * alpha + b * (1.0 - alpha); };
    return QColor::fromRgbF(static_cast<float>(mix(top.redF(), bottom.redF())),
                            static_cast<float>(mix(top.greenF(), bottom.greenF())),
                            static_cast<float>(mix(top.blueF(), bottom.blueF())));
}

class PlaceholderKeeper : public QObject {
public:
    explicit PlaceholderKeeper(QApplication& application) : QObject(&application) {
        apply();
        application.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::ApplicationPaletteChange) apply();
        return false;
    }

private:
    static void apply() {
        const QPalette current = QApplication::palette();
        const QPalette readable = withReadablePlaceholders(current);
        // Setting the same palette again would announce another change, and so on.
        if (readable != current) QApplication::setPalette(readable);
    }
};

} // namespace

double contrastRatio(const QColor& foreground, const QColor& background) {
    const QColor opaqueBackground = over(background, Qt::white);
    const double a = luminance(over(foreground, opaqueBackground));
    const double b = luminance(opaqueBackground);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

QColor readableAgainst(QColor colour, const QColor& background, double minimum) {
    colour.setAlpha(255);
    const bool lightBackground = luminance(over(background, Qt::white)) > 0.18;
    // Small steps in lightness keep the hue; a bounded number of them always ends (black or white
    // reach any contrast a caller can ask for).
    for (int step = 0; step < 40 && contrastRatio(colour, background) < minimum; ++step)
        colour = lightBackground ? colour.darker(106) : colour.lighter(106);
    return colour;
}

QPalette withReadablePlaceholders(QPalette palette) {
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor field = palette.color(group, QPalette::Base);
        if (contrastRatio(palette.color(group, QPalette::PlaceholderText), field) >= minimumPlaceholderContrast) continue;
        QColor text = palette.color(group, QPalette::Text);
        text.setAlpha(255);
        // The faintest text colour that still reads: placeholders stay lighter than what one types
        // where the text colour leaves room for it.
        QColor chosen = text;
        for (int percent = 40; percent < 100; percent += 5) {
            QColor candidate = text;
            candidate.setAlphaF(static_cast<float>(percent) / 100.0F);
            const QColor flat = over(candidate, over(field, Qt::white));
            if (contrastRatio(flat, field) >= minimumPlaceholderContrast) {
                chosen = flat;
                break;
            }
        }
        palette.setColor(group, QPalette::PlaceholderText, chosen);
    }
    return palette;
}

QObject* keepPlaceholdersReadable(QApplication& application) { return new PlaceholderKeeper(application); }

} // namespace tolvo::app
