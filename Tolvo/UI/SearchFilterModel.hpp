#pragma once

#include <QList>
#include <QSortFilterProxyModel>

namespace tolvo::app {

// Narrows a list to the rows whose text, in any of the searched roles, contains the search text,
// ignoring letter case (accents count). Composed and decomposed spellings of a letter match each
// other, as the user cannot tell them apart. An empty search shows every row; the order of the rows
// never changes.
class SearchFilterModel : public QSortFilterProxyModel {
    Q_OBJECT

public:
    explicit SearchFilterModel(QObject* parent = nullptr);

    QString searchText() const { return searchText_; }
    void setSearchText(const QString& text);
    void setSearchRoles(const QList<int>& roles);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    QString searchText_;
    QString normalizedSearchText_;
    QList<int> roles_{Qt::DisplayRole};
};

} // namespace tolvo::app
