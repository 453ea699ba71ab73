#include "Tolvo/Screens/Import/ImportRoutine.hpp"

#include <algorithm>
#include <exception>
#include <map>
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
#include "TolvoCore/Services/SecureStorage.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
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

// What the secret service held under an id before the import replaced it.
struct PreviousSecret {
    enum class State { absent, present, unknown } state = State::absent;
    std::string value;
};

} // namespace

// One entry as the plan for its group handles it.
struct ImportRoutine::Planned {
    Step step;
    std::size_t position = 0; // in its group
    // The record an entry creates.
    std::optional<Uuid> recordID;
    enum class Outcome { imported, overwritten, skipped, failed } outcome = Outcome::failed;
    std::string failureReason;
    // The secret this entry writes, if any.
    std::optional<Uuid> secretID;
    std::string secretValue;
    // The entry overwrites a variable that was secret: its former value is read first, to be put back
    // should the entry fail.
    bool replacesSecret = false;
};

struct ImportRoutine::Group {
    std::vector<Step> steps;
    std::vector<Planned> entries;
    bool changesRecords = false;
    std::map<Uuid, PreviousSecret> previous;
    std::vector<SecretSaveResult> written;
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
    : context_(context), keychain_(keychain), background_(background), clean_(std::move(clean)), conflicts_(std::move(conflicts)),
      markAllAsSecrets_(markAllAsSecrets), environment_(std::move(environment)), project_(std::move(project)), options_(options) {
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

    std::shared_ptr<Group> group;
    std::optional<std::string> failure;
    bool secretsFirst = false;
    try {
        // The checks see the latest commit, and nobody commits between them and the save.
        ModelContext::WriteTransaction transaction(context_);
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
    // Whatever follows starts only once the write transaction has ended.
    if (failure)
        failGroup(group, *failure);
    else if (secretsFirst)
        writeSecrets(group);
    else
        done(*group);
}

bool ImportRoutine::hasSecrets(const Group& group) {
    return std::any_of(group.entries.begin(), group.entries.end(), [](const Planned& p) { return p.secretID.has_value(); });
}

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
    auto nextOrder = static_cast<std::int64_t>(variables.size());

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
        auto variable = Variable::create(key, parsed.value, secret, std::move(notes), nextOrder++, target, project_->id());
        // The final pass of a group reuses the ids under which its secrets were written.
        if (earlier != nullptr && earlier->entries[planned.position].recordID)
            variable->setId(*earlier->entries[planned.position].recordID);
        planned.recordID = variable->id();
        variable->setProject(project_);
        holders[comparableKey(key)].push_back(variable->id());
        group->changesRecords = true;
        planned.outcome = Planned::Outcome::imported;
        if (secret) {
            planned.secretID = variable->id();
            planned.secretValue = parsed.value;
        }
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
                existing.setKey(key);
            }
            existing.setEnvironments(environments);
            if (existing.projectID().empty()) {
                existing.setProjectID(project_->id());
                existing.setProject(project_);
            }
            // A secret stays secret: making a variable plain is the editor's explicit act.
            const bool wasSecret = existing.isSecret();
            if (markAllAsSecrets_ || parsed.isSecret || wasSecret) {
                existing.setValue(std::string(Variable::securedPlaceholder));
                existing.setIsSecret(true);
                planned.secretID = existing.id();
                planned.secretValue = parsed.value;
                planned.replacesSecret = wasSecret;
            } else {
                existing.setValue(parsed.value);
                existing.setIsSecret(false);
            }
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
    std::vector<std::pair<Uuid, std::string>> writes;
    std::vector<Uuid> toRead;
    for (const Planned& planned : group->entries) {
        if (!planned.secretID) continue;
        writes.emplace_back(*planned.secretID, planned.secretValue);
        if (planned.replacesSecret) toRead.push_back(*planned.secretID);
    }
    KeychainService* keychain = keychain_;
    background_.start(
        this,
        [keychain, group, writes = std::move(writes), toRead = std::move(toRead)] {
            if (keychain == nullptr) {
                const auto missing = std::make_exception_ptr(std::runtime_error("no secret service"));
                for (const auto& write : writes) group->written.push_back({write.first, missing});
                return;
            }
            for (const Uuid& id : toRead) {
                PreviousSecret previous;
                try {
                    previous.value = keychain->retrieve(id);
                    previous.state = PreviousSecret::State::present;
                } catch (const SecureStorageError& error) {
                    previous.state = error.errorCase() == SecureStorageError::Case::secretNotFound
                                         ? PreviousSecret::State::absent
                                         : PreviousSecret::State::unknown;
                } catch (...) {
                    previous.state = PreviousSecret::State::unknown;
                }
                group->previous[id] = std::move(previous);
            }
            group->written = keychain->saveMany(writes);
        },
        [this, group] {
            for (const SecretSaveResult& write : group->written) {
                if (write.succeeded()) continue;
                failGroup(group, std::string(importText::secretNotStored) + messageOf(write.error));
                return;
            }
            applyAfterSecrets(group);
        });
}

void ImportRoutine::applyAfterSecrets(const std::shared_ptr<Group>& group) {
    std::shared_ptr<Group> final;
    std::optional<std::string> failure;
    try {
        ModelContext::WriteTransaction transaction(context_);
        final = plan(group->steps, group.get());
        // What the store holds now may call for other secrets than those written (a variable made
        // secret or deleted meanwhile): then the group is undone and its entries tried again alone.
        bool same = final->entries.size() == group->entries.size();
        for (std::size_t i = 0; same && i < final->entries.size(); ++i) {
            const Planned& now = final->entries[i];
            const Planned& before = group->entries[i];
            same = now.secretID == before.secretID && now.secretValue == before.secretValue &&
                   now.replacesSecret == before.replacesSecret;
        }
        if (same) {
            failure = saveChanges(*final);
        } else {
            if (context_.hasChanges()) context_.rollback();
            failure = std::string(importText::changedMeanwhile);
        }
    } catch (const std::exception& error) {
        failure = std::string(importText::saveFailed) + error.what();
    }
    // The secrets to undo on failure are the first pass's, which wrote them.
    if (failure)
        failGroup(group, *failure);
    else
        done(*final);
}

std::optional<std::string> ImportRoutine::saveChanges(const Group& group) {
    if (!group.changesRecords) return std::nullopt;
    try {
        context_.save();
        return std::nullopt;
    } catch (const std::exception& error) {
        if (context_.hasChanges()) context_.rollback();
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

void ImportRoutine::failGroup(const std::shared_ptr<Group>& group, const std::string& reason) {
    // Nothing of the group may wait in the context for someone else's save.
    if (context_.hasChanges()) context_.rollback();

    // Put the secret service back as it was: values written for new variables (or for variables that
    // had none) go, replaced values come back. A value that could not be read before stays as written,
    // since removing it would lose the variable's secret altogether.
    std::vector<Uuid> toRemove;
    std::vector<std::pair<Uuid, std::string>> toRestore;
    for (const Planned& planned : group->entries) {
        if (!planned.secretID) continue;
        const Uuid id = *planned.secretID;
        if (!planned.replacesSecret) {
            toRemove.push_back(id);
            continue;
        }
        const auto previous = group->previous.find(id);
        if (previous == group->previous.end()) continue;
        if (previous->second.state == PreviousSecret::State::present)
            toRestore.emplace_back(id, previous->second.value);
        else if (previous->second.state == PreviousSecret::State::absent)
            toRemove.push_back(id);
    }

    if (group->entries.size() > 1) {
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

    KeychainService* keychain = keychain_;
    background_.start(
        this,
        [keychain, toRemove = std::move(toRemove), toRestore = std::move(toRestore)] {
            if (keychain == nullptr) return;
            // One write of the secrets file for the whole group, however many entries it wrote: undoing
            // a group of thousands costs what writing it did.
            keychain->removeMany(toRemove);
            if (toRestore.empty()) return;
            std::vector<SecretSaveResult> restored;
            try {
                restored = keychain->saveMany(toRestore);
            } catch (const std::exception&) {
                restored.assign(toRestore.size(), {Uuid(), std::current_exception()});
            }
            // A value the batch could not put back is tried alone: that keeps its keyring copy even when
            // the file write fails again (the batch takes a failed entry's keyring item out), and the
            // file still holds the former value when the import's own write did not reach it.
            for (std::size_t i = 0; i < toRestore.size() && i < restored.size(); ++i) {
                if (restored[i].succeeded()) continue;
                try {
                    keychain->save(toRestore[i].second, toRestore[i].first);
                } catch (const std::exception&) {}
            }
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
