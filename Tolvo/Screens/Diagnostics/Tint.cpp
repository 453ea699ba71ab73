#include "Tolvo/Screens/Diagnostics/Tint.hpp"

#include "Tolvo/UI/ListStyle.hpp"

namespace tolvo::app {

QColor colorOf(Tint tint, const QPalette& palette) {
    // Darker than the pure hues, so that text in them stays readable on a light background.
    switch (tint) {
    case Tint::primary: return palette.color(QPalette::WindowText);
    case Tint::secondary: return etherealSecondary(palette);
    case Tint::green: return QColor(0x1E, 0x8E, 0x3E);
    case Tint::red: return QColor(0xD7, 0x00, 0x15);
    case Tint::orange: return QColor(0xC9, 0x6A, 0x00);
    case Tint::blue: return QColor(0x00, 0x6A, 0xD6);
    case Tint::purple: return QColor(0x8E, 0x44, 0xAD);
    }
    return palette.color(QPalette::WindowText);
}

} // namespace tolvo::app
