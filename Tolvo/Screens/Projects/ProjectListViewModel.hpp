#pragma once

#include <functional>
#include <memory>

#include <QObject>
#include <QString>

#include "TolvoCore/Models/Project.hpp"

namespace tolvo {
class KeychainService;
class ModelContext;
} // namespace tolvo

namespace tolvo::app {

class BackgroundWork;
class ProjectListModel;
class SearchFilterModel;
class StoreWriteLock;

// What the project list shows and does, without widgets: the user's projects newest first
// (ProjectListModel), narrowed by a search on the name, which of the three contents to show, and the
// deletion of a project. The page binds its widgets to this object and asks the user before calling
// deleteProject(); tests drive it directly.
//
// The shape every screen copies: services passed in explicitly, state read through getters with a
// change signal each, commands that return what happened instead of showing anything.
class ProjectListViewModel : public QObject {
    Q_OBJECT

public:
    // What the list area shows: the rows, the "No Projects" view (the store has no project at all,
    // whatever the search), or "No Results" (projects exist but none matches the search).
    enum class Content { projects, noProjects, noSearchResults };

    enum class DeleteStatus {
        deleted,     // saved; the secret values follow in the background
        alreadyGone, // deleted meanwhile (for example by tolvo-mcp): nothing done
        failed,      // the save failed: the context was rolled back, the project is still there
    };
    struct DeleteResult {
        DeleteStatus status;
        QString failureMessage; // why, when it failed (no value of any variable is ever in it)
    };

    // The context and the background work must outlive the view model; without a keychain the secret
    // values of deleted variables stay behind as orphans.
    ProjectListViewModel(ModelContext& context, KeychainService* keychain, BackgroundWork& background, QObject* parent = nullptr);

    // Every project (the rows).
    ProjectListModel* projects() const { return projects_; }
    // The rows the list shows: the projects whose name contains the search text.
    SearchFilterModel* shownProjects() const { return shown_; }
    int shownCount() const;
    std::shared_ptr<Project> shownProjectAt(int row) const;

    QString searchText() const;
    void setSearchText(const QString& text);

    Content content() const { return content_; }
    // "No Results for “<search>”" while content() is noSearchResults.
    QString noSearchResultsTitle() const;

    // The question to ask before deleting: title and message.
    static QString deleteQuestionTitle();
    static QString deleteQuestionMessage(const Project& project);

    // Deletes the project with its environments and variables and saves at once, by the store's one
    // deletion rule. After the save, the secret values of its variables are removed off the GUI thread
    // (isRemovingSecrets() meanwhile, secretsRemoved() when done). The store's write lock is taken
    // without the window waiting for it: `done` gets the result at once, or once another program let
    // go of the lock (a deletion asked for meanwhile is dropped: alreadyGone).
    void deleteProject(const std::shared_ptr<Project>& project, std::function<void(const DeleteResult&)> done = {});
    const StoreWriteLock& storeLock() const { return *storeLock_; }

    bool isRemovingSecrets() const { return pendingRemovals_ > 0; }

signals:
    void searchTextChanged(const QString& text);
    void contentChanged(tolvo::app::ProjectListViewModel::Content content);
    void isRemovingSecretsChanged(bool removing);
    // The secret values of a deleted project are gone from the keyring and the secrets file.
    void secretsRemoved(int count);

private:
    void updateContent();
    void removeSecretsInBackground(std::vector<Uuid> ids);

    ModelContext& context_;
    KeychainService* keychain_;
    BackgroundWork& background_;
    StoreWriteLock* storeLock_;
    ProjectListModel* projects_;
    SearchFilterModel* shown_;
    Content content_ = Content::noProjects;
    int pendingRemovals_ = 0;
};

} // namespace tolvo::app
