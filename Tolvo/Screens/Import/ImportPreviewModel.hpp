#pragma once

#include <QAbstractListModel>

#include "Tolvo/UI/RowDelegate.hpp"

namespace tolvo::app {

class ImportViewModel;

// The preview rows of the import sheet over the view model's parsed entries (not copied, so a long
// text's preview costs one reset): the key, the lock when the entry will be secret, the value in clear.
class ImportPreviewModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { KeyRole = Qt::UserRole + 1, ValueRole, SecretRole };

    explicit ImportPreviewModel(const ImportViewModel& viewModel, QObject* parent = nullptr);

    // The entries or the toggle changed.
    void refresh();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    const ImportViewModel& viewModel_;
    int rows_ = 0;
};

// One preview row: the key in a monospaced face, the lock of a secret, the value on the right, cut
// to one line.
class ImportPreviewDelegate : public RowDelegate {
    Q_OBJECT

public:
    using RowDelegate::RowDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace tolvo::app
