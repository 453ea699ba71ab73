#pragma once

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>

#include "TolvoCore/Common/Uuid.hpp"
#include "Tolvo/Services/Sync/CloudKitDiagnostics.hpp"
#include "Tolvo/Screens/Diagnostics/Tint.hpp"
#include "Tolvo/Services/SingleShotTimer.hpp"
#include "Tolvo/Services/Sync/SyncState.hpp"

namespace tolvo {
class KeychainService;
class ModelContext;
} // namespace tolvo

namespace tolvo::app {

class BackgroundWork;
class CloudKitSyncService;
class ModelContextSignals;
class StoreWriteLock;

// The data-health screen without widgets: the record counts, the overall status, the problems of
// the links between records, each project's variable counts by link and by stored identifier, a log
// of the last ten actions, and the actions themselves (refresh, save, identifier migration,
// diagnostics, deep sync where a cloud account exists, repair of all problems). Every figure follows
// the store: it is recounted after each save, rollback and merge of another program's commit.
// GUI thread only.
class CloudKitDebugViewModel : public QObject {
    Q_OBJECT

public:
    enum class OverallStatus { empty, problems, synced };

    struct StatusPresentation {
        QString title;
        QString subtitle;
        QString symbol;
        Tint tint;
    };

    struct Counts {
        int projects = 0;
        int environments = 0;
        int variables = 0;
        int emptyProjectID = 0;
        int orphanVariables = 0;
        int emptyEnvironmentIDs = 0;
        int orphanEnvironments = 0;

        // A variable counts once in each term that applies to it.
        int issueTotal() const { return emptyProjectID + orphanVariables + emptyEnvironmentIDs + orphanEnvironments; }
        // What the repair deletes.
        int deletionCount() const { return emptyEnvironmentIDs + orphanEnvironments; }
        bool operator==(const Counts&) const = default;
    };

    struct IssueRow {
        QString icon;
        Tint tint;
        QString title;
        QString description;
    };

    struct ProjectRow {
        Uuid id;
        QString name;
        QString icon;
        int environmentCount = 0;
        // By the project's own list, and by the variables whose identifier text names the project.
        int variableCount = 0;
        int variableCountByID = 0;
        bool countsDiffer() const { return variableCount != variableCountByID; }
    };

    struct SyncEvent {
        Uuid id;
        QDateTime timestamp;
        QString message;
        QString icon;
        Tint tint;
    };

    struct RepairConfirmation {
        QString title;
        QStringList lines; // the message, line by line (an empty line before the warning)
        QString confirmText;
        bool destructive = false;
        QString message() const { return lines.join(QLatin1Char('\n')); }
    };

    static constexpr int maximumEvents = 10;
    static constexpr std::chrono::milliseconds refreshResetDelay{500};

    // `sync`, `background` and `keychain` may be null (then diagnostics, deep sync or secret removal
    // do nothing). The refresh timer defaults to a Qt timer, the clock to the current time.
    CloudKitDebugViewModel(ModelContext& context, CloudKitSyncService* sync, BackgroundWork* background,
                           KeychainService* keychain, std::unique_ptr<SingleShotTimer> refreshTimer = nullptr,
                           std::function<QDateTime()> now = {}, QObject* parent = nullptr);
    ~CloudKitDebugViewModel() override;

    const Counts& counts() const { return counts_; }
    OverallStatus overallStatus() const;
    StatusPresentation statusPresentation() const;
    // The problem rows that apply, in the screen's order.
    std::vector<IssueRow> issueRows() const;
    // The warning under the problems when the repair would delete something.
    std::optional<QString> repairFooter() const;
    const std::vector<ProjectRow>& projectRows() const { return projectRows_; }
    RepairConfirmation repairConfirmation() const;

    // Newest first, never more than maximumEvents.
    const std::deque<SyncEvent>& events() const { return events_; }
    bool isRefreshing() const { return isRefreshing_; }
    const std::optional<QDateTime>& lastRefreshDate() const { return lastRefreshDate_; }
    const std::optional<CloudKitDiagnostics>& diagnostics() const { return diagnostics_; }
    bool isLoadingDiagnostics() const { return isLoadingDiagnostics_; }
    // The deep sync only talks to a cloud: offered only while a cloud account is signed in.
    bool isDeepSyncOffered() const;
    // Not while the sync service is busy or waiting for the network or an account.
    bool isDeepSyncEnabled() const;

    void addSyncEvent(const QString& message, const QString& icon, Tint tint);

    // The actions; each adds exactly one entry to the log.
    void refreshStatus();
    void forceUpload();
    void runDeepSync();
    void migrateProjectIDs();
    void loadDiagnostics();
    void fixAllIssues();
    // The repairs and the forced save take the store's write lock without the window waiting for it.
    const StoreWriteLock& storeLock() const { return *storeLock_; }

    // Recounts from the context (done by itself after every change of the store).
    void reload();

signals:
    void countsChanged();
    void eventsChanged();
    void refreshingChanged(bool refreshing);
    void diagnosticsChanged();
    void deepSyncChanged();
    // The secret values of variables a repair deleted are gone.
    void secretsRemoved(int count);

private:
    void setRefreshing(bool refreshing);
    void logSaveError(const QString& description);
    void fixAllHoldingLock();
    // While the application is locked the actions that write refuse, saying so in the log.
    bool refusedWhileLocked();

    ModelContext& context_;
    StoreWriteLock* storeLock_;
    CloudKitSyncService* sync_;
    BackgroundWork* background_;
    KeychainService* keychain_;
    std::unique_ptr<SingleShotTimer> refreshTimer_;
    std::function<QDateTime()> now_;
    ModelContextSignals* signals_;

    Counts counts_;
    std::vector<ProjectRow> projectRows_;
    std::deque<SyncEvent> events_;
    bool isRefreshing_ = false;
    std::optional<QDateTime> lastRefreshDate_;
    std::optional<CloudKitDiagnostics> diagnostics_;
    bool isLoadingDiagnostics_ = false;
};

} // namespace tolvo::app
