#pragma once

#include <QPalette>

class QApplication;
class QColor;
class QObject;

namespace tolvo::app {

// The contrast ratio (1 to 21) between `foreground`, laid over `background` with its alpha, and
// `background`, as accessibility guidelines measure it from relative luminance.
double contrastRatio(const QColor& foreground, const QColor& background);

// The least contrast a placeholder text keeps against its field, that of body text.
inline constexpr double minimumPlaceholderContrast = 4.5;

// The least contrast a sentence in a colour of its own (a warning under a field) keeps against the
// window, that of body text.
inline constexpr double minimumTextContrast = 4.5;

// `colour`, darkened on a light `background` or lightened on a dark one only as far as it takes to
// reach `minimum` contrast against it, so a tint such as a warning's orange stays recognisable and
// readable. A colour that reads already is returned as it is.
QColor readableAgainst(QColor colour, const QColor& background, double minimum = minimumTextContrast);

// `palette` with placeholder texts readable: in each colour group where the style's placeholder has
// less contrast against the field (Base) than minimumPlaceholderContrast, it becomes the text colour
// faded towards the field only as far as that contrast allows. Readable placeholders stay as they are.
QPalette withReadablePlaceholders(QPalette palette);

// Keeps the application's palette so: now, and after each change of the palette (a theme switch).
// Many dark themes give the placeholder a half-transparent text colour that fades into the field.
// Returns the object doing it, which `application` owns; deleting it stops it.
QObject* keepPlaceholdersReadable(QApplication& application);

// The least contrast of a check box's or radio button's outline against the window, that of any
// control's boundary (applicationStyle draws it so).
inline constexpr double minimumOutlineContrast = 3.0;

} // namespace tolvo::app
