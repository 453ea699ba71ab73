#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QList>
#include <QObject>
#include <QString>

#include "Tolvo/Services/NavigationRoutes.hpp"

namespace tolvo {
class EnvironmentGroup;
class KeychainService;
class ModelContext;
class Project;
} // namespace tolvo

namespace tolvo::app {

class BackgroundWork;
class EnvironmentListModel;
class SearchFilterModel;
class StoreWriteLock;

// The environments list of one project without widgets: the rows (EnvironmentListModel) narrowed by
// the search text, what the screen shows (rows, the empty state or "no results"), the routes its
// actions push, the delete confirmation's state, and the two writes it makes, each saved at once:
// deleting an environment (the deletion the editor uses too) and reordering by drag. Reordering is
// off while the search field holds text, as the visible rows are then not the list being numbered.
// Both take the store's write lock without the window waiting for it (StoreWriteLock).
class EnvironmentsListViewModel : public QObject {
    Q_OBJECT

public:
    enum class Content { list, noEnvironments, noSearchResults };

    // The context, keychain and background work must outlive the view model; the keychain may be
    // null (no secret removal).
    EnvironmentsListViewModel(ModelContext& context, KeychainService* keychain, BackgroundWork* background,
                              std::shared_ptr<Project> project, QObject* parent = nullptr);

    const std::shared_ptr<Project>& project() const { return project_; }
    // The project's name as stored; follows renames.
    QString title() const { return title_; }

    EnvironmentListModel* model() const { return model_; }
    // The rows as shown: the model narrowed by the search text.
    SearchFilterModel* visibleRows() const { return filter_; }
    std::shared_ptr<EnvironmentGroup> environmentAtVisibleRow(int row) const;
    int visibleRowCount() const;

    QString searchText() const;
    void setSearchText(const QString& text);
    Content content() const { return content_; }
    bool canReorder() const;

    // Routes of the screen's actions.
    EnvironmentRoute openRoute(const std::shared_ptr<EnvironmentGroup>& environment) const;
    EnvironmentRoute editRoute(const std::shared_ptr<EnvironmentGroup>& environment) const;
    EnvironmentRoute addRoute() const;
    ProjectRoute editProjectRoute() const;
    ProjectRoute exportRoute() const;

    enum class Outcome { done, refused, failed };
    struct Result {
        Outcome outcome = Outcome::refused;
        QString error; // for `failed`
    };

    // Moves the rows at `sourceRows` (positions in the whole ordered list) to `destination` (a position
    // in the list before the move, 0...count), then numbers every environment 0...n-1 and saves. The
    // numbering happens under the store's write lock over the environments the store holds then: one
    // another program added since the list was shown is numbered too, keeping its place.
    // `refused` while searching or for positions out of range; `failed` when the save failed (rolled
    // back).
    //
    // The writers hand their result to `done`: at once, or once another program let go of the store's
    // lock (a write asked for meanwhile is `refused`).
    using Done = std::function<void(const Result&)>;
    void moveEnvironments(QList<int> sourceRows, int destination, Done done);

    // The delete confirmation: an environment awaiting "Eliminar", or none.
    const std::shared_ptr<EnvironmentGroup>& environmentToDelete() const { return environmentToDelete_; }
    // Records a default environment too; the screen never offers that (deleteEnvironment refuses).
    void requestDelete(const std::shared_ptr<EnvironmentGroup>& environment);
    void cancelDelete();
    // "Eliminar": deletes the environment awaiting confirmation (refused when none) and forgets it.
    void confirmDelete(Done done);
    // Deletes a non-default environment and its variables left without environments, saved at once;
    // afterwards the values of the secret variables it deleted are removed off the GUI thread.
    void deleteEnvironment(const std::shared_ptr<EnvironmentGroup>& environment, Done done);
    const StoreWriteLock& storeLock() const { return *storeLock_; }

    // The project is gone (deleted here or by another program).
    bool isRecordGone() const;

signals:
    void titleChanged(const QString& title);
    void contentChanged(tolvo::app::EnvironmentsListViewModel::Content content);
    void canReorderChanged(bool canReorder);
    void secretsRemoved(int count);

private:
    void refresh();
    // Runs `write` with the store's write lock, or answers with why it could not be had.
    void withLock(std::function<Result()> write, Done done);

    ModelContext& context_;
    StoreWriteLock* storeLock_;
    KeychainService* keychain_;
    BackgroundWork* background_;
    std::shared_ptr<Project> project_;
    EnvironmentListModel* model_;
    SearchFilterModel* filter_;
    QString title_;
    Content content_ = Content::list;
    std::shared_ptr<EnvironmentGroup> environmentToDelete_;
};

} // namespace tolvo::app
