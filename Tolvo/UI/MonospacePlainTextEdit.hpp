#pragma once

#include <QPlainTextEdit>

namespace tolvo::app {

// A plain-text editor for monospaced text (previews, pasted files) whose glyphs may reach past their
// line: in many monospaced fonts "_" lies below the line's box. A repaint of the next line alone
// would clear that part and never draw the line above again, so `STRIPE_KEY` came to read
// `STRIPE KEY`; here every repaint also draws the lines next to the changed area (clipped to it).
class MonospacePlainTextEdit : public QPlainTextEdit {
public:
    using QPlainTextEdit::QPlainTextEdit;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace tolvo::app
