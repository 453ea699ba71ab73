#include "TolvoCore/Services/VariableWrite.hpp"

#include <stdexcept>
#include <unordered_set>
#include <utility>

#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/SecureStorage.hpp"

namespace tolvo::variableWrite {

namespace {

PreviousSecret readPrevious(KeychainService& keychain, const Uuid& id) {
    PreviousSecret previous;
    try {
        previous.value = keychain.retrieve(id);
        previous.state = PreviousSecret::State::present;
    } catch (const SecureStorageError& error) {
        previous.state = error.errorCase() == SecureStorageError::Case::secretNotFound ? PreviousSecret::State::absent
                                                                                       : PreviousSecret::State::unknown;
    } catch (...) {
        previous.state = PreviousSecret::State::unknown;
    }
    return previous;
}

// Puts replaced values back after a failure that is being reported already. A value the batch could
// not put back is tried alone: that keeps its keyring copy even when the file write fails again (the
// batch takes a failed entry's keyring item out), and the file still holds the former value when the
// failed write did not reach it.
void putBack(KeychainService& keychain, const std::vector<std::pair<Uuid, std::string>>& values) noexcept {
    if (values.empty()) return;
    try {
        std::vector<SecretSaveResult> restored;
        try {
            restored = keychain.saveMany(values);
        } catch (...) {
            restored.assign(values.size(), {Uuid(), std::current_exception()});
        }
        for (std::size_t i = 0; i < values.size() && i < restored.size(); ++i) {
            if (restored[i].succeeded()) continue;
            try {
                keychain.save(values[i].second, values[i].first);
            } catch (...) {
                // An orphan or a stale keyring item at worst; the file still serves reads.
            }
        }
    } catch (...) {
        // Nothing more to report than the failure being reported already.
    }
}

// Every field the change sets is written, even when it holds that value already: the save stores what
// the caller asked for, with no comparison that could miss, say, a set written in another letter case.
void update(Variable& variable, const Change& change) {
    if (change.rename) variable.setKey(change.key);
    if (change.environments) variable.setEnvironments(*change.environments);
    if (change.owner) {
        variable.setProjectID(change.owner->id ? change.owner->id->uuidString() : std::string());
        variable.setProject(change.owner->link);
    } else if (change.project && variable.projectID().empty()) {
        variable.setProjectID(change.project->id());
        variable.setProject(change.project);
    }
    if (change.value) {
        const bool secret = change.value->secret || (change.value->secretStays && variable.isSecret());
        variable.setIsSecret(secret);
        variable.setValue(secret ? std::string(Variable::securedPlaceholder) : change.value->text);
    }
    if (change.notes) variable.setNotes(*change.notes);
}

std::shared_ptr<Variable> create(ModelContext& context, const Change& change) {
    if (!change.project) throw std::logic_error("variableWrite: a new variable needs its project");
    const bool secret = change.value && change.value->secret;
    std::string value = secret ? std::string(Variable::securedPlaceholder) : change.value ? change.value->text : std::string();
    const auto order = static_cast<std::int64_t>(change.project->variableCount());
    auto variable = Variable::create(change.key, std::move(value), secret, change.notes.value_or(std::nullopt), order,
                                     change.environments.value_or(std::set<Uuid>{}), change.project->id(), change.id);
    variable->setProject(change.project);
    context.insert(variable);
    return variable;
}

} // namespace

void Plan::add(Change change) {
    const Uuid id = change.variable ? change.variable->id() : change.id;
    const auto [slot, first] = seen_.try_emplace(id);
    Seen& seen = slot->second;
    if (first) seen.wasSecret = seen.isSecret = change.variable && change.variable->isSecret();
    std::optional<std::size_t> write;
    if (change.value) {
        seen.isSecret = change.value->secret || (change.value->secretStays && seen.isSecret);
        if (seen.isSecret) {
            write = secretWrites_.size();
            secretWrites_.push_back({id, change.value->text, seen.wasSecret});
        }
    }
    secretWriteOf_.push_back(write);
    changes_.push_back(std::move(change));
}

std::exception_ptr SecretsWritten::firstError() const {
    for (const auto& error : errors)
        if (error) return error;
    return nullptr;
}

SecretsWritten writeSecrets(KeychainService& keychain, const std::vector<SecretWrite>& writes) {
    SecretsWritten written;
    written.errors.resize(writes.size());
    if (writes.empty()) return written;
    std::vector<std::pair<Uuid, std::string>> values;
    values.reserve(writes.size());
    for (const SecretWrite& write : writes) {
        values.emplace_back(write.id, write.value);
        if (write.replacesSecret && !written.previous.contains(write.id))
            written.previous.emplace(write.id, readPrevious(keychain, write.id));
    }

    std::vector<SecretSaveResult> saved;
    try {
        saved = keychain.saveMany(values);
    } catch (...) {
        saved.assign(values.size(), {Uuid(), std::current_exception()});
    }
    std::unordered_set<Uuid> stored;
    for (std::size_t i = 0; i < writes.size(); ++i) {
        if (i < saved.size() && saved[i].succeeded())
            stored.insert(writes[i].id);
        else
            written.errors[i] = i < saved.size() ? saved[i].error : std::make_exception_ptr(std::runtime_error("not written"));
    }

    // A failed write took the keyring item of a variable that was already secret with it; the file
    // still holds the former value, which goes back to the keyring too, so that a write that did not
    // stand leaves the secrets as they were.
    std::vector<std::pair<Uuid, std::string>> restores;
    for (const auto& [id, previous] : written.previous)
        if (!stored.contains(id) && previous.state == PreviousSecret::State::present) restores.emplace_back(id, previous.value);
    putBack(keychain, restores);
    return written;
}

std::shared_ptr<Variable> apply(ModelContext& context, const Change& change) {
    if (!change.variable) return create(context, change);
    update(*change.variable, change);
    return change.variable;
}

void saveOrRollBack(ModelContext& context) {
    try {
        context.save();
    } catch (...) {
        context.rollback();
        throw;
    }
}

Result applyAndSave(ModelContext& context, const Plan& plan, const SecretsWritten& written) {
    const auto& changes = plan.changes();
    if (!plan.secretWrites().empty() && written.errors.size() != plan.secretWrites().size())
        throw std::logic_error("variableWrite: the secrets of this plan were not written");

    Result result;
    result.errors.resize(changes.size());
    result.variables.resize(changes.size());
    std::unordered_set<Uuid> stored;
    for (std::size_t w = 0; w < plan.secretWrites().size(); ++w)
        if (!written.errors[w]) stored.insert(plan.secretWrites()[w].id);

    // Per variable touched, in the order first touched: whether it was secret before this write.
    std::vector<std::pair<std::shared_ptr<Variable>, bool>> touched;
    std::unordered_set<const Variable*> seen;
    std::unordered_map<Uuid, std::shared_ptr<Variable>> made;
    try {
        for (std::size_t i = 0; i < changes.size(); ++i) {
            if (const auto write = plan.secretWriteOf(i); write && written.errors[*write]) {
                result.errors[i] = written.errors[*write];
                continue;
            }
            const Change& change = changes[i];
            std::shared_ptr<Variable> variable = change.variable;
            if (!variable) {
                if (const auto found = made.find(change.id); found != made.end()) variable = found->second;
            }
            if (variable) {
                if (seen.insert(variable.get()).second) touched.emplace_back(variable, variable->isSecret());
                update(*variable, change);
            } else {
                variable = create(context, change);
                made.emplace(change.id, variable);
                seen.insert(variable.get());
                touched.emplace_back(variable, false);
            }
            result.variables[i] = variable;
        }
        context.save();
    } catch (...) {
        context.rollback();
        throw;
    }

    // A value no record refers to any more: the secret made plain, or one written for a variable
    // that ended plain because the change that made it secret did not stand.
    for (const auto& [variable, wasSecret] : touched)
        if (!variable->isSecret() && (wasSecret || stored.contains(variable->id())))
            result.unreferencedSecrets.push_back(variable->id());
    return result;
}

void undoSecrets(KeychainService& keychain, const std::vector<SecretWrite>& writes, const SecretsWritten& written) noexcept {
    try {
        std::vector<Uuid> toRemove;
        std::vector<std::pair<Uuid, std::string>> toRestore;
        std::unordered_set<Uuid> done;
        for (std::size_t i = 0; i < writes.size() && i < written.errors.size(); ++i) {
            // A write that failed was undone by writeSecrets already.
            if (written.errors[i] || !done.insert(writes[i].id).second) continue;
            const Uuid& id = writes[i].id;
            const auto previous = written.previous.find(id);
            if (previous == written.previous.end() || previous->second.state == PreviousSecret::State::absent)
                toRemove.push_back(id);
            else if (previous->second.state == PreviousSecret::State::present)
                toRestore.emplace_back(id, previous->second.value);
        }
        // One write of the secrets file for every removal: undoing thousands costs what writing them did.
        keychain.removeMany(toRemove);
        putBack(keychain, toRestore);
    } catch (...) {
        // Values left behind are orphans or stale keyring items; the failure is being reported already.
    }
}

void removeSecrets(KeychainService& keychain, const std::vector<Uuid>& ids) noexcept { keychain.removeMany(ids); }

Result write(ModelContext& context, KeychainService& keychain, const Plan& plan) {
    const SecretsWritten written = writeSecrets(keychain, plan.secretWrites());
    Result result;
    try {
        result = applyAndSave(context, plan, written);
    } catch (...) {
        undoSecrets(keychain, plan.secretWrites(), written);
        throw;
    }
    removeSecrets(keychain, result.unreferencedSecrets);
    return result;
}

} // namespace tolvo::variableWrite
