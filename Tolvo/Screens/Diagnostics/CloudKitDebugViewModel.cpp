/*
 * Counts what the store holds and what is wrong with it, and runs the diagnostics screen's
 * actions. reload fetches all variables, environment groups and projects, derives the counts and
 * per-project rows, and emits countsChanged. It runs at construction, on every store change and
 * from refreshStatus. The status, issue rows, footer and confirmation are all derived from the
 * stored counts. The writing actions run inside the store write lock and roll back on failure.
 * Deep sync and diagnostics go through the sync service with QPointer-guarded callbacks. Every
 * outcome is added to a capped event log, newest first.
 */
#include "Tolvo/Screens/Diagnostics/CloudKitDebugViewModel.hpp"

#include <exception>
#include <unordered_map>

#include <QPointer>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Services/Sync/CloudKitSyncService.hpp"
#include "Tolvo/Screens/Diagnostics/DataRepair.hpp"
#include "Tolvo/Services/Sync/ProjectIDRepair.hpp"
#include "Tolvo/Services/SecretRemoval.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"
#include "Tolvo/Screens/Diagnostics/DiagnosticsText.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"
#include "Tolvo/UI/ModelContextSignals.hpp"

namespace tolvo::app {

namespace text = diagnosticsText;

namespace {

// Shared by the success entries and the error entries of the log.
const QString checkSymbol = QStringLiteral("checkmark.circle.fill");
const QString errorSymbol = QStringLiteral("xmark.circle.fill");

} // namespace

// Without an injected timer or clock it uses a real single-shot timer and the current date and
// time. The store lock and the change watcher are parented to this object.
CloudKitDebugViewModel::CloudKitDebugViewModel(ModelContext& context, CloudKitSyncService* sync, BackgroundWork* background,
                                               KeychainService* keychain, std::unique_ptr<SingleShotTimer> refreshTimer,
                                               std::function<QDateTime()> now, QObject* parent)
    : QObject(parent), context_(context), storeLock_(new StoreWriteLock(context, background, this)), sync_(sync),
      background_(background), keychain_(keychain),
      refreshTimer_(refreshTimer ? std::move(refreshTimer) : std::make_unique<QtSingleShotTimer>()),
      now_(now ? std::move(now) : [] { return QDateTime::currentDateTime(); }), signals_(new ModelContextSignals(context, this)) {
    connect(signals_, &ModelContextSignals::changed, this, &CloudKitDebugViewModel::reload);
    if (sync_ != nullptr) {
        // Both sync signals are re-emitted as deepSyncChanged, so the page recomputes whether deep
        // sync is offered and enabled.
        connect(sync_, &CloudKitSyncService::syncStateChanged, this, &CloudKitDebugViewModel::deepSyncChanged);
        connect(sync_, &CloudKitSyncService::isCloudSyncAvailableChanged, this, &CloudKitDebugViewModel::deepSyncChanged);
    }
    // Counts are filled before any page reads them.
    reload();
}

CloudKitDebugViewModel::~CloudKitDebugViewModel() = default;

// All results are built in locals and stored only after every fetch succeeds. An exception part
// way through therefore leaves the earlier counts and rows in place.
void CloudKitDebugViewModel::reload() {
    Counts counts;
    std::vector<ProjectRow> rows;
    try {
        const auto variables = context_.fetch<Variable>();
        const auto groups = context_.fetch<EnvironmentGroup>();
        const auto projects = context_.fetch<Project>();
        counts.projects = static_cast<int>(projects.size());
        counts.environments = static_cast<int>(groups.size());
        counts.variables = static_cast<int>(variables.size());

        std::unordered_map<std::string, int> byProjectID;
        for (const auto& variable : variables) {
            // A variable lands either in the empty-ID count or under its ID, never both. The
            // orphan and no-environment checks are independent, so one variable with an empty ID,
            // no project and no environments adds 1 to each of three counts.
            const std::string& projectID = variable->projectID();
            if (DataRepair::isEmptyField(projectID))
                ++counts.emptyProjectID;
            else
                ++byProjectID[projectID];
            if (!variable->project()) ++counts.orphanVariables;
            if (DataRepair::isEmptyField(variable->environmentIDs())) ++counts.emptyEnvironmentIDs;
        }
        // Groups are checked only for a missing project.
        for (const auto& group : groups)
            if (!group->project()) ++counts.orphanEnvironments;

        rows.reserve(projects.size());
        for (const auto& project : projects) {
            // Compared as exact text with the form identifiers are written in (upper case).
            const auto found = byProjectID.find(project->id().uuidString());
            // variableCount follows the project's relationship, while variableCountByID counts the
            // variables whose projectID text matches. For example, 5 related variables of which 3
            // carry the ID give 5 and 3.
            rows.push_back(ProjectRow{project->id(), QString::fromStdString(project->name()),
                                      QString::fromStdString(project->icon()), static_cast<int>(project->groups().size()),
                                      static_cast<int>(project->variables().size()),
                                      found != byProjectID.end() ? found->second : 0});
        }
    } catch (const std::exception&) {
        // A store that cannot be read right now shows what it showed; the next change recounts.
        return;
    }
    counts_ = counts;
    projectRows_ = std::move(rows);
    emit countsChanged();
}

// Checked in order: all three totals at zero means empty, before any issue is considered, then any
// issue means problems, otherwise synced.
CloudKitDebugViewModel::OverallStatus CloudKitDebugViewModel::overallStatus() const {
    if (counts_.projects == 0 && counts_.environments == 0 && counts_.variables == 0) return OverallStatus::empty;
    if (counts_.issueTotal() > 0) return OverallStatus::problems;
    return OverallStatus::synced;
}

CloudKitDebugViewModel::StatusPresentation CloudKitDebugViewModel::statusPresentation() const {
    switch (overallStatus()) {
    case OverallStatus::empty:
        return {text::statusEmptyTitle, text::statusEmptySubtitle, QStringLiteral("tray"), Tint::secondary};
    case OverallStatus::problems:
        return {text::statusProblemsTitle, text::statusProblemsSubtitle, QStringLiteral("exclamationmark.icloud.fill"),
                Tint::red};
    case OverallStatus::synced: break;
    }
    return {text::statusSyncedTitle, text::statusSyncedSubtitle, QStringLiteral("checkmark.icloud.fill"), Tint::green};
}

// Rows come in a fixed order, and only categories with a nonzero count produce a row.
std::vector<CloudKitDebugViewModel::IssueRow> CloudKitDebugViewModel::issueRows() const {
    std::vector<IssueRow> rows;
    if (counts_.emptyProjectID > 0)
        rows.push_back({QStringLiteral("link.badge.plus"), Tint::orange, text::issueEmptyProjectID(counts_.emptyProjectID),
                        text::issueEmptyProjectIDDescription});
    if (counts_.orphanVariables > 0)
        rows.push_back({QStringLiteral("questionmark.folder.fill"), Tint::red,
                        text::issueOrphanVariables(counts_.orphanVariables), text::issueOrphanVariablesDescription});
    if (counts_.emptyEnvironmentIDs > 0)
        rows.push_back({QStringLiteral("trash.fill"), Tint::red, text::issueNoEnvironments(counts_.emptyEnvironmentIDs),
                        text::issueWillBeDeleted});
    if (counts_.orphanEnvironments > 0)
        rows.push_back({QStringLiteral("folder.badge.minus"), Tint::purple,
                        text::issueOrphanEnvironments(counts_.orphanEnvironments), text::issueWillBeDeleted});
    return rows;
}

std::optional<QString> CloudKitDebugViewModel::repairFooter() const {
    // No footer when nothing would be deleted; otherwise the footer states the deletion count.
    if (counts_.deletionCount() == 0) return std::nullopt;
    return text::repairFooter(counts_.deletionCount());
}

// Lists one line per nonzero category. When deletionCount() is above zero, it adds a blank line
// and the cannot-undo warning, switches the button text and marks the action destructive.
CloudKitDebugViewModel::RepairConfirmation CloudKitDebugViewModel::repairConfirmation() const {
    RepairConfirmation confirmation;
    confirmation.title = text::repairAlertTitle;
    if (counts_.emptyProjectID > 0) confirmation.lines << text::repairLineProjectIDs(counts_.emptyProjectID);
    if (counts_.emptyEnvironmentIDs > 0) confirmation.lines << text::repairLineVariables(counts_.emptyEnvironmentIDs);
    if (counts_.orphanEnvironments > 0) confirmation.lines << text::repairLineEnvironments(counts_.orphanEnvironments);
    const bool deletes = counts_.deletionCount() > 0;
    if (deletes) confirmation.lines << QString() << text::repairCannotUndo;
    confirmation.confirmText = deletes ? text::repairAndDelete : text::repair;
    confirmation.destructive = deletes;
    return confirmation;
}

bool CloudKitDebugViewModel::isDeepSyncOffered() const { return sync_ != nullptr && sync_->isCloudSyncAvailable(); }

// Disabled while syncing or waiting for network or account. Every other state, errors included,
// allows a new deep sync.
bool CloudKitDebugViewModel::isDeepSyncEnabled() const {
    if (sync_ == nullptr) return false;
    switch (sync_->syncState().kind()) {
    case SyncState::Kind::syncing:
    case SyncState::Kind::waitingForNetwork:
    case SyncState::Kind::waitingForAccount: return false;
    default: return true;
    }
}

void CloudKitDebugViewModel::addSyncEvent(const QString& message, const QString& icon, Tint tint) {
    // The newest entry goes in front. Once the list is over maximumEvents, the oldest entries are
    // dropped from the back until it fits.
    events_.push_front(SyncEvent{Uuid::random(), now_(), message, icon, tint});
    while (static_cast<int>(events_.size()) > maximumEvents) events_.pop_back();
    emit eventsChanged();
}

void CloudKitDebugViewModel::logSaveError(const QString& description) {
    addSyncEvent(text::logError(description), errorSymbol, Tint::red);
}

void CloudKitDebugViewModel::setRefreshing(bool refreshing) {
    // Emits only on a real change, so repeated calls with the same value do not redraw the button.
    if (refreshing == isRefreshing_) return;
    isRefreshing_ = refreshing;
    emit refreshingChanged(refreshing);
}

// Sets the refresh date before logging the event, because the page reads the date when
// eventsChanged arrives. The refreshing flag is cleared by the timer after refreshResetDelay, not
// at the end of this call.
void CloudKitDebugViewModel::refreshStatus() {
    setRefreshing(true);
    CloudKitSyncService::loadAllRelationships(context_);
    // Another program's commits are taken in now rather than at the watcher's next tick.
    try {
        context_.refreshIfChangedExternally();
    } catch (const std::exception&) {
        // The store watcher tries again.
    }
    reload();
    lastRefreshDate_ = now_();
    addSyncEvent(text::logRefreshed, QStringLiteral("circle.fill"), Tint::primary);
    refreshTimer_->start(refreshResetDelay, [this] { setRefreshing(false); });
}

// Logs the reason for the refusal and returns true when the store cannot be written now. Deep sync
// checks this instead of waiting for the lock.
bool CloudKitDebugViewModel::refusedWhileLocked() {
    const auto refusal = storeWriteRefusal(context_);
    if (refusal) logSaveError(*refusal);
    return refusal.has_value();
}

void CloudKitDebugViewModel::forceUpload() {
    // The save runs only once the lock is held. Failing to get the lock is logged and nothing is
    // saved.
    storeLock_->whenHeld([this](StoreWriteLock::Held lock) {
        if (!lock) return logSaveError(lock.error());
        try {
            context_.save();
        } catch (const std::exception& error) {
            // All or nothing: the failed changes do not wait in the context for somebody else's save.
            context_.rollback();
            logSaveError(QString::fromStdString(error.what()));
            return;
        }
        addSyncEvent(text::logForcedSave, checkSymbol, Tint::green);
    });
}

void CloudKitDebugViewModel::runDeepSync() {
    if (sync_ == nullptr || refusedWhileLocked()) return;
    QPointer<CloudKitDebugViewModel> self(this);
    // The QPointer turns the callback into a no-op if this object is destroyed before the sync
    // ends.
    sync_->forceDeepSync(context_, [self](const SyncState& endedIn) {
        if (!self) return;
        // The entry says how the run really ended.
        switch (endedIn.kind()) {
        case SyncState::Kind::waitingForNetwork:
            self->addSyncEvent(text::logDeepSyncNoNetwork, QStringLiteral("wifi.slash"), Tint::orange);
            break;
        case SyncState::Kind::waitingForAccount:
            self->addSyncEvent(text::logDeepSyncNoAccount, QStringLiteral("person.crop.circle.badge.questionmark"), Tint::orange);
            break;
        case SyncState::Kind::error: self->logSaveError(endedIn.message()); break;
        default: self->addSyncEvent(text::logDeepSyncCompleted, checkSymbol, Tint::green); break;
        }
        // Whatever the outcome, the previous diagnostics result is dropped, so the page offers
        // "Run diagnostics" again.
        self->diagnostics_.reset();
        emit self->diagnosticsChanged();
    });
}

void CloudKitDebugViewModel::migrateProjectIDs() {
    storeLock_->whenHeld([this](StoreWriteLock::Held lock) {
        if (!lock) return logSaveError(lock.error());
        try {
            // Saves only when at least one project ID was filled. The completion entry is still
            // logged when there was nothing to fill.
            if (fillMissingProjectIDs(context_.fetch<Variable>()) > 0) context_.save();
        } catch (const std::exception& error) {
            context_.rollback();
            logSaveError(QString::fromStdString(error.what()));
            return;
        }
        addSyncEvent(text::logMigrationCompleted, checkSymbol, Tint::green);
    });
}

void CloudKitDebugViewModel::loadDiagnostics() {
    // Ignored without a sync service or while a run is already in progress.
    if (sync_ == nullptr || isLoadingDiagnostics_) return;
    isLoadingDiagnostics_ = true;
    // Emitted before the call, so the page switches to the loading label straight away.
    emit diagnosticsChanged();
    QPointer<CloudKitDebugViewModel> self(this);
    sync_->runDiagnostics([self](CloudKitDiagnostics result) {
        if (!self) return;
        self->diagnostics_ = result;
        self->isLoadingDiagnostics_ = false;
        emit self->diagnosticsChanged();
        // A green entry when the private database was reachable, otherwise orange.
        self->addSyncEvent(text::logDiagnostics(result.summary()), QStringLiteral("stethoscope"),
                           result.canAccessPrivateDB ? Tint::green : Tint::orange);
    });
}

void CloudKitDebugViewModel::fixAllIssues() {
    storeLock_->whenHeld([this](StoreWriteLock::Held lock) {
        if (!lock) return logSaveError(lock.error());
        fixAllHoldingLock();
    });
}

// Must be called with the write lock held. An exception from the repair is turned into an unsaved
// result, so both kinds of failure are logged the same way.
void CloudKitDebugViewModel::fixAllHoldingLock() {
    DataRepairResult result;
    try {
        result = DataRepair::run(context_);
    } catch (const std::exception& error) {
        result.saved = false;
        result.error = QString::fromStdString(error.what());
    }
    if (!result.saved) {
        // Nothing was repaired or deleted: counts would be untrue, the failure is what happened.
        logSaveError(result.error);
        return;
    }
    QPointer<CloudKitDebugViewModel> self(this);
    // Keychain secrets are removed only after a successful save, off the calling thread. The count
    // is reported only if this object still exists.
    removeSecretsInBackground(background_, keychain_, this, std::move(result.secretsToRemove), [self](int count) {
        if (self) emit self->secretsRemoved(count);
    });
    // The log entry depends on what changed. For example, 3 repaired and 0 deleted gives the green
    // repaired entry for 3, 0 and 2 gives the orange deleted entry, and 0 and 0 gives "nothing to
    // repair".
    if (result.repaired == 0 && result.deleted == 0)
        addSyncEvent(text::logNothingToRepair, checkSymbol, Tint::green);
    else if (result.repaired == 0)
        addSyncEvent(text::logDeleted(result.deleted), QStringLiteral("trash.fill"), Tint::orange);
    else if (result.deleted == 0)
        addSyncEvent(text::logRepaired(result.repaired), checkSymbol, Tint::green);
    else
        addSyncEvent(text::logRepairedAndDeleted(result.repaired, result.deleted), QStringLiteral("wand.and.stars"), Tint::blue);
}

} // namespace tolvo::app
