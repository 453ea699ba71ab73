#pragma once

#include <functional>

#include <QString>

#include "Tolvo/UI/RebuildingListModel.hpp"

class QAbstractItemView;
class QFont;
class QLabel;
class QLineEdit;
class QListView;
class QVBoxLayout;
class QWidget;

namespace tolvo::app {

// The pieces every page listing records is built of, so the lists look and behave alike.

// The search field above a list: a magnifying glass in front, a clear button, named `name`.
// Escape in the field clears it; on an empty field Escape does what it does without the field (an
// editor's Cancel, a sheet's close). Ctrl+F (the platform's Find) anywhere in the window puts the focus
// in the field with its text selected, through the action "<name>FindAction" of `parent`, the page.
QLineEdit* makeSearchField(const QString& name, const QString& prompt, const QString& accessibleName, QWidget* parent);

// Arrow keys between the search field and its list: Down (or Page Down) in the field moves the focus
// into the list, onto its current row or else its first; Up on the list's first row goes back to the
// field. Without it a keyboard user reaches the rows only by Tab.
void leadSearchIntoList(QLineEdit* search, QAbstractItemView* list);

// The page's column: the search field in its row at the top, then whatever the caller adds (the
// content, with stretch 1).
QVBoxLayout* searchPageLayout(QWidget* page, QLineEdit* search);

// A list of records: one row selected at a time, alternating colours, uniform rows scrolled by pixel,
// no frame, hover tracked for the row delegate, the paging keys of addPagingKeys; its selection and
// scroll position survive rebuilds.
void styleRecordList(QListView* list);

// Home, End, Page Up and Page Down in `list` move the current row to the first or last row one can
// choose, or a viewport's height up or down, passing over rows that cannot be chosen (section
// headers). Qt's own handling stops at such a row, or at the rows a batched layout has not placed yet.
void addPagingKeys(QAbstractItemView* list);

// Runs `remove`, which deletes the record of the row whose `keyRole` data is `rowKey` and says
// whether it did. When it did and no row is current any more, the row that took its place becomes
// current (the next one, or the one before when it was the last) and the list has the keyboard focus,
// so a keyboard user goes on from where they were.
void removeKeepingNeighbour(QAbstractItemView* list, const QString& rowKey, const std::function<bool()>& remove,
                            int keyRole = RebuildingListModel::RowKeyRole);
// The same for a removal that finishes later (once the store's write lock was had): the neighbour is
// chosen now, and the returned function, called with whether the record was deleted, makes it current.
std::function<void(bool removed)> keepNeighbourOnRemoval(QAbstractItemView* list, const QString& rowKey,
                                                         int keyRole = RebuildingListModel::RowKeyRole);

// The list under its section header (the subheadline, semibold and secondary), laid out in `pane`.
QLabel* listSectionHeader(const QString& text, const QString& name, QWidget* parent);
void layOutHeadedList(QWidget* pane, QLabel* header, QListView* list);

// A centred, word-wrapped label in `font` (the texts of an empty or no-results state).
QLabel* centredLabel(const QString& text, const QFont& font, QWidget* parent);

// The "No results" state of a search: the magnifying glass, a title the page sets to the search
// text's message, and the shared description. Named "<namePrefix>UnavailableView", its title
// "<namePrefix>UnavailableTitle" and its message "<namePrefix>UnavailableMessage".
QWidget* searchUnavailableView(const QString& namePrefix, QLabel** title, QWidget* parent);

} // namespace tolvo::app
