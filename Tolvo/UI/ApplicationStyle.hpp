#pragma once

class QString;
class QStyle;

namespace tolvo::app {

// The application's style: `baseStyle` (the platform's or the user's -style) with two changes.
// - The outline of check boxes and radio buttons is drawn again in a dark palette, where styles draw
//   it darker than the window and it disappears; the least contrast of an outline against the window
//   is that of any control's boundary, minimumOutlineContrast.
// - The standard icons every window asks for while it is built (a toolbar's overflow button, a search
//   field's clear button) come from the symbol set. The styles' own are bitmaps, and reading the
//   first bitmap finds and loads every image-format plugin on the way to the window's first paint.
QStyle* applicationStyle(const QString& baseStyle);

} // namespace tolvo::app
