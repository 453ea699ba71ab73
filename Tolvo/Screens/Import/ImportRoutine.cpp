#include "Tolvo/Screens/Import/ImportRoutine.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <set>
#include <unordered_map>
#include <utility>

#include "TolvoCore/Common/NameMatching.hpp"
#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/VariableWrite.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"
#include "Tolvo/Screens/Import/ImportText.hpp"
#include "Tolvo/Screens/Variables/VariableValidationError.hpp"
#include "Tolvo/Screens/Variables/VariableViewModel.hpp"

namespace tolvo::app {

namespace {

std::string messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

} // namespace

// One entry as the plan for its group handles it.
struct ImportRoutine::Planned {
    Step step;
    std::size_t position = 0; // in its group
    // The record an entry creates.
    std::optional<Uuid> recordID;
    enum class Outcome { imported, overwritten, skipped, failed } outcome = Outcome::failed;
    std::string failureReason;
};

struct ImportRoutine::Group {
    std::vector<Step> steps;
    std::vector<Planned> entries;
    bool changesRecords = false;
    // The entries' record changes, made in the context as they are planned (so that each entry's
    // checks see the entries before it), and the secret values they call for.
    variableWrite::Plan write;
    variableWrite::SecretsWritten written;
    // The secret write ended in an exception: which values it stored is not known.
    bool secretsUnknown = false;
};

ImportRoutine* ImportRoutine::create(ModelContext& context, KeychainService* keychain, BackgroundWork& background,
                                     std::vector<ParsedVariable> clean, std::vector<ImportConflict> conflicts,
                                     bool markAllAsSecrets, std::shared_ptr<EnvironmentGroup> environment,
                                     std::shared_ptr<Project> project, Options options) {
    return new ImportRoutine(context, keychain, background, std::move(clean), std::move(conflicts), markAllAsSecrets,
                             std::move(environment), std::move(project), options);
}

void ImportRoutine::run() {
    if (started_) return;
    started_ = true;
    // The first step too starts from the event loop, so the caller has shown its busy state before
    // anything is written.
    background_.start(
        this, [] {}, [this] { next(); });
}

ImportRoutine::ImportRoutine(ModelContext& context, KeychainService* keychain, BackgroundWork& background,
                             std::vector<ParsedVariable> clean, std::vector<ImportConflict> conflicts, bool markAllAsSecrets,
                             std::shared_ptr<EnvironmentGroup> environment, std::shared_ptr<Project> project, Options options)
    : context_(context), keychain_(keychain), background_(background), storeLock_(new StoreWriteLock(context, &background, this)),
      clean_(std::move(clean)), conflicts_(std::move(conflicts)), markAllAsSecrets_(markAllAsSecrets),
      environment_(std::move(environment)), project_(std::move(project)), options_(options) {
    options_.maxEntriesPerSave = std::max<std::size_t>(options_.maxEntriesPerSave, 1);
    std::vector<Step> steps;
    steps.reserve(clean_.size() + conflicts_.size());
    for (std::size_t i = 0; i < clean_.size(); ++i) steps.push_back({false, i});
    for (std::size_t i = 0; i < conflicts_.size(); ++i) steps.push_back({true, i});
    for (std::size_t start = 0; start < steps.size(); start += options_.maxEntriesPerSave) {
        const std::size_t end = std::min(steps.size(), start + options_.maxEntriesPerSave);
        queue_.emplace_back(steps.begin() + static_cast<std::ptrdiff_t>(start), steps.begin() + static_cast<std::ptrdiff_t>(end));
    }
}

const std::string& ImportRoutine::keyOf(const Step& step) const {
    return step.isConflict ? conflicts_[step.index].parsedVariable.key : clean_[step.index].key;
}

void ImportRoutine::next() {
    if (queue_.empty()) {
        finish();
        return;
    }
    std::vector<Step> steps = std::move(queue_.front());
    queue_.pop_front();
    // The checks see the latest commit, and nobody commits between them and the save. While another
    // program holds the store's lock, the routine waits for it without holding up the window.
    storeLock_->whenHeld([this, steps = std::move(steps)](StoreWriteLock::Held lock) { writeGroup(steps, std::move(lock)); });
}

void ImportRoutine::writeGroup(const std::vector<Step>& steps, StoreWriteLock::Held lock) {
    std::shared_ptr<Group> group;
    std::optional<std::string> failure;
    bool secretsFirst = false;
    if (!lock) {
        failure = std::string(importText::saveFailed) + lock.error().toStdString();
        group = plan(steps, nullptr, true);
    } else {
        try {
            group = plan(steps, nullptr);
            if (hasSecrets(*group)) {
                // Secrets are written first, on a worker. Nothing of the group may wait in the context
                // meanwhile, where another screen's save would store it before its secret is safe: the
                // group is planned again, with the same ids, once the secrets are written.
                secretsFirst = true;
                if (context_.hasChanges()) context_.rollback();
            } else {
                failure = saveChanges(*group);
            }
        } catch (const std::exception& error) {
            failure = std::string(importText::saveFailed) + error.what();
            if (!group) group = plan(steps, nullptr, true);
        }
    }
    // Whatever follows starts only once the write transaction has ended.
    const bool lockWasHad = static_cast<bool>(lock);
    lock.release();
    if (failure)
        failGroup(group, *failure, lockWasHad);
    else if (secretsFirst)
        writeSecrets(group);
    else
        done(*group);
}

bool ImportRoutine::hasSecrets(const Group& group) { return !group.write.secretWrites().empty(); }

std::shared_ptr<ImportRoutine::Group> ImportRoutine::plan(const std::vector<Step>& steps, const Group* earlier, bool failedOnly) {
    auto group = std::make_shared<Group>();
    group->steps = steps;
    group->entries.reserve(steps.size());

    const bool targetGone = !project_ || !environment_ || project_->isDeleted() || environment_->isDeleted() ||
                            project_->modelContext() != &context_ || environment_->modelContext() != &context_;
    if (failedOnly || targetGone) {
        for (const Step& step : steps) {
            Planned planned;
            planned.step = step;
            if (step.isConflict && conflicts_[step.index].resolution == ImportResolution::skip)
                planned.outcome = Planned::Outcome::skipped;
            else
                planned.failureReason = std::string(importText::environmentGone);
            group->entries.push_back(std::move(planned));
        }
        return group;
    }

    // The duplicate check is the variable rules' own; this index only spares it for keys that no
    // other variable of the project holds, which is nearly every key of a large import.
    std::unordered_map<std::string, std::vector<Uuid>> holders;
    const auto variables = project_->variables();
    for (const auto& variable : variables) holders[comparableKey(variable->key())].push_back(variable->id());

    std::unordered_map<Uuid, std::shared_ptr<Variable>> overwriteTargets;
    {
        std::set<Uuid> wanted;
        for (const Step& step : steps)
            if (step.isConflict && conflicts_[step.index].resolution == ImportResolution::overwrite)
                wanted.insert(conflicts_[step.index].existingVariableID);
        if (!wanted.empty()) {
            FetchDescriptor<Variable> byID;
            byID.predicate = [&wanted](const Variable& variable) { return wanted.contains(variable.id()); };
            for (auto& variable : context_.fetch(byID)) overwriteTargets.emplace(variable->id(), variable);
        }
    }

    const auto keyProblem = [&](const std::string& key, const std::set<Uuid>& environments,
                                const std::optional<Uuid>& excluding) -> std::optional<std::string> {
        if (key.empty()) return VariableValidationError::emptyKey().errorDescription();
        try {
            requireValidKey(key);
        } catch (const InvalidKeyError& error) {
            return std::string(error.what());
        }
        if (environments.empty()) return VariableValidationError::noEnvironmentsSelected().errorDescription();
        const auto found = holders.find(comparableKey(key));
        if (found == holders.end()) return std::nullopt;
        const bool someoneElse = std::any_of(found->second.begin(), found->second.end(),
                                             [&](const Uuid& id) { return !excluding || id != *excluding; });
        if (!someoneElse) return std::nullopt;
        if (auto error = VariableViewModel::duplicateKeyError(key, environments, *project_, excluding, context_))
            return error->errorDescription();
        return std::nullopt;
    };
    const std::set<Uuid> target{environment_->id()};
    const auto addRecord = [&](Planned& planned, const std::string& key, const ParsedVariable& parsed, bool secret,
                               std::optional<std::string> notes) {
        variableWrite::Change change;
        // The final pass of a group reuses the ids under which its secrets were written.
        change.id = earlier != nullptr && earlier->entries[planned.position].recordID
                        ? *earlier->entries[planned.position].recordID
                        : Uuid::random();
        change.key = key;
        change.value = variableWrite::Change::Value{parsed.value, secret};
        change.notes.emplace(std::move(notes));
        change.environments = target;
        change.project = project_;
        const Uuid id = change.id;
        group->write.add(std::move(change));
        variableWrite::apply(context_, group->write.changes().back());
        planned.recordID = id;
        holders[comparableKey(key)].push_back(id);
        group->changesRecords = true;
        planned.outcome = Planned::Outcome::imported;
    };

    for (std::size_t position = 0; position < steps.size(); ++position) {
        const Step& step = steps[position];
        Planned planned;
        planned.step = step;
        planned.position = position;
        if (!step.isConflict) {
            const ParsedVariable& parsed = clean_[step.index];
            const std::string key = text::trimmingBlanks(parsed.key);
            if (auto problem = keyProblem(key, target, std::nullopt))
                planned.failureReason = std::move(*problem);
            else
                addRecord(planned, key, parsed, markAllAsSecrets_ || parsed.isSecret, std::nullopt);
            group->entries.push_back(std::move(planned));
            continue;
        }

        const ImportConflict& conflict = conflicts_[step.index];
        const ParsedVariable& parsed = conflict.parsedVariable;
        switch (conflict.resolution) {
        case ImportResolution::skip: planned.outcome = Planned::Outcome::skipped; break;
        case ImportResolution::keepBoth: {
            const std::string key = text::trimmingBlanks(parsed.key + std::string(importText::keepBothSuffix));
            if (auto problem = keyProblem(key, target, std::nullopt))
                planned.failureReason = std::move(*problem);
            else
                addRecord(planned, key, parsed, markAllAsSecrets_ || parsed.isSecret,
                          std::string(importText::keepBothNotesPrefix) + parsed.key);
            break;
        }
        case ImportResolution::overwrite: {
            const auto found = overwriteTargets.find(conflict.existingVariableID);
            if (found == overwriteTargets.end()) {
                planned.failureReason = std::string(importText::variableGone);
                break;
            }
            Variable& existing = *found->second;
            const std::set<Uuid> environments = existing.environments();
            const std::string key = text::trimmingBlanks(parsed.key);
            if (auto problem = keyProblem(key, environments, existing.id())) {
                planned.failureReason = std::move(*problem);
                break;
            }
            if (existing.key() != key) {
                auto& before = holders[comparableKey(existing.key())];
                before.erase(std::remove(before.begin(), before.end(), existing.id()), before.end());
                holders[comparableKey(key)].push_back(existing.id());
            }
            variableWrite::Change change;
            change.variable = found->second;
            change.key = key;
            change.rename = true;
            change.environments = environments;
            change.project = project_;
            // A secret stays secret: making a variable plain is the editor's explicit act.
            change.value = variableWrite::Change::Value{parsed.value, markAllAsSecrets_ || parsed.isSecret};
            group->write.add(std::move(change));
            variableWrite::apply(context_, group->write.changes().back());
            group->changesRecords = true;
            planned.outcome = Planned::Outcome::overwritten;
            break;
        }
        }
        group->entries.push_back(std::move(planned));
    }
    return group;
}

void ImportRoutine::writeSecrets(const std::shared_ptr<Group>& group) {
    struct Outcome {
        variableWrite::SecretsWritten written;
        bool unknown = false;
    };
    KeychainService* keychain = keychain_;
    background_.run<Outcome>(
        this,
        [keychain, writes = group->write.secretWrites(), writer = options_.secretWriter] {
            Outcome outcome;
            try {
                if (keychain == nullptr) throw std::runtime_error("no secret service");
                outcome.written = writer ? writer(*keychain, writes) : variableWrite::writeSecrets(*keychain, writes);
                return outcome;
            } catch (...) {
                // Thrown rather than reported: every write of the group counts as failed, and what it
                // stored before the throw is cleaned up with the group (failGroup).
                outcome.unknown = keychain != nullptr;
                outcome.written.errors.assign(writes.size(), std::current_exception());
                return outcome;
            }
        },
        [this, group](Outcome outcome) {
            group->written = std::move(outcome.written);
            group->secretsUnknown = outcome.unknown;
            if (const auto error = group->written.firstError()) {
                failGroup(group, std::string(importText::secretNotStored) + messageOf(error), true);
                return;
            }
            applyAfterSecrets(group);
        });
}

void ImportRoutine::applyAfterSecrets(const std::shared_ptr<Group>& group) {
    storeLock_->whenHeld([this, group](StoreWriteLock::Held lock) { applyHoldingLock(group, std::move(lock)); });
}

void ImportRoutine::applyHoldingLock(const std::shared_ptr<Group>& group, StoreWriteLock::Held lock) {
    std::shared_ptr<Group> final;
    std::optional<std::string> failure;
    if (!lock) {
        failure = std::string(importText::saveFailed) + lock.error().toStdString();
    } else {
        try {
            final = plan(group->steps, group.get());
            // What the store holds now may call for other secrets than those written (a variable made
            // secret or deleted meanwhile): then the group is undone and its entries tried again alone.
            if (final->write.secretWrites() == group->write.secretWrites()) {
                failure = saveChanges(*final);
            } else {
                if (context_.hasChanges()) context_.rollback();
                failure = std::string(importText::changedMeanwhile);
            }
        } catch (const std::exception& error) {
            failure = std::string(importText::saveFailed) + error.what();
        }
    }
    const bool lockWasHad = static_cast<bool>(lock);
    lock.release();
    // The secrets to undo on failure are the first pass's, which wrote them.
    if (failure)
        failGroup(group, *failure, lockWasHad);
    else
        done(*final);
}

std::optional<std::string> ImportRoutine::saveChanges(const Group& group) {
    if (!group.changesRecords) return std::nullopt;
    try {
        variableWrite::saveOrRollBack(context_);
        return std::nullopt;
    } catch (const std::exception& error) {
        return std::string(importText::saveFailed) + error.what();
    }
}

void ImportRoutine::done(const Group& group) {
    count(group);
    // Let the window breathe between groups; the next one starts from the GUI thread again.
    if (queue_.empty())
        finish();
    else
        background_.start(
            this, [] {}, [this] { next(); });
}

void ImportRoutine::failGroup(const std::shared_ptr<Group>& group, const std::string& reason, bool retryEntriesAlone) {
    // Nothing of the group may wait in the context for someone else's save.
    if (context_.hasChanges()) context_.rollback();

    if (group->entries.size() > 1 && retryEntriesAlone) {
        // Try each entry alone, in order, ahead of the rest: only the entry that fails is lost.
        for (auto it = group->entries.rbegin(); it != group->entries.rend(); ++it) queue_.push_front(std::vector<Step>{it->step});
    } else {
        for (Planned& planned : group->entries) {
            if (planned.outcome == Planned::Outcome::skipped) continue;
            planned.outcome = Planned::Outcome::failed;
            planned.failureReason = reason;
        }
        count(*group);
    }

    // The secret service as it was: values written for new variables (or for variables that had none)
    // go, replaced values come back. The undo step runs even when nothing was written, so each group
    // goes on from the event loop alike.
    KeychainService* keychain = keychain_;
    background_.start(
        this,
        [keychain, writes = group->write.secretWrites(), written = group->written, unknown = group->secretsUnknown] {
            if (keychain == nullptr) return;
            if (!unknown) {
                variableWrite::undoSecrets(*keychain, writes, written);
                return;
            }
            // A write that threw may have stored any of its values. Those of variables that had none
            // (new ones, or plain ones made secret) go; a replaced secret keeps whichever value the
            // service holds, as its old value was not read.
            std::vector<Uuid> added;
            for (const auto& write : writes)
                if (!write.replacesSecret) added.push_back(write.id);
            keychain->removeMany(added);
        },
        [this] { next(); });
}

void ImportRoutine::count(const Group& group) {
    for (const Planned& planned : group.entries) {
        switch (planned.outcome) {
        case Planned::Outcome::imported: ++result_.imported; break;
        case Planned::Outcome::overwritten: ++result_.overwritten; break;
        case Planned::Outcome::skipped: ++result_.skipped; break;
        case Planned::Outcome::failed:
            ++result_.errors;
            result_.failures.push_back({keyOf(planned.step), planned.failureReason});
            break;
        }
    }
}

void ImportRoutine::finish() {
    if (finished_) return;
    finished_ = true;
    emit finished(result_);
    deleteLater();
}

} // namespace tolvo::app
