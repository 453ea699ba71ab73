#pragma once

#include <QColor>
#include <QPalette>

namespace tolvo::app {

// The colours the maintenance screens give their symbols and texts, named by meaning so view models
// stay free of widgets; the pages turn them into colours for the current palette.
enum class Tint { primary, secondary, green, red, orange, blue, purple };

QColor colorOf(Tint tint, const QPalette& palette);

} // namespace tolvo::app
