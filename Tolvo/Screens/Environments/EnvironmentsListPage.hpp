#pragma once

#include <memory>

#include <QListView>

#include "Tolvo/UI/Page.hpp"

class QAction;
class QMimeData;
class QLabel;
class QLineEdit;
class QStackedLayout;

namespace tolvo {
class EnvironmentGroup;
class Project;
} // namespace tolvo

namespace tolvo::app {

class EmptyStateView;
class EnvironmentsListViewModel;

// The list of environments that takes drops between its rows as moves: it reports which rows were
// dragged and where they landed, and the page decides (the model itself never moves rows).
class EnvironmentListView : public QListView {
    Q_OBJECT

public:
    explicit EnvironmentListView(QWidget* parent = nullptr);

    // Turns dragging on or off (off while the list is filtered).
    void setReorderable(bool reorderable);
    bool isReorderable() const { return dragDropMode() == QAbstractItemView::InternalMove; }
    // The position a drop at `point` (viewport coordinates) lands on: before the row under the
    // point's upper half, after it for the lower half, at the end below the last row.
    int destinationAt(const QPoint& point) const;
    // What a drop does: the selected rows move to the position under `point`, when `mime` holds this
    // list's own rows and dragging is on. True when a move was asked for. (Qt hands drop events only
    // to the target of a real drag, so tests call this directly.)
    bool dropRows(const QMimeData* mime, const QPoint& point);

signals:
    void moveRequested(const QList<int>& rows, int destination);

protected:
    void dropEvent(QDropEvent* event) override;
};

// The environments of one project: search, rows in their stored order with their counts, a context
// menu per row, reordering by drag (or Ctrl+Up / Ctrl+Down), the empty state, the delete confirmation
// and the toolbar's "Add", "Edit Project" and "Export & Share". Deletions and moves are saved at once;
// a failure is rolled back and said in an alert. Every navigation pushes a route on the page's stack.
// Closes itself when the project is deleted.
//
// Widgets by name: "environmentSearchField", "environmentSectionHeader", "environmentList",
// "emptyEnvironmentsView" (an EmptyStateView), "environmentSearchUnavailableView" with
// "environmentSearchUnavailableTitle"; actions "addEnvironmentAction", "editProjectAction",
// "exportProjectAction"; context-menu items
// "viewEnvironmentAction", "editEnvironmentAction", "deleteEnvironmentAction".
class EnvironmentsListPage : public Page {
    Q_OBJECT

public:
    // Uses the model context, the alerts, the keychain and the background work of `services`.
    EnvironmentsListPage(const AppServices& services, std::shared_ptr<Project> project, QWidget* parent = nullptr);

    EnvironmentsListViewModel* viewModel() const { return viewModel_; }
    EnvironmentListView* listView() const { return list_; }
    QAction* addEnvironmentAction() const { return add_; }
    QAction* editProjectAction() const { return editProject_; }
    QAction* exportAction() const { return export_; }

    void setSearchText(const QString& text);

    // The row's actions, as its click and context menu run them.
    void openEnvironment(const std::shared_ptr<EnvironmentGroup>& environment);
    void editEnvironment(const std::shared_ptr<EnvironmentGroup>& environment);
    // Asks "¿Eliminar environment?"; "Eliminar" deletes.
    void requestDelete(const std::shared_ptr<EnvironmentGroup>& environment);
    // Moves rows of the whole list (see EnvironmentsListViewModel::moveEnvironments); a failed save
    // is said in an alert. False when the move was refused or failed at once; true when it was
    // saved or waits for another program to let go of the store's lock.
    bool moveEnvironments(const QList<int>& rows, int destination);

    bool isRecordGone() const override;
    std::optional<GoneRecordNotice> goneRecordNotice() const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateContent();
    void moveCurrentBy(int offset);
    std::shared_ptr<EnvironmentGroup> environmentAt(const QModelIndex& index) const;
    template <class Route>
    void push(const Route& route);

    EnvironmentsListViewModel* viewModel_;
    QLineEdit* search_;
    EnvironmentListView* list_;
    QStackedLayout* content_;
    QWidget* listPane_;
    EmptyStateView* emptyEnvironments_;
    QWidget* searchUnavailable_;
    QLabel* searchUnavailableTitle_ = nullptr;
    QAction* add_;
    QAction* editProject_;
    QAction* export_;
};

} // namespace tolvo::app
