#include "Tolvo/UI/RebuildingListModel.hpp"

namespace tolvo::app {

RebuildingListModel::RebuildingListModel(QObject* parent) : QAbstractListModel(parent) {}

RebuildingListModel::~RebuildingListModel() {
    if (unsubscribe_) unsubscribe_();
}

void RebuildingListModel::rebuildOnChange(const ChangeSubscription& subscribe) {
    if (unsubscribe_) std::exchange(unsubscribe_, {})();
    if (subscribe) unsubscribe_ = subscribe([this] { rebuild(); });
}

int RebuildingListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : loadedRowCount(); }

QVariant RebuildingListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.model() != this || index.row() >= loadedRowCount()) return {};
    if (role == RowKeyRole) return keyOfRow(index.row());
    return dataOfRow(index.row(), role);
}

std::optional<int> RebuildingListModel::rowOfKey(const QString& key) const {
    for (int row = 0; row < loadedRowCount(); ++row)
        if (keyOfRow(row) == key) return row;
    return std::nullopt;
}

void RebuildingListModel::rebuild() {
    beginResetModel();
    reloadRows();
    endResetModel();
    emit rebuilt();
}

} // namespace tolvo::app
