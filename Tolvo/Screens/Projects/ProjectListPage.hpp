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

class EmptyStateView;
class ProjectListModel;
class SearchFilterModel;

// The root page of the main window: the user's projects, newest first, with a search by name, an
// empty state, and a context menu per row. Choosing, editing, exporting and creating projects are
// asked for through signals (the main window turns them into routes); deleting happens here, after
// a confirmation, and is saved at once.
//
// Widgets by name: "projectSearchField", "projectSectionHeader", "projectList", "emptyProjectsView"
// (with "newProjectButton" and "checkICloudSyncButton"), "searchUnavailableView".
class ProjectListPage : public Page {
    Q_OBJECT

public:
    // Uses the model context, the alerts and (for deleted secrets) the keychain of `services`.
    explicit ProjectListPage(const AppServices& services, QWidget* parent = nullptr);

    ProjectListModel* model() const { return model_; }
    QListView* listView() const { return list_; }
    // The project of a row as the list shows it (after the search).
    std::shared_ptr<Project> projectAtRow(int row) const;
    int visibleRowCount() const;

    QString searchText() const;
    void setSearchText(const QString& text);

    // Asks "¿Eliminar proyecto?"; "Eliminar" deletes the project.
    void requestDelete(const std::shared_ptr<Project>& project);
    // Deletes the project (its environments and variables go with it) and saves at once. On failure
    // the context is rolled back and an alert says why; false then. After the save, the values of its
    // secret variables are removed from the keyring and the secrets file off the GUI thread.
    bool deleteProject(const std::shared_ptr<Project>& project);

signals:
    void projectChosen(std::shared_ptr<tolvo::Project> project);
    void editProjectRequested(std::shared_ptr<tolvo::Project> project);
    void exportProjectRequested(std::shared_ptr<tolvo::Project> project);
    void newProjectRequested();
    void syncDetailsRequested();
    // The secret values of a deleted project are gone from the keyring and the secrets file.
    void secretsRemoved(int count);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildEmptyProjectsView();
    QWidget* buildSearchUnavailableView();
    void updateContentState();
    std::shared_ptr<Project> projectAt(const QModelIndex& index) const;
    void removeSecretsInBackground(std::vector<Uuid> ids);

    ProjectListModel* model_;
    SearchFilterModel* filter_;
    QLineEdit* search_;
    QListView* list_;
    QStackedLayout* content_;
    QWidget* listPane_;
    QWidget* emptyProjects_;
    QWidget* searchUnavailable_;
    QLabel* searchUnavailableTitle_;
    std::shared_ptr<Project> projectToDelete_;
};

} // namespace tolvo::app
