#include "Tolvo/UI/MonospacePlainTextEdit.hpp"

#include <QPaintEvent>

namespace tolvo::app {

void MonospacePlainTextEdit::paintEvent(QPaintEvent* event) {
    const int spill = fontMetrics().lineSpacing();
    QPaintEvent wider(event->rect().adjusted(0, -spill, 0, spill));
    QPlainTextEdit::paintEvent(&wider);
}

} // namespace tolvo::app
