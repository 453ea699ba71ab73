#include "Tolvo/Screens/Variables/VariableViewModel.hpp"

#include "TolvoCore/Common/NameMatching.hpp"

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/RecordDeletion.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/ClipboardService.hpp"
#include "Tolvo/Services/Sync/ProjectIDRepair.hpp"
#include "Tolvo/Services/Lock/LockGate.hpp"
#include "Tolvo/Services/SecretRemoval.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"
#include "Tolvo/UI/AppServices.hpp"

namespace tolvo::app {

namespace {

// Saves the repairs; on failure nothing half-done is left waiting for a later save. They run at
// start-up on the window's thread, so they never wait for another program's write: a store whose lock
// is taken fails them (storeBusy), and the next launch repairs again.
void saveOrRollBack(ModelContext& context) {
    try {
        const ModelContext::WriteTransaction transaction(context, ModelContext::LockWait::none);
        context.save();
    } catch (...) {
        context.rollback();
        throw;
    }
}

std::vector<std::shared_ptr<Variable>> fetchVariables(const ModelContext& context,
                                                      std::function<bool(const Variable&)> predicate = {}) {
    FetchDescriptor<Variable> descriptor;
    descriptor.predicate = std::move(predicate);
    return context.fetch(descriptor);
}

} // namespace

VariableViewModel::VariableViewModel(KeychainService* keychain, BackgroundWork& background, ClipboardService* clipboard,
                                     QObject* parent)
    : QObject(parent), keychain_(keychain), background_(background), clipboard_(clipboard) {}

VariableViewModel::VariableViewModel(const AppServices& services, QObject* parent)
    : VariableViewModel(services.keychain, *services.background, services.clipboard, parent) {}

std::optional<VariableValidationError>
VariableViewModel::duplicateKeyError(const std::string& key, const std::set<Uuid>& environmentIDs, const Project& project,
                                     const std::optional<Uuid>& excludingID, const ModelContext& context) {
    // A store that cannot be asked must not let a duplicate through: its error reaches the caller.
    // Keys compare as the store compares them: one key however its accents are composed.
    const KeyMatcher matches(key);
    const std::vector<std::shared_ptr<Variable>> sameKey =
        fetchVariables(context, [&matches](const Variable& variable) { return matches(variable.key()); });
    for (const auto& other : sameKey) {
        // Only the relationship counts: a variable whose identifier text names the project but that is
        // not linked to it belongs to no project yet.
        const std::shared_ptr<Project> owner = other->project();
        if (!owner || owner->id() != project.id()) continue;
        if (excludingID && other->id() == *excludingID) continue;

        std::set<Uuid> overlap;
        for (const Uuid& id : other->environments())
            if (environmentIDs.contains(id)) overlap.insert(id);
        if (overlap.empty()) continue;

        std::vector<std::string> names;
        for (const auto& group : project.groups())
            if (overlap.contains(group->id())) names.push_back(group->name());
        if (names.size() == 1) return VariableValidationError::duplicateInEnvironment(names.front(), other->id());
        return VariableValidationError::duplicateAcrossEnvironments(std::move(names), other->id());
    }
    return std::nullopt;
}

void VariableViewModel::validateKey(const std::string& key, const std::set<Uuid>& environmentIDs, const Project& project,
                                    const std::optional<Uuid>& excludingID, const ModelContext& context) {
    if (auto error = duplicateKeyError(key, environmentIDs, project, excludingID, context)) throw std::move(*error);
}

void VariableViewModel::getValue(const Variable& variable, ValueHandler done) {
    if (!variable.isSecret()) {
        if (done) done(variable.value());
        return;
    }
    KeychainService* keychain = keychain_;
    const Uuid id = variable.id();
    background_.run<std::optional<std::string>>(
        this,
        [keychain, id]() -> std::optional<std::string> {
            if (keychain == nullptr) return std::nullopt;
            try {
                return keychain->retrieve(id);
            } catch (const std::exception&) {
                return std::nullopt;
            }
        },
        [done = std::move(done)](std::optional<std::string> value) {
            if (done) done(std::move(value));
        });
}

void VariableViewModel::copyValue(const Variable& variable, std::function<void(CopyOutcome)> done) {
    // Locked: not even the secret is read.
    if (clipboard_ != nullptr && LockGate::refuses(clipboard_->lockGate())) {
        if (done) done(CopyOutcome::refused);
        return;
    }
    const std::uint64_t generation = ++copyGeneration_;
    const bool secret = variable.isSecret();
    getValue(variable, [this, generation, secret, done = std::move(done)](std::optional<std::string> value) {
        CopyOutcome outcome = CopyOutcome::copied;
        if (generation != copyGeneration_) {
            // The user copied something else while this secret was being read: theirs stays.
            outcome = CopyOutcome::superseded;
        } else if (!value || clipboard_ == nullptr) {
            outcome = CopyOutcome::unreadable;
        } else {
            const QString text = QString::fromStdString(*value);
            const bool copied = secret ? clipboard_->copySecretToClipboard(text) : clipboard_->copyToClipboard(text);
            if (!copied) outcome = CopyOutcome::refused;
        }
        if (done) done(outcome);
    });
}

VariableViewModel::DeleteOutcome VariableViewModel::deleteVariable(const std::shared_ptr<Variable>& variable,
                                                                   ModelContext& context) {
    // Deleted meanwhile (by another screen or by tolvo-mcp): nothing is left to do.
    if (!variable || variable->modelContext() == nullptr || variable->isDeleted()) return {true, {}};
    if (auto refusal = storeWriteRefusal(context)) return {false, refusal->toStdString()};
    std::optional<std::vector<Uuid>> secrets;
    try {
        // The deletion every program shares: under the write lock, so the secret collected is that
        // of the variable as it is stored now; a failed save is rolled back there.
        secrets = recordDeletion::deleteVariable(context, *variable);
    } catch (const std::exception& error) {
        return {false, error.what()};
    }
    if (!secrets || secrets->empty()) return {true, {}};
    // Only once no stored record refers to it may the value go; a removal that fails leaves an orphan
    // value, never a variable without its value.
    const Uuid id = secrets->front();
    removeSecretsInBackground(&background_, keychain_, this, std::move(*secrets),
                              [this, id](int) { emit secretRemoved(QString::fromStdString(id.uuidString())); });
    return {true, {}};
}

bool VariableViewModel::needsMigration(ModelContext& context) {
    using Key = Variable::Key;
    try {
        return !context.valuesWhere<Variable>(Key::environmentIDs, std::string(), {Key::id}).empty() ||
               !context.valuesWhere<Variable>(Key::project, std::monostate{}, {Key::id}).empty() ||
               !context.valuesWhere<Variable>(Key::projectID, std::string(), {Key::id}).empty();
    } catch (const std::exception&) {
        return false;
    }
}

void VariableViewModel::migrateVariables(ModelContext& context) {
    const auto projects = context.fetch(FetchDescriptor<Project>{});
    int repaired = 0;
    for (const auto& project : projects) {
        for (const auto& variable : project->variables()) {
            bool changed = false;
            if (!variable->project()) {
                variable->setProject(project);
                changed = true;
            }
            if (variable->projectID().empty()) {
                variable->setProjectID(project->id());
                changed = true;
            }
            if (changed) ++repaired;
        }
    }
    if (repaired > 0) saveOrRollBack(context);
}

void VariableViewModel::migrateProjectIDs(ModelContext& context) {
    if (fillMissingProjectIDs(fetchVariables(context)) > 0) saveOrRollBack(context);
}

} // namespace tolvo::app
