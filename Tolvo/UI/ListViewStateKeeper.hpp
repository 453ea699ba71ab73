#pragma once

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QStringList>

#include "Tolvo/UI/RebuildingListModel.hpp"

class QAbstractItemView;

namespace tolvo::app {

// Keeps an item view's selection, current row and scroll position across resets of its model (a
// rebuild of a RebuildingListModel, directly or through proxies), matching rows by their key. Rows
// whose key is gone drop out of the selection. A view scrolled to the very top stays at the top, so
// new rows at the head of the list come into sight; otherwise the row that was at the top of the view
// stays there. Rows inserted or removed without a reset (a few rows changed by another program) keep
// the row that was at the top of the view in its place the same way; Qt keeps the selection itself.
// Create it after the view has its model; it lives as a child of the view.
// Lays out every row of `view` now. A list view laid out in batches otherwise knows only the places
// of its first rows for a while, so scrolling to a row further down would do nothing.
void layOutEveryRow(QAbstractItemView* view);

class ListViewStateKeeper : public QObject {
    Q_OBJECT

public:
    explicit ListViewStateKeeper(QAbstractItemView* view, int keyRole = RebuildingListModel::RowKeyRole);

private:
    void remember();
    void restore();
    void rememberScroll();
    void restoreScroll();
    QModelIndex indexOfKey(const QString& key) const;

    QAbstractItemView* view_;
    int keyRole_;
    QStringList selectedKeys_;
    QString currentKey_;
    QString anchorKey_;
    QPersistentModelIndex anchorIndex_; // the top row across an insertion or removal
    int anchorOffset_ = 0;
    bool wasAtTop_ = true;
    int verticalValue_ = 0;
    int horizontalValue_ = 0;
};

} // namespace tolvo::app
