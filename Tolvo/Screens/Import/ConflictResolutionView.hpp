#pragma once

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

class QLabel;
class QListView;

namespace tolvo::app {

class ImportViewModel;

// The clashes of one import as list rows over the view model's conflicts (a long list costs one
// model, not a widget per row).
class ConflictListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role { KeyRole = Qt::UserRole + 1, ExistingRole, IncomingRole, ResolutionRole };

    explicit ConflictListModel(ImportViewModel& viewModel, QObject* parent = nullptr);

    // The conflicts were found again (a reset), or only their resolutions changed.
    void reload();
    void resolutionsChanged();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    // ResolutionRole takes an ImportResolution as int; written through to the view model.
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    ImportViewModel& viewModel_;
    int rows_ = 0;
};

// One row: the key; "Existing" and its value (or "[SECRET]") beside "Incoming" and the pasted value,
// each cut to one line; under them the segmented choice "Overwrite", "Skip", "Keep Both". A click on a
// segment chooses it; with the keyboard, Left and Right move the current row's choice.
class ConflictRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Where segment `segment` (in the order of the resolutions) is drawn in a row's rectangle.
    static QRect segmentRect(const QRect& row, int segment);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

// The conflict screen: a banner with the number of clashes, the quick actions "Overwrite All", "Skip
// All" and "Keep Both All", and the list of clashes. It edits only the view model's resolutions; the
// sheet puts its "Cancel" and "Import" in the toolbar.
//
// Widgets by name: "conflictBanner", "overwriteAllButton", "skipAllButton", "keepBothAllButton",
// "conflictList".
class ConflictResolutionView : public QWidget {
    Q_OBJECT

public:
    explicit ConflictResolutionView(ImportViewModel& viewModel, QWidget* parent = nullptr);

    // Shows the view model's current conflicts.
    void rebuild();
    // Follows changed resolutions.
    void syncChoices();

    QListView* list() const { return list_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    ImportViewModel& viewModel_;
    QLabel* banner_;
    QListView* list_;
    ConflictListModel* model_;
};

} // namespace tolvo::app
