#include "Tolvo/UI/TextStyle.hpp"

#include <algorithm>

#include <QApplication>
#include <QFontDatabase>

namespace tolvo::app {

namespace {

// Design sizes in points of each style on a 13-point body, and its weight.
struct StyleMetrics {
    qreal designPoints;
    QFont::Weight weight;
};

StyleMetrics metricsOf(TextStyle style) {
    switch (style) {
    case TextStyle::LargeTitle: return {26, QFont::Normal};
    case TextStyle::Title: return {22, QFont::Normal};
    case TextStyle::Title2: return {17, QFont::Normal};
    case TextStyle::Title3: return {15, QFont::Normal};
    case TextStyle::Headline: return {13, QFont::Bold};
    case TextStyle::Body: return {13, QFont::Normal};
    case TextStyle::Callout: return {12, QFont::Normal};
    case TextStyle::Subheadline: return {11, QFont::Normal};
    case TextStyle::Footnote: return {10, QFont::Normal};
    case TextStyle::Caption: return {10, QFont::Normal};
    case TextStyle::Caption2: return {10, QFont::Normal};
    }
    return {13, QFont::Normal};
}

constexpr qreal bodyDesignPoints = 13;
// Linux desktops default to smaller body text than the design size; small print is kept at no less
// than this share of the body so that it stays readable.
constexpr qreal smallestShareOfBody = 0.8;

} // namespace

QFont systemFont(qreal designPoints, const QFont& base, QFont::Weight weight, FontDesign design) {
    QFont font = design == FontDesign::Monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : base;
    const qreal bodySize = base.pointSizeF() > 0 ? base.pointSizeF() : 10.0;
    const qreal size = std::max(bodySize * designPoints / bodyDesignPoints, bodySize * smallestShareOfBody);
    font.setPointSizeF(size);
    font.setWeight(weight);
    if (design == FontDesign::Monospaced) font.setStyleHint(QFont::Monospace);
    return font;
}

QFont systemFont(qreal designPoints, QFont::Weight weight, FontDesign design) {
    return systemFont(designPoints, QApplication::font(), weight, design);
}

QFont fontFor(TextStyle style, const QFont& base, FontDesign design, std::optional<QFont::Weight> weight) {
    const StyleMetrics metrics = metricsOf(style);
    return systemFont(metrics.designPoints, base, weight.value_or(metrics.weight), design);
}

QFont fontFor(TextStyle style, FontDesign design, std::optional<QFont::Weight> weight) {
    return fontFor(style, QApplication::font(), design, weight);
}

} // namespace tolvo::app
