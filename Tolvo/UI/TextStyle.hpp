#pragma once

#include <optional>

#include <QFont>

namespace tolvo::app {

// The text styles screens are written in, from the largest.
enum class TextStyle { LargeTitle, Title, Title2, Title3, Headline, Body, Callout, Subheadline, Footnote, Caption, Caption2 };

enum class FontDesign { Default, Monospaced, Rounded };

// The font of a text style, scaled from `base` (the application font when not given) so that Body is
// the base size and the other styles keep their proportions to it. Rounded has no Linux counterpart
// and draws in the default family. `weight` overrides the style's own weight.
QFont fontFor(TextStyle style, FontDesign design = FontDesign::Default, std::optional<QFont::Weight> weight = std::nullopt);
QFont fontFor(TextStyle style, const QFont& base, FontDesign design = FontDesign::Default,
              std::optional<QFont::Weight> weight = std::nullopt);

// A font given by size in design points, where 13 points is the body size; for the places a screen
// asks for a size rather than a style ("17 points, semibold").
QFont systemFont(qreal designPoints, QFont::Weight weight = QFont::Normal, FontDesign design = FontDesign::Default);
QFont systemFont(qreal designPoints, const QFont& base, QFont::Weight weight = QFont::Normal,
                 FontDesign design = FontDesign::Default);

} // namespace tolvo::app
