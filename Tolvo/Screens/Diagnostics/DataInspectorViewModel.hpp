#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <QObject>
#include <QString>

#include "TolvoCore/Common/Uuid.hpp"

namespace tolvo {
class EnvironmentGroup;
class KeychainService;
class ModelContext;
class Project;
class Variable;
} // namespace tolvo

namespace tolvo::app {

class BackgroundWork;
class ModelContextSignals;
class StoreWriteLock;

// The data inspector without widgets: every stored variable with its project and environment links,
// the counts of broken links, a filter and a search on the key, and the writers (single and bulk
// deletion, deletion of an environment without a project, the per-row identifier repair and the
// repair of all problems). Every writer saves at once; a failed save is rolled back and its error
// returned, so nothing half-done waits in the context. Secret values of deleted variables are removed
// on a worker only after the deletion is committed. Every writer takes the store's write lock without
// the window waiting for it (StoreWriteLock). Follows every change of the store. GUI thread only.
class DataInspectorViewModel : public QObject {
    Q_OBJECT

public:
    enum class FilterType { all, noProject, noProjectID, noEnvironments };
    static QString filterTitle(FilterType filter);
    static const std::vector<FilterType>& allFilters();

    // One row of the list, with the texts and flags it shows.
    struct Row {
        std::shared_ptr<Variable> variable;
        QString key;
        bool isSecret = false;
        bool hasProject = false;   // the link is set
        bool hasProjectID = false; // the identifier text is not empty
        bool hasEnvironments = false;
        QString projectName;      // the linked project's name, "<name> (relación rota)" or "Sin proyecto"
        QString environmentNames; // names joined with ", ", "<n> IDs" or "Ninguno"
        bool hasProblem() const { return !hasProject || !hasProjectID || !hasEnvironments; }
        // The per-row repair applies: a linked project and no identifier.
        bool canRepairProjectID() const { return hasProject && !hasProjectID; }
    };

    struct Confirmation {
        QString title;
        QString message;
        QString confirmText;
        bool destructive = true;
    };

    DataInspectorViewModel(ModelContext& context, BackgroundWork* background, KeychainService* keychain,
                           QObject* parent = nullptr);
    ~DataInspectorViewModel() override;

    FilterType filter() const { return filter_; }
    void setFilter(FilterType filter);
    const QString& searchText() const { return searchText_; }
    void setSearchText(const QString& text);

    // The filtered and searched variables, sorted by key as plain text (case-sensitive, canonical
    // code-point order, stable).
    const std::vector<Row>& rows() const { return rows_; }
    int variableCount() const { return static_cast<int>(variables_.size()); }
    int withoutProjectCount() const { return withoutProject_; }
    int withoutProjectIDCount() const { return withoutProjectID_; }
    int withoutEnvironmentsCount() const { return withoutEnvironments_; }
    const std::vector<std::shared_ptr<EnvironmentGroup>>& orphanedEnvironments() const { return orphanedEnvironments_; }
    // A variable with several faults counts once for each.
    int problemCount() const {
        return withoutProject_ + withoutProjectID_ + withoutEnvironments_ + static_cast<int>(orphanedEnvironments_.size());
    }
    // Whatever the search, the empty list says "Sin variables" under "Todas" and "Sin resultados" otherwise.
    QString emptyTitle() const;
    QString emptyDescription() const;
    QString emptySymbol() const;

    // For the editor: all projects and environments, as the store lists them.
    const std::vector<std::shared_ptr<Project>>& projects() const { return projects_; }
    const std::vector<std::shared_ptr<EnvironmentGroup>>& groups() const { return groups_; }

    Confirmation deleteVariableConfirmation(const std::shared_ptr<Variable>& variable) const;
    Confirmation deleteAllConfirmation() const;
    Confirmation deleteEnvironmentConfirmation(const std::shared_ptr<EnvironmentGroup>& environment) const;
    Confirmation repairConfirmation() const;

    // The writers. Each hands `done` the save's error, or nothing when it was saved (or had nothing
    // to do): at once, or once another program let go of the store's lock. A writer asked for while
    // another waits for the lock runs after it, in the order asked, so every `done` is called.
    using Done = std::function<void(const std::optional<QString>& error)>;
    void deleteVariable(const std::shared_ptr<Variable>& variable, Done done = {});
    void deleteAllVariables(Done done = {});
    // Also takes the environment's id out of the variables that still name it.
    void deleteOrphanEnvironment(const std::shared_ptr<EnvironmentGroup>& environment, Done done = {});
    void repairProjectID(const std::shared_ptr<Variable>& variable, Done done = {});
    void repairAllProblems(Done done = {});
    const StoreWriteLock& storeLock() const { return *storeLock_; }

    // Rereads the store (done by itself after every change of it).
    void reload();

signals:
    // The rows or the counts changed.
    void changed();
    void secretsRemoved(int count);

private:
    void rebuildRows();
    Row makeRow(const std::shared_ptr<Variable>& variable) const;
    std::optional<QString> saveOrRollBack(std::vector<Uuid> secretsToRemove = {});
    // Runs `change` under the store's write lock, after other programs' commits are merged, so it
    // acts on the records as they are now and nobody commits in between; a lock that cannot be had
    // is the error.
    void underWriteLock(std::function<std::optional<QString>()> change, Done done);
    void runNextQueuedWrite();

    ModelContext& context_;
    StoreWriteLock* storeLock_;
    BackgroundWork* background_;
    KeychainService* keychain_;
    ModelContextSignals* signals_;
    // Writers asked for while one waits for the lock (StoreWriteLock takes one at a time).
    struct QueuedWrite {
        std::function<std::optional<QString>()> change;
        Done done;
    };
    std::deque<QueuedWrite> queuedWrites_;

    FilterType filter_ = FilterType::all;
    QString searchText_;
    QString normalizedSearch_;

    std::vector<std::shared_ptr<Variable>> variables_;
    std::vector<std::shared_ptr<Project>> projects_;
    std::vector<std::shared_ptr<EnvironmentGroup>> groups_;
    std::vector<std::shared_ptr<EnvironmentGroup>> orphanedEnvironments_;
    std::unordered_map<std::string, QString> projectNamesByID_;
    std::unordered_map<Uuid, QString> groupNames_;
    int withoutProject_ = 0;
    int withoutProjectID_ = 0;
    int withoutEnvironments_ = 0;
    std::vector<Row> rows_;
};

} // namespace tolvo::app
