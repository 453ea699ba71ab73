#pragma once

#include <QString>

class QLabel;
class QMessageBox;
class QWidget;

namespace tolvo::app {

// Names, keys, values, notes and file names come from other programs (an assistant through
// tolvo-mcp) and from imported files: whatever they hold is shown as written. Qt guesses rich text
// for a label or message box whose text looks like markup, so that a project named "<b>web</b>" would
// show bold and one holding "<a href=...>" a link; every label of the application is therefore made
// here, plain, and every alert is made plain here.

// A label that shows `text` as written.
QLabel* plainLabel(const QString& text = {}, QWidget* parent = nullptr);
// Makes `label` show its text as written (and open no link).
void showAsPlainText(QLabel* label);
// The message box's text and informative text are shown as written.
void showAsPlainText(QMessageBox* box);

// A window title that shows `title` as written: Qt reads "[*]" in a title as the place of the
// unsaved-changes mark and drops it.
QString plainWindowTitle(const QString& title);

} // namespace tolvo::app
