#include "Tolvo/UI/SearchFilterModel.hpp"

namespace tolvo::app {

SearchFilterModel::SearchFilterModel(QObject* parent) : QSortFilterProxyModel(parent) { setDynamicSortFilter(true); }

void SearchFilterModel::setSearchText(const QString& text) {
    if (text == searchText_) return;
    searchText_ = text;
    normalizedSearchText_ = text.normalized(QString::NormalizationForm_C);
    invalidateRowsFilter();
}

void SearchFilterModel::setSearchRoles(const QList<int>& roles) {
    roles_ = roles;
    invalidateRowsFilter();
}

bool SearchFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
    if (searchText_.isEmpty()) return true;
    const QModelIndex index = sourceModel()->index(sourceRow, 0, sourceParent);
    for (int role : roles_)
        if (index.data(role)
                .toString()
                .normalized(QString::NormalizationForm_C)
                .contains(normalizedSearchText_, Qt::CaseInsensitive))
            return true;
    return false;
}

} // namespace tolvo::app
