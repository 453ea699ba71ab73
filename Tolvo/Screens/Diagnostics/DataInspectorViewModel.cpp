/*
 * Keeps a filtered, searched and sorted view of every stored variable, together with counts of
 * broken links and the environments that have no project. reload fetches the store and recounts
 * everything, then rebuildRows turns the kept variables into display rows through makeRow. The
 * confirmation builders only read that state. Each writer goes through underWriteLock into a FIFO
 * queue, and only one request for the store lock is outstanding at a time. A change runs under the
 * lock and saves through saveOrRollBack, and secrets are removed on a worker only once the commit
 * has succeeded.
 */
#include "Tolvo/Screens/Diagnostics/DataInspectorViewModel.hpp"

#include "TolvoCore/Common/NameMatching.hpp"

#include <algorithm>
#include <exception>
#include <numeric>

#include <QPointer>
#include <QStringList>

#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "Tolvo/Screens/Diagnostics/DataRepair.hpp"
#include "Tolvo/Services/SecretRemoval.hpp"
#include "Tolvo/Screens/Diagnostics/DiagnosticsText.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"
#include "Tolvo/UI/ModelContextSignals.hpp"

namespace tolvo::app {

namespace text = diagnosticsText;

namespace {

// A record is treated as live only while it is attached to a context and not marked deleted.
// Writers skip anything else, so a record deleted elsewhere after its row was built costs nothing
// and reports no error.
bool isLive(const PersistentModel& record) { return record.modelContext() != nullptr && !record.isDeleted(); }

// Keys are ordered as plain text in the store's own key form (canonical composition), then by code
// point (UTF-8 bytes compare in code-point order), so capitals come before lower case and no locale
// rule applies.
std::string sortKeyOf(const std::string& key) { return tolvo::comparableKey(key); }

// Canonical composition makes the two spellings of the same accented letter match: a precomposed
// "é" and an "e" followed by a combining acute compare equal after this.
QString normalizedForSearch(const QString& s) { return s.normalized(QString::NormalizationForm_C); }

} // namespace

QString DataInspectorViewModel::filterTitle(FilterType filter) {
    switch (filter) {
    case FilterType::all: return text::filterAll;
    case FilterType::noProject: return text::filterNoProject;
    case FilterType::noProjectID: return text::filterNoProjectID;
    case FilterType::noEnvironments: return text::filterNoEnvironments;
    }
    // Reached only by a value outside the four enumerators, for example one produced by a cast.
    return text::filterAll;
}

const std::vector<DataInspectorViewModel::FilterType>& DataInspectorViewModel::allFilters() {
    // Built once on first use and kept for the program's life; callers get the filters in this
    // fixed order.
    static const std::vector<FilterType> filters{FilterType::all, FilterType::noProject, FilterType::noProjectID,
                                                 FilterType::noEnvironments};
    return filters;
}

DataInspectorViewModel::DataInspectorViewModel(ModelContext& context, BackgroundWork* background, KeychainService* keychain,
                                               QObject* parent)
    : QObject(parent), context_(context), storeLock_(new StoreWriteLock(context, background, this)), background_(background),
      keychain_(keychain), signals_(new ModelContextSignals(context, this)) {
    // Every change signal rereads the store. The direct call below fills rows and counts before
    // the constructor returns.
    connect(signals_, &ModelContextSignals::changed, this, &DataInspectorViewModel::reload);
    reload();
}

DataInspectorViewModel::~DataInspectorViewModel() = default;

// Setting the current filter again neither rebuilds nor signals. Otherwise the rows are rebuilt
// before changed is emitted, so listeners read the new rows.
void DataInspectorViewModel::setFilter(FilterType filter) {
    if (filter == filter_) return;
    filter_ = filter;
    rebuildRows();
    emit changed();
}

void DataInspectorViewModel::setSearchText(const QString& searchText) {
    if (searchText == searchText_) return;
    searchText_ = searchText;
    // Not trimmed: a blank is searched for like any other character.
    normalizedSearch_ = normalizedForSearch(searchText);
    rebuildRows();
    emit changed();
}

void DataInspectorViewModel::reload() {
    // If any fetch throws, the reload ends without recounting, rebuilding rows or emitting
    // changed.
    try {
        variables_ = context_.fetch<Variable>();
        projects_ = context_.fetch<Project>();
        groups_ = context_.fetch<EnvironmentGroup>();
    } catch (const std::exception&) {
        return;
    }
    // The three counts are independent. A variable with no link, an empty identifier and no
    // environments adds one to each, which is why problemCount can exceed the number of variables.
    withoutProject_ = withoutProjectID_ = withoutEnvironments_ = 0;
    for (const auto& variable : variables_) {
        if (!variable->project()) ++withoutProject_;
        if (DataRepair::isEmptyField(variable->projectID())) ++withoutProjectID_;
        if (DataRepair::isEmptyField(variable->environmentIDs())) ++withoutEnvironments_;
    }
    orphanedEnvironments_.clear();
    groupNames_.clear();
    for (const auto& group : groups_) {
        if (!group->project()) orphanedEnvironments_.push_back(group);
        groupNames_.emplace(group->id(), QString::fromStdString(group->name())); // the first with the id names it
    }
    projectNamesByID_.clear();
    for (const auto& project : projects_)
        projectNamesByID_.emplace(project->id().uuidString(), QString::fromStdString(project->name()));
    rebuildRows();
    emit changed();
}

DataInspectorViewModel::Row DataInspectorViewModel::makeRow(const std::shared_ptr<Variable>& variable) const {
    Row row;
    row.variable = variable;
    row.key = QString::fromStdString(variable->key());
    row.isSecret = variable->isSecret();
    const auto project = variable->project();
    const std::string& projectID = variable->projectID();
    row.hasProject = project != nullptr;
    row.hasProjectID = !DataRepair::isEmptyField(projectID);
    row.hasEnvironments = !DataRepair::isEmptyField(variable->environmentIDs());

    // The project text is chosen in this order: the linked project's name, then a project found
    // through the identifier text with the broken-link suffix, then the no-project text. For
    // example, an unlinked variable whose identifier is project "api"'s id shows "api" followed by
    // the suffix.
    if (project) {
        row.projectName = QString::fromStdString(project->name());
    } else if (const auto named = row.hasProjectID ? projectNamesByID_.find(projectID) : projectNamesByID_.end();
               named != projectNamesByID_.end()) {
        row.projectName = named->second + text::brokenLinkSuffix;
    } else {
        row.projectName = text::noProject;
    }

    const std::set<Uuid> environments = variable->environments();
    if (environments.empty()) {
        row.environmentNames = text::noEnvironments;
    } else {
        QStringList names;
        for (const Uuid& id : environments)
            if (const auto found = groupNames_.find(id); found != groupNames_.end()) names << found->second;
        row.environmentNames =
            names.isEmpty() ? text::idCount(static_cast<int>(environments.size())) : names.join(QStringLiteral(", "));
    }
    return row;
}

void DataInspectorViewModel::rebuildRows() {
    // These are pointers into variables_, which this function never modifies, so they stay valid
    // until the rows are built and no shared_ptr is copied.
    std::vector<const std::shared_ptr<Variable>*> kept;
    kept.reserve(variables_.size());
    for (const auto& variable : variables_) {
        bool passes = true;
        switch (filter_) {
        case FilterType::all: break;
        case FilterType::noProject: passes = !variable->project(); break;
        case FilterType::noProjectID: passes = DataRepair::isEmptyField(variable->projectID()); break;
        case FilterType::noEnvironments: passes = DataRepair::isEmptyField(variable->environmentIDs()); break;
        }
        // An empty search keeps every variable that passed the filter. Otherwise the match is a
        // case-insensitive substring test on the normalized key.
        if (passes && !normalizedSearch_.isEmpty())
            passes =
                normalizedForSearch(QString::fromStdString(variable->key())).contains(normalizedSearch_, Qt::CaseInsensitive);
        if (passes) kept.push_back(&variable);
    }

    // Each sort key is computed once per kept variable, and an index permutation is then
    // stable-sorted. Keys "b", "A", "a" end up as "A", "a", "b", and equal keys keep their fetch
    // order.
    std::vector<std::string> sortKeys;
    sortKeys.reserve(kept.size());
    for (const auto* variable : kept) sortKeys.push_back(sortKeyOf((*variable)->key()));
    std::vector<std::size_t> order(kept.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return sortKeys[a] < sortKeys[b]; });

    rows_.clear();
    rows_.reserve(kept.size());
    for (const std::size_t index : order) rows_.push_back(makeRow(*kept[index]));
}

// The choice depends only on the filter. A search that matches nothing under "all" still gets the
// "no variables" texts.
QString DataInspectorViewModel::emptyTitle() const {
    return filter_ == FilterType::all ? text::emptyAllTitle : text::emptyFilteredTitle;
}

QString DataInspectorViewModel::emptyDescription() const {
    return filter_ == FilterType::all ? text::emptyAllDescription : text::emptyFilteredDescription;
}

QString DataInspectorViewModel::emptySymbol() const {
    return filter_ == FilterType::all ? QStringLiteral("tray") : QStringLiteral("magnifyingglass");
}

DataInspectorViewModel::Confirmation
DataInspectorViewModel::deleteVariableConfirmation(const std::shared_ptr<Variable>& variable) const {
    // A null variable still yields a title and an action, with an empty message.
    return {text::deleteVariableTitle,
            variable ? text::deleteVariableMessage(QString::fromStdString(variable->key())) : QString(), text::deleteAction,
            true};
}

DataInspectorViewModel::Confirmation DataInspectorViewModel::deleteAllConfirmation() const {
    return {text::deleteAllTitle, text::deleteAllMessage, text::deleteAllConfirm(variableCount()), true};
}

DataInspectorViewModel::Confirmation
DataInspectorViewModel::deleteEnvironmentConfirmation(const std::shared_ptr<EnvironmentGroup>& environment) const {
    return {text::deleteEnvironmentTitle,
            environment ? text::deleteEnvironmentMessage(QString::fromStdString(environment->name())) : QString(),
            text::deleteAction, true};
}

DataInspectorViewModel::Confirmation DataInspectorViewModel::repairConfirmation() const {
    // Only the variables the repair can give a project identifier (those with a project link) are
    // promised one.
    int repairable = 0;
    for (const auto& variable : variables_)
        if (DataRepair::isEmptyField(variable->projectID()) && variable->project()) ++repairable;
    const int environments = static_cast<int>(orphanedEnvironments_.size());
    // The confirmation deletes records whenever the repair would.
    const bool deletes = withoutEnvironments_ + environments > 0;
    return {text::repairProblemsTitle, text::repairProblemsMessage(repairable, withoutEnvironments_, environments),
            text::repairAction, deletes};
}

// The rollback discards every pending change of this attempt and returns the exception's message.
// In that case the listed secrets are kept, because the deletion never committed.
std::optional<QString> DataInspectorViewModel::saveOrRollBack(std::vector<Uuid> secretsToRemove) {
    try {
        context_.save();
    } catch (const std::exception& error) {
        context_.rollback();
        return QString::fromStdString(error.what());
    }
    // The worker may finish after this view model is gone. The guard then drops the secretsRemoved
    // signal instead of emitting on a freed object.
    QPointer<DataInspectorViewModel> self(this);
    removeSecretsInBackground(background_, keychain_, this, std::move(secretsToRemove), [self](int count) {
        if (self) emit self->secretsRemoved(count);
    });
    return std::nullopt;
}

void DataInspectorViewModel::underWriteLock(std::function<std::optional<QString>()> change, Done done) {
    // Behind writers already waiting, in order: each acts on the records as the one before left them.
    queuedWrites_.push_back({std::move(change), std::move(done)});
    runNextQueuedWrite();
}

void DataInspectorViewModel::runNextQueuedWrite() {
    // At most one lock request is outstanding; each completion below starts the next. A queued
    // writer therefore waits until the one ahead of it has both run and reported.
    if (queuedWrites_.empty() || storeLock_->isWaiting()) return;
    QueuedWrite next = std::move(queuedWrites_.front());
    queuedWrites_.pop_front();
    storeLock_->whenHeld([this, next = std::move(next)](StoreWriteLock::Held lock) {
        // When the lock could not be had, the change never runs and its error goes to done in
        // place of a save error.
        const std::optional<QString> error = lock ? next.change() : std::optional<QString>(lock.error());
        // The transaction ends before `done` hears of it, and before the next writer asks again.
        lock.release();
        // `done` may close the screen, and this view model with it: the queue goes with it.
        QPointer<DataInspectorViewModel> self(this);
        if (next.done) next.done(error);
        if (self) runNextQueuedWrite();
    });
}

void DataInspectorViewModel::deleteVariable(const std::shared_ptr<Variable>& variable, Done done) {
    underWriteLock(
        [this, variable]() -> std::optional<QString> {
            // Tested under the lock: another program may have deleted it, or made it secret, meanwhile.
            if (!variable || !isLive(*variable)) return std::nullopt;
            // The id is collected before removal, and the secret value is removed only after
            // saveOrRollBack commits.
            std::vector<Uuid> secrets;
            if (variable->isSecret()) secrets.push_back(variable->id());
            context_.remove(variable);
            return saveOrRollBack(std::move(secrets));
        },
        std::move(done));
}

void DataInspectorViewModel::deleteAllVariables(Done done) {
    underWriteLock(
        [this]() -> std::optional<QString> {
            std::vector<Uuid> secrets;
            // The loop walks a copy, so it is unaffected if variables_ is replaced while it runs.
            for (const auto& variable : std::vector(variables_)) {
                if (!isLive(*variable)) continue;
                if (variable->isSecret()) secrets.push_back(variable->id());
                context_.remove(variable);
            }
            return saveOrRollBack(std::move(secrets));
        },
        std::move(done));
}

void DataInspectorViewModel::deleteOrphanEnvironment(const std::shared_ptr<EnvironmentGroup>& environment, Done done) {
    underWriteLock(
        [this, environment]() -> std::optional<QString> {
            // The environment is skipped if it has gained a project since its row was shown.
            if (!environment || !isLive(*environment) || environment->project()) return std::nullopt;
            const Uuid id = environment->id();
            context_.remove(environment);
            // The environment removal and the removal of its id from the variables are committed
            // by one save, or both are rolled back.
            DataRepair::forgetEnvironments(context_, {id});
            return saveOrRollBack();
        },
        std::move(done));
}

void DataInspectorViewModel::repairProjectID(const std::shared_ptr<Variable>& variable, Done done) {
    underWriteLock(
        [this, variable]() -> std::optional<QString> {
            if (!variable || !isLive(*variable)) return std::nullopt;
            // Tested again: the row may be older than the record.
            const auto project = variable->project();
            if (!project || !DataRepair::isEmptyField(variable->projectID())) return std::nullopt;
            // The identifier is taken from the linked project, so after the save the row's link
            // and its identifier agree.
            variable->setProjectID(project->id());
            return saveOrRollBack();
        },
        std::move(done));
}

void DataInspectorViewModel::repairAllProblems(Done done) {
    underWriteLock(
        [this]() -> std::optional<QString> {
            // Under the lock, as the data-health screen's repair: the records as stored now.
            DataRepairResult result = DataRepair::run(context_);
            if (!result.saved) return result.error;
            QPointer<DataInspectorViewModel> self(this);
            removeSecretsInBackground(background_, keychain_, this, std::move(result.secretsToRemove), [self](int count) {
                if (self) emit self->secretsRemoved(count);
            });
            return std::nullopt;
        },
        std::move(done));
}

} // namespace tolvo::app
