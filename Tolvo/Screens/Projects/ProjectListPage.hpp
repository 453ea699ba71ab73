#pragma once

#include <memory>

#include <QString>

#include "TolvoCore/Models/Project.hpp"
#include "Tolvo/UI/Page.hpp"

class QLabel;
class QLineEdit;
class QListView;
class QStackedLayout;

namespace tolvo::app {

class ProjectListModel;
class ProjectListViewModel;

// The root page of the main window, bound to a ProjectListViewModel: the search field, the list of
// projects with a context menu per row, and the two empty states. Choosing, editing, exporting and
// creating projects are asked for through signals (the main window turns them into routes); deleting
// asks "¿Eliminar proyecto?" and then runs the view model's command, telling the user when it failed.
//
// Keyboard: Tab reaches the search field and the list (or the empty state's buttons); in the list,
// Return opens a project, Delete or Backspace asks to delete it, the menu key or Shift+F10 opens its
// context menu.
//
// Widgets by name: "projectSearchField", "projectSectionHeader", "projectList", "emptyProjectsView"
// (with "newProjectButton" and "checkICloudSyncButton"), "searchUnavailableView"; the last two exist once
// first shown.
class ProjectListPage : public Page {
    Q_OBJECT

public:
    // Uses the model context, the keychain, the background work and the alerts of `services`.
    explicit ProjectListPage(const AppServices& services, QWidget* parent = nullptr);

    ProjectListViewModel* viewModel() const { return viewModel_; }
    ProjectListModel* model() const;
    QListView* listView() const { return list_; }
    // The project of a row as the list shows it (after the search).
    std::shared_ptr<Project> projectAtRow(int row) const;
    int visibleRowCount() const;

    QString searchText() const;
    void setSearchText(const QString& text);

    // Asks "¿Eliminar proyecto?"; "Eliminar" deletes the project, and a failure is shown in an alert.
    void requestDelete(const std::shared_ptr<Project>& project);

signals:
    void projectChosen(std::shared_ptr<tolvo::Project> project);
    void editProjectRequested(std::shared_ptr<tolvo::Project> project);
    void exportProjectRequested(std::shared_ptr<tolvo::Project> project);
    void newProjectRequested();
    void syncDetailsRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QWidget* buildListPane();
    QWidget* buildEmptyProjectsView();
    void showContent();
    std::shared_ptr<Project> projectAt(const QModelIndex& index) const;

    ProjectListViewModel* viewModel_;
    QLineEdit* search_;
    QListView* list_ = nullptr;
    QStackedLayout* content_;
    QWidget* listPane_;
    QWidget* emptyProjects_ = nullptr;
    QWidget* searchUnavailable_ = nullptr;
    QLabel* searchUnavailableTitle_ = nullptr;
};

} // namespace tolvo::app
