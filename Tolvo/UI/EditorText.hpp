#pragma once

#include <QString>

class QPlainTextEdit;

namespace tolvo::app {

// The text of a multi-line editor exactly as it was typed or pasted, with each line break a line feed.
// QPlainTextEdit::toPlainText() also turns every no-break space (U+00A0) into a plain space, which would
// change values and notes on their way in; here only the editor's own paragraph separators between
// lines become "\n".
QString editorText(const QPlainTextEdit& editor);

} // namespace tolvo::app
