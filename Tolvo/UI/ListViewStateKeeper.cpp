/*
 * Keeps a list view's place across model changes. Before a reset it records the selected, current
 * and top-visible rows by the string in keyRole, plus the scroll positions; after the reset it
 * finds those rows again by that key. Around row inserts and removals it keeps only the scroll
 * place, anchored on a persistent index of the top row. Each remember step must come before its
 * restore step, which the model's about-to and done signal pairs provide.
 */
#include "Tolvo/UI/ListViewStateKeeper.hpp"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QListView>
#include <QScrollBar>

namespace tolvo::app {

// Parented to the view, it is destroyed with it. Only the model the view has at construction is
// watched; with none, the keeper stays idle.
ListViewStateKeeper::ListViewStateKeeper(QAbstractItemView* view, int keyRole) : QObject(view), view_(view), keyRole_(keyRole) {
    setObjectName(QStringLiteral("listViewStateKeeper"));
    QAbstractItemModel* model = view->model();
    if (model == nullptr) return;
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &ListViewStateKeeper::remember);
    connect(model, &QAbstractItemModel::modelReset, this, &ListViewStateKeeper::restore);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this, &ListViewStateKeeper::rememberScroll);
    connect(model, &QAbstractItemModel::rowsAboutToBeRemoved, this, &ListViewStateKeeper::rememberScroll);
    connect(model, &QAbstractItemModel::rowsInserted, this, &ListViewStateKeeper::restoreScroll);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &ListViewStateKeeper::restoreScroll);
}

void ListViewStateKeeper::rememberScroll() {
    const QScrollBar* vertical = view_->verticalScrollBar();
    wasAtTop_ = vertical->value() <= vertical->minimum();
    verticalValue_ = vertical->value();
    // The row under the viewport's first pixel anchors the place. Its top is negative when the row
    // is partly scrolled out.
    const QModelIndex anchor = view_->indexAt(QPoint(1, 1));
    // The persistent index follows its row through inserts and removals, and becomes invalid if
    // that row is removed.
    anchorIndex_ = anchor;
    if (anchor.isValid()) anchorOffset_ = view_->visualRect(anchor).top();
}

void ListViewStateKeeper::restoreScroll() {
    if (wasAtTop_) {
        // The view stays at the top by itself, so new rows at the head come into sight.
        anchorIndex_ = QPersistentModelIndex();
        return;
    }
    // The places of the rows are needed now, not at the view's next delayed layout.
    layOutEveryRow(view_);
    QScrollBar* vertical = view_->verticalScrollBar();
    if (anchorIndex_.isValid()) {
        view_->scrollTo(anchorIndex_, QAbstractItemView::PositionAtTop);
        if (view_->verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
            vertical->setValue(vertical->value() + view_->visualRect(anchorIndex_).top() - anchorOffset_);
    } else {
        // Without an anchor, for example when it was removed, the raw scroll value is brought
        // back.
        vertical->setValue(verticalValue_);
    }
    // Cleared so a later restore never reuses a stale anchor.
    anchorIndex_ = QPersistentModelIndex();
}

void layOutEveryRow(QAbstractItemView* view) {
    auto* list = qobject_cast<QListView*>(view);
    if (list == nullptr || list->layoutMode() != QListView::Batched) {
        view->doItemsLayout();
        return;
    }
    // Batched mode lays rows out over several passes. SinglePass places every row at once, and the
    // original mode returns afterwards.
    list->setLayoutMode(QListView::SinglePass);
    list->doItemsLayout();
    list->setLayoutMode(QListView::Batched);
}

void ListViewStateKeeper::remember() {
    // Cleared first, so keys from an earlier reset can never come back.
    selectedKeys_.clear();
    currentKey_.clear();
    anchorKey_.clear();
    if (QItemSelectionModel* selection = view_->selectionModel()) {
        // Rows are remembered by their key string. Rows sharing a key all map back to the first
        // match.
        for (const QModelIndex& index : selection->selectedRows()) selectedKeys_.append(index.data(keyRole_).toString());
        if (selection->currentIndex().isValid()) currentKey_ = selection->currentIndex().data(keyRole_).toString();
    }
    const QScrollBar* vertical = view_->verticalScrollBar();
    wasAtTop_ = vertical->value() <= vertical->minimum();
    verticalValue_ = vertical->value();
    // The horizontal position is kept only across resets; rememberScroll leaves it alone.
    horizontalValue_ = view_->horizontalScrollBar()->value();
    const QModelIndex anchor = view_->indexAt(QPoint(1, 1));
    if (anchor.isValid()) {
        anchorKey_ = anchor.data(keyRole_).toString();
        anchorOffset_ = view_->visualRect(anchor).top();
    }
}

QModelIndex ListViewStateKeeper::indexOfKey(const QString& key) const {
    QAbstractItemModel* model = view_->model();
    const QModelIndexList found =
        model->match(model->index(0, 0, view_->rootIndex()), keyRole_, key, 1, Qt::MatchExactly | Qt::MatchCaseSensitive);
    return found.isEmpty() ? QModelIndex() : found.first();
}

void ListViewStateKeeper::restore() {
    QItemSelectionModel* selection = view_->selectionModel();
    if (selection != nullptr) {
        QItemSelection restored;
        for (const QString& key : std::as_const(selectedKeys_)) {
            const QModelIndex index = indexOfKey(key);
            if (index.isValid()) restored.select(index, index);
        }
        // The restored rows replace the selection. When no key is found, the selection stays as
        // the reset left it.
        if (!restored.isEmpty()) selection->select(restored, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        if (!currentKey_.isEmpty()) {
            const QModelIndex current = indexOfKey(currentKey_);
            // NoUpdate moves the current row without disturbing the selection just restored.
            if (current.isValid()) selection->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        }
    }

    // The view lays its rows out lazily after a reset; the scroll range is needed now, and all of it
    // when the rows to bring back may lie beyond a first batch.
    if (wasAtTop_)
        view_->doItemsLayout();
    else
        layOutEveryRow(view_);
    QScrollBar* vertical = view_->verticalScrollBar();
    const QModelIndex anchor = anchorKey_.isEmpty() ? QModelIndex() : indexOfKey(anchorKey_);
    if (wasAtTop_) {
        // A view at the top stays there, so rows added at the head come into sight.
        vertical->setValue(vertical->minimum());
    } else if (anchor.isValid()) {
        // Same anchoring as in restoreScroll, with the anchor found by key instead of by
        // persistent index.
        view_->scrollTo(anchor, QAbstractItemView::PositionAtTop);
        if (view_->verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
            vertical->setValue(vertical->value() + view_->visualRect(anchor).top() - anchorOffset_);
    } else {
        vertical->setValue(verticalValue_);
    }
    // The horizontal position is restored in every case.
    view_->horizontalScrollBar()->setValue(horizontalValue_);
}

} // namespace tolvo::app
