#pragma once

#include <functional>

#include <QModelIndex>

class QAbstractItemView;
class QAction;
class QKeyEvent;
class QMenu;
class QString;

namespace tolvo::app {

// Gives the rows of a list their context menu: on a right click over a row (or the menu key or
// Shift+F10 for the current row), a menu filled by `fillMenu` for that row pops up (nothing happens
// over empty space or when it stays empty). The menu is a child of the view named "rowContextMenu" and deletes itself once
// closed.
void attachRowContextMenu(QAbstractItemView* view, std::function<void(QMenu& menu, const QModelIndex& row)> fillMenu);

// What a key pressed on a list's current row asks for, the same in every list: Return or Enter opens
// the row, Delete or Backspace deletes it.
enum class RowKeyAction { none, open, remove };
RowKeyAction rowKeyAction(const QKeyEvent& key);

// A menu item with its symbol, the text shown as it is (an "&" is no mnemonic), named `name` for tests.
QAction* addMenuAction(QMenu& menu, const QString& symbol, const QString& text, const char* name);

} // namespace tolvo::app
