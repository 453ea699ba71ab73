#include "Tolvo/UI/EditorText.hpp"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace tolvo::app {

QString editorText(const QPlainTextEdit& editor) {
    // The raw text holds the characters as they are, with U+2029 where one line (block) ends and the
    // next begins: every line break of the input ("\n", "\r\n", "\r", U+2029) became such a separator.
    QString text = editor.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace tolvo::app
