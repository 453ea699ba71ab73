#pragma once

class QAction;
class QWidget;

namespace tolvo::app {

// Return or Enter in `field` (a single-line field, a switch, a closed combo box of an editor) runs
// `action`, the editor's Save, when it is enabled and shown, as a dialog's default button would. The
// key is kept by the field either way, so it never also reaches a button of the page. A multi-line
// field is not given this: Return there breaks the line.
void confirmOnReturn(QWidget* field, QAction* action);

} // namespace tolvo::app
