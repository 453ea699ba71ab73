#pragma once

#include <QString>

class QLabel;
class QWidget;

namespace tolvo::app {

// What a screen reader gets from the application's widgets, where Qt's own answer would be wrong:
// a combo box is named for what it chooses (its accessible name or its label) and read with its
// choice as its value, where Qt on Linux names it by its choice; the section index strip is a list of
// its titles. Needs the QApplication: Qt installs its own widget interfaces with it and asks the
// newest factory first. Calling it again does nothing.
void installAccessibleInterfaces();

// A picture that repeats what the text beside it says (a section's symbol, a row's symbol before its
// title): it keeps no name, and readers pass over it. A picture that says something of its own (a
// status, a lock, a check mark) is named instead.
void markDecorative(QWidget* picture);
bool isDecorative(const QWidget* widget);

// A value read with what it is. The label shows `value`; a reader hears "2 Projects" (a count over
// its caption) or "Key: TOKEN" (a value in the row of its caption). Set again with every new value,
// so the name never lags behind what the label shows.
void showCountedValue(QLabel* label, const QString& value, const QString& caption);
void showCaptionedValue(QLabel* label, const QString& caption, const QString& value);

} // namespace tolvo::app
