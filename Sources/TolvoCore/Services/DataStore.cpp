/*
 * Opens a model container and runs project, environment and variable operations on its context.
 * Reads call refresh first so commits by other connections show up; each write runs under a
 * ModelContext::WriteTransaction, and inTransaction rolls the context back before any exception
 * leaves it. Variable listings have a fast path: while a project's variable list is still unread,
 * its stored columns are read straight into ListedRow values and cached in listedRows_ until the
 * context's change counters move. Writes of variables go through a variableWrite::Plan, or for a
 * plain import into an unread list, through importAsRows, which adds rows without building
 * records. Deletions hand back the ids of orphaned secrets, which are then removed from the
 * keychain.
 */
#include "TolvoCore/Services/DataStore.hpp"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "TolvoCore/Persistence/PersistenceError.hpp"
#include "Platform/AppGroupContainer.hpp"
#include "TolvoCore/Services/EnvExporter.hpp"
#include "TolvoCore/Services/RecordDeletion.hpp"
#include "TolvoCore/Services/VariableWrite.hpp"
#include "TolvoCore/Common/Identifiers.hpp"
#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"

namespace tolvo {

namespace fs = std::filesystem;

// The message is built from the case and name before both are stored, so what() always names the
// missing item.
DataStoreError::DataStoreError(Case errorCase, std::string name)
    : LocalizedError(description(errorCase, name)), case_(errorCase), name_(std::move(name)) {}

// For example, projectNotFound with "web" gives "Project 'web' not found". The switch has no
// default, so every Case value must set a prefix.
std::string DataStoreError::description(Case errorCase, std::string_view name) {
    std::string_view prefix;
    switch (errorCase) {
    case Case::projectNotFound: prefix = "Project '"; break;
    case Case::environmentNotFound: prefix = "Environment '"; break;
    case Case::variableNotFound: prefix = "Variable '"; break;
    }
    std::string message(prefix);
    message.append(name);
    message.append("' not found");
    return message;
}

namespace {

// Used only for the fallback warning: a file store shows its path; a store without a URL shows the
// in-memory phrase.
std::string describe(const ModelConfiguration& configuration) {
    if (configuration.url) return configuration.url->string();
    return "in memory (its data is lost when this program ends)";
}

// The store API reads one project at a time: the records of the others stay in the file until asked for.
ModelConfiguration loadingOnDemand(ModelConfiguration configuration) {
    // Works on a copy taken by value, so the caller's configuration keeps its own setting.
    configuration.loadListsOnDemand = true;
    return configuration;
}

// openFirstStore with this program's way of reporting: one line on `warnings` when a store other
// than the first candidate is used, naming it and why the first could not be opened; when nothing
// opens, one fatal line and the process stops.
std::unique_ptr<ModelContainer> openReporting(std::vector<StoreCandidate> candidates, std::ostream& warnings) {
    // Candidates without a configuration are left as they are; the warning below calls such a
    // first candidate "the shared store".
    for (auto& candidate : candidates)
        if (candidate.configuration) candidate.configuration = loadingOnDemand(std::move(*candidate.configuration));
    // firstReason names why the preferred store failed, for the fallback warning; lastReason is
    // the latest failure, for the fatal line.
    std::string firstReason, lastReason;
    OpenedStore opened;
    try {
        // The callback runs once per candidate that fails to open, in candidate order.
        opened = openFirstStore(candidates, [&](const StoreCandidate&, const std::string& reason) {
            if (firstReason.empty()) firstReason = reason;
            lastReason = reason;
        });
    } catch (const PersistenceError& error) {
        // Errors that endsStoreSearch marks go to the caller unchanged; any other exception leaves
        // opened.container empty and reaches the abort below with its message.
        if (endsStoreSearch(error)) throw;
        lastReason = error.what();
    } catch (const std::exception& error) {
        lastReason = error.what();
    }
    // Without a container, nothing can run, so the process stops instead of returning null.
    if (!opened.container) {
        warnings << "tolvo: fatal: no store could be opened, not even in memory: " << lastReason << std::endl;
        std::abort();
    }
    // stderr, never stdout: tolvo-mcp speaks its protocol on stdout.
    if (opened.candidateIndex > 0) {
        // A first candidate may carry no configuration; it is then described as the shared store.
        const auto& first = candidates.front().configuration;
        warnings << "tolvo: using the store " << describe(opened.container->configuration()) << " because "
                 << (first ? "the store " + describe(*first) : std::string("the shared store"))
                 << " could not be opened: " << firstReason << std::endl;
    }
    return std::move(opened.container);
}

// True when the variable applies to at least one of the given environments; an empty set gives
// false.
bool appliesToAny(const Variable& variable, const std::set<Uuid>& environmentIDs) {
    const auto applies = variable.environments();
    return std::any_of(environmentIDs.begin(), environmentIDs.end(), [&](const Uuid& id) { return applies.contains(id); });
}

// shared_from_this requires the record to be owned by a shared_ptr already; the cast restores the
// record's own type.
template <typename Record>
std::shared_ptr<Record> sharedFrom(Record& record) {
    return std::static_pointer_cast<Record>(record.shared_from_this());
}

// A stable sort keeps records with equal order values in the order they came in.
template <typename Record>
void sortByOrder(std::vector<std::shared_ptr<Record>>& records) {
    std::stable_sort(records.begin(), records.end(), [](const auto& a, const auto& b) { return a->order() < b->order(); });
}

} // namespace

// Each candidate that has a configuration gets the same busy timeout before any of them is tried.
std::unique_ptr<ModelContainer> DataStore::openSharedContainer(std::ostream& warnings, std::chrono::milliseconds busyTimeout) {
    auto candidates = standardStoreCandidates();
    for (auto& candidate : candidates)
        if (candidate.configuration) candidate.configuration->busyTimeout = busyTimeout;
    return openReporting(std::move(candidates), warnings);
}

// The shared instance reports fallback and fatal store messages on std::cerr.
DataStore::DataStore(Shared) : container_(openSharedContainer(std::cerr)), keychain_(KeychainService::shared()) {}

namespace {

// The configurable store's places: the one asked for, then memory.
std::vector<StoreCandidate> configuredCandidates(bool inMemory, bool useAppGroup) {
    // The group container is looked up only when asked for; when none is found, the automatic file
    // location is used.
    std::optional<fs::path> group;
    if (useAppGroup) group = platform::appGroupContainer(appGroupIdentifier);
    const StoreLocation location = group ? StoreLocation::sharedFile : StoreLocation::automaticLocation;
    // With inMemory set, both candidates are in memory.
    const auto first = inMemory ? ModelConfiguration::inMemory()
                                : ModelConfiguration::file(group ? sharedStoreFile(*group) : automaticStoreFile());
    // Two candidates: the chosen place first, memory second, so opening falls back to memory when
    // the file cannot be used.
    return {{location, first, {}}, {StoreLocation::inMemory, ModelConfiguration::inMemory(), {}}};
}

} // namespace

DataStore::DataStore(bool inMemory, bool useAppGroup)
    : container_(openReporting(configuredCandidates(inMemory, useAppGroup), std::cerr)), keychain_(KeychainService::shared()) {}

// A given configuration has no fallback: an exception from the container's constructor reaches the
// caller.
DataStore::DataStore(ModelConfiguration configuration, KeychainService& keychain)
    : container_(std::make_unique<ModelContainer>(loadingOnDemand(std::move(configuration)))), keychain_(keychain) {}

DataStore::~DataStore() = default;

DataStore& DataStore::shared() {
    // A throw (a busy or unwritable store) leaves it uninitialised, so the next call tries again.
    static DataStore instance{Shared{}};
    return instance;
}

// Pulls in changes that other connections committed since the last read.
void DataStore::refresh() { context().refreshIfChangedExternally(); }

// The project is checked first, so a dead project throws projectNotFound even when the
// environments are dead too. Null entries are skipped, and duplicates collapse in the set.
std::set<Uuid> DataStore::liveEnvironmentIDs(const std::vector<std::shared_ptr<EnvironmentGroup>>& environments,
                                             const Project& project) const {
    if (!isLive(project)) throw DataStoreError::projectNotFound(project.name());
    std::set<Uuid> ids;
    for (const auto& environment : environments) {
        if (!environment) continue;
        if (!isLive(*environment)) throw DataStoreError::environmentNotFound(environment->name());
        ids.insert(environment->id());
    }
    return ids;
}

// A record counts as live only when it belongs to this store's context and has not been deleted.
bool DataStore::isLive(const PersistentModel& record) const { return record.modelContext() == &context() && !record.isDeleted(); }

// The context is rolled back before the exception is rethrown, so unsaved inserts from the body do
// not linger in it.
template <typename Body>
auto DataStore::inTransaction(Body&& body) -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        context().rollback();
        throw;
    }
}

void DataStore::removeSecrets(const std::vector<Uuid>& ids) noexcept { recordDeletion::removeSecrets(keychain_, ids); }

// Projects come sorted by name with localized standard comparison.
std::vector<std::shared_ptr<Project>> DataStore::listProjects() {
    refresh();
    return context().fetch<Project>({.sortBy = {SortDescriptor<Project>::localizedStandard(&Project::name)}});
}

// Matches the name exactly; at most one project is fetched.
std::shared_ptr<Project> DataStore::getProject(std::string_view name) {
    refresh();
    auto found = context().fetch<Project>({.predicate = [&](const Project& p) { return p.name() == name; }, .fetchLimit = 1});
    return found.empty() ? nullptr : found.front();
}

std::shared_ptr<Project> DataStore::getProject(const Uuid& id) {
    refresh();
    auto found = context().fetch<Project>({.predicate = [&](const Project& p) { return p.id() == id; }, .fetchLimit = 1});
    return found.empty() ? nullptr : found.front();
}

std::shared_ptr<Project> DataStore::createProject(std::string name, std::string icon,
                                                  const std::vector<NewEnvironment>& environments) {
    ModelContext::WriteTransaction transaction(context());
    return insertProject(std::move(name), std::move(icon), environments);
}

// The check and the insert happen in one write transaction. Only an exactly equal name counts as
// present; nullptr means the project already exists.
std::shared_ptr<Project> DataStore::createProjectIfAbsent(std::string name, std::string icon,
                                                          const std::vector<NewEnvironment>& environments) {
    ModelContext::WriteTransaction transaction(context());
    const auto sameName = [&](const Project& p) { return p.name() == name; };
    if (context().fetchCount<Project>({.predicate = sameName, .fetchLimit = 1}) > 0) return nullptr;
    return insertProject(std::move(name), std::move(icon), environments);
}

std::shared_ptr<Project> DataStore::insertProject(std::string name, std::string icon,
                                                  const std::vector<NewEnvironment>& environments) {
    // Names that would split a reply or an export comment, or read as another name, are never stored.
    requireValidName(NameKind::project, name);
    // Every name is validated before anything is inserted, so one bad environment name leaves no
    // project behind.
    for (const auto& environment : environments) requireValidName(NameKind::environment, environment.name);
    return inTransaction([&] {
        auto project = Project::create(std::move(name), std::string(Project::defaultColorHex), std::move(icon));
        context().insert(project);
        // Environments get orders 0, 1, 2 … in the order they are given.
        std::int64_t order = 0;
        for (const auto& environment : environments)
            EnvironmentGroup::create(environment.name, environment.icon, order++, false)->setProject(project);
        // Saving inside inTransaction means a failing save rolls back the new project and its
        // environments.
        context().save();
        return project;
    });
}

// An empty optional means no secrets were orphaned and the keychain is left alone.
void DataStore::deleteProject(Project& project) {
    if (const auto orphaned = recordDeletion::deleteProject(context(), project)) removeSecrets(*orphaned);
}

// Returns a copy of the project's groups, sorted by order.
std::vector<std::shared_ptr<EnvironmentGroup>> DataStore::listEnvironments(const Project& project) {
    refresh();
    auto groups = project.groups();
    sortByOrder(groups);
    return groups;
}

// The first group in list order wins, either by exact name or by equal comparable forms.
std::shared_ptr<EnvironmentGroup> DataStore::getEnvironment(std::string_view name, const Project& project) {
    refresh();
    const std::string wanted = comparableEnvironmentName(name);
    for (const auto& group : project.groups())
        if (group->name() == name || comparableEnvironmentName(group->name()) == wanted) return group;
    return nullptr;
}

std::shared_ptr<EnvironmentGroup> DataStore::createEnvironment(std::string name, std::string icon, Project& project) {
    ModelContext::WriteTransaction transaction(context());
    return insertEnvironment(std::move(name), std::move(icon), project);
}

// Liveness is checked before the scan so a deleted project throws instead of returning null.
// Equality is by sameEnvironmentName.
std::shared_ptr<EnvironmentGroup> DataStore::createEnvironmentIfAbsent(std::string name, std::string icon, Project& project) {
    ModelContext::WriteTransaction transaction(context());
    if (!isLive(project)) throw DataStoreError::projectNotFound(project.name());
    for (const auto& group : project.groups())
        if (sameEnvironmentName(group->name(), name)) return nullptr;
    return insertEnvironment(std::move(name), std::move(icon), project);
}

std::shared_ptr<EnvironmentGroup> DataStore::insertEnvironment(std::string name, std::string icon, Project& project) {
    if (!isLive(project)) throw DataStoreError::projectNotFound(project.name());
    requireValidName(NameKind::environment, name);
    return inTransaction([&] {
        // The count is taken before the new group links in, so it goes last: with 3 groups the new
        // one gets order 3.
        const auto order = static_cast<std::int64_t>(project.groups().size());
        auto environment = EnvironmentGroup::create(std::move(name), std::move(icon), order, false);
        environment->setProject(sharedFrom(project));
        context().save();
        return environment;
    });
}

void DataStore::deleteEnvironment(EnvironmentGroup& environment, Project& project) {
    if (const auto orphaned = recordDeletion::deleteEnvironment(context(), environment, project)) removeSecrets(*orphaned);
}

// Only variables that apply to this environment, sorted by order through the shared variable
// index.
std::vector<std::shared_ptr<Variable>> DataStore::listVariables(const EnvironmentGroup& environment, const Project& project) {
    refresh();
    const Uuid id = environment.id();
    return variableIndex().sortedByOrder(project, [&](const Variable& variable) { return variable.appliesTo(id); });
}

// Reuses the cache only when it is for this project, both context counters are unchanged, the list
// is still unread and the context has no unsaved changes. A nullptr return tells the caller to use
// records instead.
const DataStore::ListedRows* DataStore::unreadListRows(const Project& project) {
    auto& context = this->context();
    if (listedRows_.project.lock().get() == &project && listedRows_.changeCount == context.changeCount() &&
        listedRows_.unreadChangeCount == context.unreadChangeCount() && !context.isListRead(project, Project::Key::variables) &&
        !context.hasChanges())
        return &listedRows_;
    using Key = Variable::Key;
    // The column positions 0 to 6 here are the indexes read through row.flag, row.text, row.uuid
    // and row.integer below; reordering this list means changing those indexes too.
    static const std::vector<std::size_t> columns{Key::id,    Key::key,   Key::value,         Key::isSecret,
                                                  Key::notes, Key::order, Key::environmentIDs};
    std::vector<ListedRow> rows;
    std::vector<std::string> environmentSets;
    const bool read = context.visitUnreadMembers(project, Project::Key::variables, columns, [&](const StoredColumns& row) {
        const bool isSecret = row.flag(3);
        const std::string_view environmentIDs = row.text(6);
        // Only consecutive equal sets are merged: sets A, A, B, A give three entries (A, B, A),
        // and each row points at the last entry.
        if (environmentSets.empty() || environmentSets.back() != environmentIDs) environmentSets.emplace_back(environmentIDs);
        // Only a secret's id is ever used (its value's key in the secret service), and parsing one
        // per row is a good part of the read.
        rows.push_back({.id = isSecret ? row.uuid(0) : Uuid(),
                        .key = std::string(row.text(1)),
                        .value = std::string(row.text(2)),
                        .isSecret = isSecret,
                        .notes = row.isAbsent(4) ? std::nullopt : std::optional<std::string>(row.text(4)),
                        .order = row.integer(5),
                        .environmentSet = environmentSets.size() - 1});
    });
    // A failed read also drops any earlier cache, so a later call cannot reuse stale rows.
    if (!read) {
        listedRows_ = {};
        return nullptr;
    }
    // A weak reference, so the cache neither keeps the project alive nor matches a project that
    // has gone.
    listedRows_ = {.project = project.weak_from_this(),
                   .changeCount = context.changeCount(),
                   .unreadChangeCount = context.unreadChangeCount(),
                   .rows = std::move(rows),
                   .environmentSets = std::move(environmentSets)};
    return &listedRows_;
}

// Works out membership and sharing once per distinct environment set instead of once per row, then
// visits only the rows whose set holds this environment.
template <typename Visit>
void DataStore::visitListedRows(const ListedRows& listed, const EnvironmentGroup& environment, Visit&& visit) {
    // The environment id as text, the form the stored environment sets are compared against.
    const std::string environmentID = environment.id().uuidString();
    struct SetFacts {
        bool holds;
        bool isShared;
    };
    std::vector<SetFacts> facts;
    facts.reserve(listed.environmentSets.size());
    for (const std::string& set : listed.environmentSets)
        facts.push_back({Variable::environmentSetHolds(set, environmentID), Variable::environmentSetIsShared(set)});
    for (const ListedRow& row : listed.rows)
        if (const SetFacts& set = facts[row.environmentSet]; set.holds) visit(row, set.isShared);
}

// The views point into strings held by the cached rows or by the variables fetched here, so visit
// gets them only for the length of the call.
void DataStore::visitVariableSummaries(const EnvironmentGroup& environment, const Project& project,
                                       const std::function<void(const std::vector<VariableSummaryView>&)>& visit) {
    refresh();
    std::vector<VariableSummaryView> views;
    const auto notesOf = [](const std::optional<std::string>& notes) {
        return notes ? std::optional<std::string_view>(*notes) : std::nullopt;
    };
    // The fast path builds no Variable records.
    if (const auto* listed = unreadListRows(project)) {
        views.reserve(listed->rows.size());
        visitListedRows(*listed, environment, [&](const ListedRow& row, bool isShared) {
            views.push_back({.id = row.id,
                             .key = row.key,
                             .value = row.value,
                             .isSecret = row.isSecret,
                             .isShared = isShared,
                             .notes = notesOf(row.notes),
                             .order = row.order});
        });
        // Rows come in list order; the records' listing sorts it by order the same stable way.
        const auto byOrder = [](const VariableSummaryView& a, const VariableSummaryView& b) { return a.order < b.order; };
        // The sort runs only when the list order is not already sorted; being stable, it orders
        // equal values the way listVariables does.
        if (!std::is_sorted(views.begin(), views.end(), byOrder)) std::stable_sort(views.begin(), views.end(), byOrder);
        visit(views);
        return;
    }
    // Fallback once the list has been read: records through the variable index.
    const auto variables = listVariables(environment, project);
    views.reserve(variables.size());
    for (const auto& variable : variables)
        views.push_back({.id = variable->id(),
                         .key = variable->key(),
                         .value = variable->value(),
                         .isSecret = variable->isSecret(),
                         .isShared = variable->isShared(),
                         .notes = notesOf(variable->notes()),
                         .order = variable->order()});
    visit(views);
}

std::shared_ptr<Variable> DataStore::getVariable(std::string_view key, const EnvironmentGroup& environment,
                                                 const Project& project) {
    refresh();
    const Uuid id = environment.id();
    return findVariable(project, key, [&](const Variable& variable) { return variable.appliesTo(id); });
}

// Built on first use and kept, comparing keys by comparableKey.
VariableIndex& DataStore::variableIndex() {
    if (!variableIndex_) variableIndex_ = std::make_unique<VariableIndex>(context(), comparableKey);
    return *variableIndex_;
}

std::shared_ptr<Variable> DataStore::findVariable(const Project& project, std::string_view key,
                                                  const std::function<bool(const Variable&)>& accept) {
    // The text look-up is used only while the list is unread and spellingsOfKey gives spellings;
    // otherwise the key index answers.
    if (!context().isListRead(project, Project::Key::variables))
        if (const auto spellings = spellingsOfKey(key)) {
            // Members of a list not read yet come in list order: the first accepted one is the answer.
            for (const auto& variable :
                 context().fetchMembersWhereText<Variable>(project, Project::Key::variables, Variable::Key::key, *spellings))
                if (accept(*variable)) return variable;
            // No accepted member means no variable; the index is not consulted as well.
            return nullptr;
        }
    return variableIndex().find(project, key, accept);
}

// One entry, so errors and variables each hold exactly one slot; its error, if any, is rethrown.
std::shared_ptr<Variable> DataStore::setVariable(std::string key, std::string value, bool isSecret,
                                                 std::optional<std::string> notes,
                                                 const std::vector<std::shared_ptr<EnvironmentGroup>>& environments,
                                                 Project& project) {
    ModelContext::WriteTransaction transaction(context());
    const std::set<Uuid> environmentIDs = liveEnvironmentIDs(environments, project);
    VariablesApplied applied =
        applyVariables({{std::move(key), std::move(value), isSecret, std::move(notes)}}, environmentIDs, project);
    if (applied.errors.front()) std::rethrow_exception(applied.errors.front());
    return applied.variables.front();
}

void DataStore::deleteVariable(Variable& variable) {
    if (const auto orphaned = recordDeletion::deleteVariable(context(), variable)) removeSecrets(*orphaned);
}

// Each entry ends up skipped, imported, overwritten or failed; outcomes keep the entries' order
// and size.
std::vector<DataStore::ImportOutcome> DataStore::importVariables(const std::vector<VariableValue>& entries, bool overwrite,
                                                                 EnvironmentGroup& environment, Project& project) {
    ModelContext::WriteTransaction transaction(context());
    const std::set<Uuid> environmentIDs = liveEnvironmentIDs({sharedFrom(environment)}, project);

    // Taken once, before any change: a key that the entries repeat is new both times.
    std::unordered_set<std::string> existingKeys;
    // Only variables of this environment count as existing, compared by comparableKey.
    for (const auto& variable : project.variables(environment.id())) existingKeys.insert(comparableKey(variable->key()));

    std::vector<ImportOutcome> outcomes(entries.size());
    std::vector<VariableValue> applied;
    std::vector<std::string> appliedKeys;
    std::vector<std::size_t> appliedIndex;
    applied.reserve(entries.size());
    appliedKeys.reserve(entries.size());
    appliedIndex.reserve(entries.size());
    // Only new plain variables can be written as rows: an overwrite changes a record, a secret goes
    // to the secret service under its record's id first.
    bool asRows = importAsRowsAllowed_ && !context().hasChanges() && context().addsRowsUnread(project, Project::Key::variables);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        std::string key = comparableKey(entries[i].key);
        const bool exists = existingKeys.contains(key);
        // An existing key is skipped unless overwrite is set.
        if (exists && !overwrite) {
            outcomes[i].kind = ImportOutcome::Kind::skipped;
            continue;
        }
        outcomes[i].kind = exists ? ImportOutcome::Kind::overwritten : ImportOutcome::Kind::imported;
        // One overwritten or secret entry turns the row path off for the whole batch.
        asRows = asRows && !exists && !entries[i].isSecret;
        applied.push_back(entries[i]);
        appliedKeys.push_back(std::move(key));
        appliedIndex.push_back(i);
    }
    // Nothing to write: every outcome is already skipped.
    if (applied.empty()) return outcomes;

    std::vector<std::exception_ptr> errors;
    try {
        std::optional<std::vector<std::exception_ptr>> rows;
        // importAsRows may decline (nullopt), and the records path then writes the same entries.
        if (asRows) rows = importAsRows(applied, appliedKeys, environment, project);
        errors = rows ? std::move(*rows) : applyVariables(applied, environmentIDs, project).errors;
    } catch (...) {
        // A throw from either path marks every applied entry failed with the same exception.
        errors.assign(applied.size(), std::current_exception());
    }
    // appliedIndex maps each applied entry back to its place in entries.
    for (std::size_t a = 0; a < applied.size(); ++a) {
        if (!errors[a]) continue;
        outcomes[appliedIndex[a]].kind = ImportOutcome::Kind::failed;
        outcomes[appliedIndex[a]].error = errors[a];
    }
    return outcomes;
}

std::optional<std::vector<std::exception_ptr>> DataStore::importAsRows(const std::vector<VariableValue>& entries,
                                                                       const std::vector<std::string>& comparableKeys,
                                                                       const EnvironmentGroup& environment, Project& project) {
    // Only invalid keys fail here; their entries add no row.
    std::vector<std::exception_ptr> errors(entries.size());
    // One row per key, as records would make it: the first entry with the key creates the variable
    // with its spelling, later ones set its value, and its notes when they give some.
    struct Row {
        // first gives the key's spelling, value the latest entry's value, notes the latest entry
        // that gave notes.
        std::size_t first = 0;
        std::size_t value = 0;
        std::optional<std::size_t> notes;
    };
    std::vector<Row> rows;
    rows.reserve(entries.size());
    std::unordered_map<std::string_view, std::size_t> rowOfKey;
    rowOfKey.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (const auto fault = keyFault(entries[i].key)) {
            errors[i] = std::make_exception_ptr(InvalidKeyError(entries[i].key, *fault));
            continue;
        }
        // The map's keys are views into comparableKeys, which outlives it. Entries "A=1" and "A=2"
        // with notes give one row: first 0, value 1, notes 1.
        const auto [slot, added] = rowOfKey.try_emplace(comparableKeys[i], rows.size());
        if (added) rows.push_back({i, i, std::nullopt});
        Row& row = rows[slot->second];
        row.value = i;
        if (entries[i].notes) row.notes = i;
    }
    const std::size_t held = project.variableCount();
    // Declines when the batch adds fewer rows than the project already holds: 5 variables and 3
    // new rows give nullopt, and records are used instead.
    if (rows.size() < held) return std::nullopt;

    // Every value but the row's own is that of a variable made for this environment and project now.
    const auto made = Variable::create({}, {}, false, std::nullopt, 0, {environment.id()}, project.id());
    const EntitySchema& schema = Variable::schemaMetadata();
    inTransaction([&] {
        context().saveAddingRows(
            project, Project::Key::variables, rows.size(), [&](std::size_t r, std::vector<PropertyValue>& values) {
                // The values vector is shared across rows, so template attributes are written once
                // at row 0 and stay; each row then overwrites only its own columns.
                if (r == 0)
                    for (std::size_t p = 0; p < schema.properties.size(); ++p)
                        if (schema[p].isAttribute()) values[p] = schema[p].get(*made);
                const Row& row = rows[r];
                values[Variable::Key::id] = Uuid::random();
                values[Variable::Key::key] = entries[row.first].key;
                values[Variable::Key::value] = entries[row.value].value;
                values[Variable::Key::notes] = row.notes ? PropertyValue(*entries[*row.notes].notes) : PropertyValue();
                // Orders continue after the existing variables: with 5 held, rows get 5, 6, 7.
                values[Variable::Key::order] = static_cast<std::int64_t>(held + r);
            });
    });
    return errors;
}

std::vector<std::exception_ptr> DataStore::setVariables(const std::vector<VariableValue>& entries,
                                                        const std::vector<std::shared_ptr<EnvironmentGroup>>& environments,
                                                        Project& project) {
    ModelContext::WriteTransaction transaction(context());
    const std::set<Uuid> environmentIDs = liveEnvironmentIDs(environments, project);
    // The liveness check runs first, so an empty batch still throws for a dead project or
    // environment.
    if (entries.empty()) return {};
    return applyVariables(entries, environmentIDs, project).errors;
}

// Returns one error slot and one variable slot per entry; refused keys keep a null variable.
DataStore::VariablesApplied DataStore::applyVariables(const std::vector<VariableValue>& entries,
                                                      const std::set<Uuid>& environmentIDs, Project& project) {
    VariablesApplied applied{std::vector<std::exception_ptr>(entries.size()),
                             std::vector<std::shared_ptr<Variable>>(entries.size())};
    // The variable each entry sets, as calls one after another would find it: the first of the
    // project's variables with that key that applies to one of the environments, or else the one that
    // the first entry with that key creates (later entries with the key update it). Its key stays as
    // stored; its environments widen to these.
    struct Target {
        std::shared_ptr<Variable> variable;
        Uuid id;
    };
    std::unordered_map<std::string, Target> targetByKey;
    targetByKey.reserve(entries.size());
    const auto owner = sharedFrom(project);
    variableWrite::Plan plan;
    plan.reserve(entries.size());
    std::vector<std::size_t> entryOfChange;
    entryOfChange.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const VariableValue& entry = entries[i];
        // A key that keyFault refuses (empty, blank, or one the exported files would split or show as
        // another) is refused before it reaches any record or secret.
        if (const auto fault = keyFault(entry.key)) {
            applied.errors[i] = std::make_exception_ptr(InvalidKeyError(entry.key, *fault));
            continue;
        }
        // Entries that differ only in what comparableKey folds share one target; only the first
        // entry for a key looks it up.
        auto [slot, added] = targetByKey.try_emplace(comparableKey(entry.key));
        Target& target = slot->second;
        if (added) {
            const auto appliesHere = [&](const Variable& variable) { return appliesToAny(variable, environmentIDs); };
            // One entry looks its key up alone; a batch reads the project once and uses its key index.
            target.variable = entries.size() == 1 ? findVariable(project, entry.key, appliesHere)
                                                  : variableIndex().find(project, entry.key, appliesHere);
            // A new key gets its id once, so later entries with that key write the same new
            // variable.
            target.id = target.variable ? target.variable->id() : Uuid::random();
        }
        std::set<Uuid> environments = environmentIDs;
        // The variable's current environments are kept and widened by these.
        if (target.variable) environments.merge(target.variable->environments());
        variableWrite::Change change;
        change.variable = target.variable;
        change.id = target.id;
        change.key = entry.key;
        // A variable that is secret, or made secret by an earlier entry, stays secret.
        change.value = variableWrite::Change::Value{entry.value, entry.isSecret, true};
        if (entry.notes) change.notes = entry.notes;
        change.environments = std::move(environments);
        change.project = owner;
        plan.add(std::move(change));
        entryOfChange.push_back(i);
    }

    // Results come back one per change; entryOfChange maps them back to entry positions.
    const variableWrite::Result result = variableWrite::write(context(), keychain_, plan);
    for (std::size_t c = 0; c < entryOfChange.size(); ++c) {
        applied.errors[entryOfChange[c]] = result.errors[c];
        applied.variables[entryOfChange[c]] = result.variables[c];
    }
    return applied;
}

// Secrets are written only when includeSecrets is set, through the keychain.
std::string DataStore::exportEnvironment(const Project& project, const EnvironmentGroup& environment, ExportFormat format,
                                         bool includeSecrets) {
    std::string text;
    // The listing's views, by order as listed: JSON keeps the last of equal keys in the order given.
    visitVariableSummaries(environment, project, [&](const std::vector<VariableSummaryView>& summaries) {
        std::vector<EnvExporter::EntryView> views;
        views.reserve(summaries.size());
        for (const VariableSummaryView& summary : summaries)
            views.push_back({summary.id, summary.key, summary.value, summary.isSecret, summary.order});
        text = EnvExporter::exportEntryViews(views, format, includeSecrets, keychain_);
    });
    return text;
}

// The environment name is matched as getEnvironment does, including comparable forms.
std::string DataStore::exportByName(std::string_view projectName, std::string_view envName, ExportFormat format,
                                    bool includeSecrets) {
    const auto project = getProject(projectName);
    if (!project) throw DataStoreError::projectNotFound(std::string(projectName));
    const auto environment = getEnvironment(envName, *project);
    if (!environment) throw DataStoreError::environmentNotFound(std::string(envName));
    return exportEnvironment(*project, *environment, format, includeSecrets);
}

// Collects the ids of every secret variable across all projects and asks the keychain to move them
// to secure storage.
void DataStore::migrateSecretsForCLI() {
    std::vector<std::shared_ptr<Project>> projects;
    try {
        projects = listProjects();
    } catch (...) {
        // A start-up courtesy with nothing to report to: an unreadable store is reported by the
        // operation the caller runs next.
        return;
    }
    std::vector<Uuid> ids;
    for (const auto& project : projects)
        for (const auto& variable : project->variables())
            if (variable->isSecret()) ids.push_back(variable->id());
    if (ids.empty()) return;
    try {
        // Failure is ignored.
        keychain_.migrateToSecureStorage(ids);
    } catch (...) {
        // The keyring keeps every value it held; the next start tries the copy again.
    }
}

} // namespace tolvo
