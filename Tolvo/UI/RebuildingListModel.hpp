#pragma once

#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include <QAbstractListModel>
#include <QString>

namespace tolvo::app {

// A list model that rebuilds all its rows whenever its source of data says it changed (the model
// context after a save or a change by another program). Each row has a stable key (a record's UUID
// text), so a view kept by ListViewStateKeeper holds its selection and scroll position across rebuilds.
class RebuildingListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // The row's key (QString). Models add their own roles from FirstCustomRole on.
    static constexpr int RowKeyRole = Qt::UserRole;
    static constexpr int FirstCustomRole = Qt::UserRole + 1;

    // Subscribes to a change source: given the callback to run on each change, it returns the
    // function that ends the subscription (run when the model goes away or is given another source).
    using ChangeSubscription = std::function<std::function<void()>(std::function<void()> onChange)>;

    explicit RebuildingListModel(QObject* parent = nullptr);
    ~RebuildingListModel() override;

    void rebuildOnChange(const ChangeSubscription& subscribe);

    // Rebuilds whenever `sender` emits `signal` (any Qt signal).
    template <class Sender, class Signal>
    void rebuildOn(const Sender* sender, Signal signal) {
        connect(sender, signal, this, &RebuildingListModel::rebuild);
    }

    int rowCount(const QModelIndex& parent = QModelIndex()) const final;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const final;
    std::optional<int> rowOfKey(const QString& key) const;

public slots:
    void rebuild();

signals:
    void rebuilt();

protected:
    // Reloads the rows from the data source; called between the model's reset notifications.
    virtual void reloadRows() = 0;
    virtual int loadedRowCount() const = 0;
    virtual QString keyOfRow(int row) const = 0;
    virtual QVariant dataOfRow(int row, int role) const = 0;

private:
    std::function<void()> unsubscribe_;
};

// A rebuilding list model over a vector of rows of any type, made from three functions: one loading
// the rows, one giving a row's key and one giving a row's data for a role.
template <class Row>
class KeyedListModel : public RebuildingListModel {
public:
    using Loader = std::function<std::vector<Row>()>;
    using KeyOf = std::function<QString(const Row&)>;
    using DataOf = std::function<QVariant(const Row&, int role)>;

    KeyedListModel(Loader load, KeyOf keyOf, DataOf dataOf, QObject* parent = nullptr)
        : RebuildingListModel(parent), load_(std::move(load)), keyOf_(std::move(keyOf)), dataOf_(std::move(dataOf)) {
        rows_ = load_();
    }

    const std::vector<Row>& rows() const { return rows_; }
    const Row& rowAt(int row) const { return rows_.at(static_cast<std::size_t>(row)); }

protected:
    void reloadRows() override { rows_ = load_(); }
    int loadedRowCount() const override { return static_cast<int>(rows_.size()); }
    QString keyOfRow(int row) const override { return keyOf_(rowAt(row)); }
    QVariant dataOfRow(int row, int role) const override { return dataOf_(rowAt(row), role); }

private:
    Loader load_;
    KeyOf keyOf_;
    DataOf dataOf_;
    std::vector<Row> rows_;
};

} // namespace tolvo::app
