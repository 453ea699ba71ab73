#include "Tolvo/Screens/Variables/VariableEditorViewModel.hpp"

#include "TolvoCore/Common/NameMatching.hpp"

#include <algorithm>
#include <exception>
#include <utility>

#include "TolvoCore/Common/UnicodeText.hpp"
#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Services/KeychainService.hpp"
#include "TolvoCore/Services/VariableWrite.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Screens/Variables/VariableText.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"
#include "Tolvo/UI/UIText.hpp"

namespace tolvo::app {

namespace {

bool isGone(const PersistentModel* record) {
    return record == nullptr || record->isDeleted() || record->modelContext() == nullptr;
}

QString messageOf(const std::exception& error) { return QString::fromStdString(error.what()); }

QString messageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return messageOf(e);
    } catch (...) {
        return {};
    }
}

} // namespace

// One save, decided on the GUI thread before any secret is touched.
struct VariableEditorViewModel::PendingSave {
    // Trimmed, for the checks made again under the store's write lock.
    std::string key;
    // Over whatever was stored meanwhile: the user chose to overwrite it.
    bool overwrite = false;
    variableWrite::Plan write;
    variableWrite::SecretsWritten written;
};

VariableEditorViewModel::VariableEditorViewModel(ModelContext& context, KeychainService* keychain, BackgroundWork& background,
                                                 std::shared_ptr<Project> project,
                                                 std::shared_ptr<EnvironmentGroup> currentEnvironment,
                                                 std::shared_ptr<Variable> variable, QObject* parent)
    : QObject(parent), context_(context), keychain_(keychain), background_(background),
      storeLock_(new StoreWriteLock(context, &background, this)), variables_(keychain, background, nullptr),
      project_(std::move(project)), currentEnvironment_(std::move(currentEnvironment)), variable_(std::move(variable)),
      refresh_([this] { context_.refreshIfChangedExternally(); }) {
    if (!variable_ && currentEnvironment_) selectedEnvironments_ = {currentEnvironment_->id()};
    load();
}

QString VariableEditorViewModel::normalizedKey(const QString& typed) {
    return typed.toUpper().replace(QLatin1Char(' '), QLatin1Char('_'));
}

QString VariableEditorViewModel::title() const {
    return isNew() ? variableText::newVariableTitle : variableText::editVariableTitle;
}

QString VariableEditorViewModel::confirmTitle() const { return isNew() ? variableText::addButton : variableText::saveButton; }

VariableEditorViewModel::StoredFields VariableEditorViewModel::storedFields(const Variable& variable) {
    return {variable.key(), variable.value(), variable.isSecret(), variable.notes(), variable.environments()};
}

void VariableEditorViewModel::load() {
    if (!variable_) return;
    loadedFields_ = storedFields(*variable_);
    // The key as stored: a key made elsewhere in lower case is not renamed by opening and saving.
    key_ = QString::fromStdString(variable_->key());
    isSecret_ = variable_->isSecret();
    notes_ = QString::fromStdString(variable_->notes().value_or(std::string()));
    selectedEnvironments_ = variable_->environments();
    if (!isSecret_) {
        value_ = QString::fromStdString(variable_->value());
        return;
    }
    loaded_ = false;
    variables_.getValue(*variable_, [this](std::optional<std::string> secret) {
        loaded_ = true;
        loadedSecret_ = secret;
        // Typed while the value was on its way: what the user typed wins.
        if (value_.isEmpty()) value_ = QString::fromStdString(secret.value_or(std::string()));
        secretValueMissing_ = isSecret_ && value_.isEmpty();
        emit changed();
    });
}

QString VariableEditorViewModel::setKeyTyped(const QString& typed) {
    key_ = normalizedKey(typed);
    emit changed();
    return key_;
}

void VariableEditorViewModel::setValue(const QString& value) {
    if (value == value_) return;
    value_ = value;
    if (isSecret_ && !value_.isEmpty()) secretValueMissing_ = false;
    emit changed();
}

void VariableEditorViewModel::setSecret(bool secret) {
    if (secret == isSecret_) return;
    isSecret_ = secret;
    if (!secret) secretValueMissing_ = false;
    emit changed();
}

void VariableEditorViewModel::setNotes(const QString& notes) {
    if (notes == notes_) return;
    notes_ = notes;
    emit changed();
}

std::vector<VariableEditorViewModel::EnvironmentChoice> VariableEditorViewModel::environments() const {
    std::vector<std::shared_ptr<EnvironmentGroup>> groups;
    if (project_) groups = project_->groups();
    std::stable_sort(groups.begin(), groups.end(), [](const auto& a, const auto& b) { return a->order() < b->order(); });
    std::vector<EnvironmentChoice> choices;
    for (const auto& group : groups)
        choices.push_back({group->id(), QString::fromStdString(group->name()), QString::fromStdString(group->icon()),
                           selectedEnvironments_.contains(group->id())});
    return choices;
}

void VariableEditorViewModel::toggleEnvironment(const Uuid& id) {
    if (!selectedEnvironments_.erase(id)) selectedEnvironments_.insert(id);
    emit changed();
}

bool VariableEditorViewModel::canSave() const {
    return loaded_ && !saving_ && !selectedEnvironments_.empty() && !text::trimmingBlanks(key_.toStdString()).empty();
}

std::optional<VariableEditorViewModel::Footer> VariableEditorViewModel::secretFooter() const {
    if (secretValueMissing_) return Footer{variableText::secretMissing, variableText::secretMissingSymbol, true, true};
    if (isSecret_) return Footer{variableText::secretStoredWhere, variableText::secretStoredSymbol, false};
    return std::nullopt;
}

VariableEditorViewModel::Footer VariableEditorViewModel::environmentsFooter() const {
    const auto count = static_cast<qsizetype>(selectedEnvironments_.size());
    if (count == 0) return Footer{variableText::selectAtLeastOne, variableText::selectAtLeastOneSymbol, true};
    if (count == 1) return Footer{variableText::regularVariable, {}, false};
    return Footer{variableText::sharedVariable(count), {}, false};
}

std::shared_ptr<Variable> VariableEditorViewModel::existingVariable(const Uuid& id) const {
    FetchDescriptor<Variable> descriptor;
    descriptor.predicate = [&id](const Variable& variable) { return variable.id() == id; };
    descriptor.fetchLimit = 1;
    const auto found = context_.fetch(descriptor);
    return found.empty() ? nullptr : found.front();
}

bool VariableEditorViewModel::isRecordGone() const {
    // The environment it was opened from counts too: a new variable must never be saved into an
    // environment that was deleted meanwhile.
    return isGone(project_.get()) || (variable_ && isGone(variable_.get())) ||
           (currentEnvironment_ && isGone(currentEnvironment_.get()));
}

std::optional<GoneRecordNotice> VariableEditorViewModel::goneRecordNotice() const {
    auto notice = GoneRecordNotice::forRecords(project_.get(), currentEnvironment_.get(), variable_.get());
    if (!notice) return notice;
    // Compared with what the editor loaded (a new variable's fields start empty): only typing is lost.
    const auto loaded = [this](const std::string& text) { return variable_ ? QString::fromStdString(text) : QString(); };
    const std::string storedValue = loadedFields_.isSecret ? loadedSecret_.value_or(std::string()) : loadedFields_.value;
    notice->keepTyped(uiText::copyTypedKey, key_, loaded(loadedFields_.key));
    notice->keepTyped(uiText::copyTypedValue, value_, loaded(storedValue), isSecret_ || loadedFields_.isSecret);
    notice->keepTyped(uiText::copyTypedNotes, notes_, loaded(loadedFields_.notes.value_or(std::string())));
    return notice;
}

void VariableEditorViewModel::setSaving(bool saving) {
    if (saving == saving_) return;
    saving_ = saving;
    emit savingChanged(saving);
    emit changed();
}

std::optional<VariableEditorViewModel::SaveFailure> VariableEditorViewModel::check(const std::string& trimmedKey,
                                                                                   bool overwrite) {
    // What other programs committed counts: a key one of them took a moment ago is a duplicate.
    try {
        refresh_();
    } catch (const std::exception& error) {
        return SaveFailure{std::nullopt, messageOf(error)};
    }
    if (isRecordGone()) return SaveFailure{std::nullopt, variableText::variableGone};
    // Nor is a change stored since the editor loaded the record overwritten without asking.
    if (!overwrite && variable_ && storedFields(*variable_) != loadedFields_) return SaveFailure{std::nullopt, {}, true};
    if (trimmedKey.empty()) return SaveFailure{VariableValidationError::emptyKey(), {}};
    if (selectedEnvironments_.empty()) return SaveFailure{VariableValidationError::noEnvironmentsSelected(), {}};
    // A key made or renamed here must not break the line-based files it is exported to; a stored key
    // that is only kept is not judged again.
    if (!variable_ || variable_->key() != trimmedKey) {
        try {
            requireValidKey(trimmedKey);
        } catch (const InvalidKeyError& error) {
            return SaveFailure{std::nullopt, messageOf(error)};
        }
    }
    try {
        VariableViewModel::validateKey(trimmedKey, selectedEnvironments_, *project_,
                                       variable_ ? std::optional<Uuid>(variable_->id()) : std::nullopt, context_);
    } catch (const VariableValidationError& error) {
        return SaveFailure{error, {}};
    } catch (const std::exception& error) {
        // The check could not look at the store: no save rather than a possible duplicate.
        return SaveFailure{std::nullopt, messageOf(error)};
    }
    return std::nullopt;
}

void VariableEditorViewModel::save() { startSave(false); }

void VariableEditorViewModel::overwrite() { startSave(true); }

void VariableEditorViewModel::keepStoredVersion() {
    if (!variable_ || saving_ || isRecordGone()) return;
    value_.clear();
    loadedSecret_.reset();
    secretValueMissing_ = false;
    load();
    emit changed();
}

void VariableEditorViewModel::startSave(bool overwrite) {
    if (!canSave()) return;
    // Locked: not even the secret is written.
    if (storeWriteRefusal(context_)) return;
    setSaving(true);

    auto pending = std::make_shared<PendingSave>();
    pending->key = text::trimmingBlanks(key_.toStdString());
    pending->overwrite = overwrite;
    if (auto failure = check(pending->key, overwrite)) {
        finishFailed(std::move(*failure));
        return;
    }

    variableWrite::Change change;
    change.variable = variable_;
    change.id = Uuid::random();
    change.key = pending->key;
    change.rename = true;
    change.notes = notes_.isEmpty() ? std::optional<std::string>() : std::optional<std::string>(notes_.toStdString());
    change.environments = selectedEnvironments_;
    change.project = project_;
    const std::string value = value_.toStdString();
    const bool wasSecret = variable_ && variable_->isSecret();
    // A secret that could not be read stays as it is while the field is empty; an unchanged one needs
    // no write. Either way the record keeps its value and stays secret.
    const bool keepUnreadable = isSecret_ && wasSecret && !loadedSecret_ && value_.isEmpty();
    const bool unchanged = isSecret_ && wasSecret && loadedSecret_ && *loadedSecret_ == value;
    // Here, and only here, a secret may be made plain: the user's explicit choice.
    const bool writesValue = !keepUnreadable && !unchanged;
    if (writesValue) change.value = variableWrite::Change::Value{value, isSecret_, false};
    pending->write.add(std::move(change));

    // A save that replaces the secret it read (with a new value, or by making it plain) first makes
    // sure nobody gave it another value since.
    std::optional<std::string> expectedSecret;
    if (!overwrite && writesValue && wasSecret) expectedSecret = loadedSecret_;

    const std::vector<variableWrite::SecretWrite>& writes = pending->write.secretWrites();
    if (writes.empty() && !expectedSecret) {
        commit(pending);
        return;
    }
    if (keychain_ == nullptr) {
        finishFailed(SaveFailure{std::nullopt, variableText::secretStorageUnavailable});
        return;
    }
    struct SecretStep {
        bool changedElsewhere = false;
        variableWrite::SecretsWritten written;
    };
    KeychainService* keychain = keychain_;
    background_.run<SecretStep>(
        this,
        [keychain, writes, expectedSecret, id = variable_ ? variable_->id() : Uuid()] {
            SecretStep step;
            if (expectedSecret) {
                try {
                    step.changedElsewhere = keychain->retrieve(id) != *expectedSecret;
                } catch (const std::exception&) {
                    // Nothing to compare with (the value went, or cannot be read now): the save goes on.
                }
                if (step.changedElsewhere) return step;
            }
            step.written = variableWrite::writeSecrets(*keychain, writes);
            return step;
        },
        [this, pending](SecretStep step) {
            if (step.changedElsewhere) {
                finishFailed(SaveFailure{std::nullopt, {}, true});
                return;
            }
            pending->written = std::move(step.written);
            if (const auto error = pending->written.firstError()) {
                finishFailed(SaveFailure{std::nullopt, messageOf(error)});
                return;
            }
            commit(pending);
        });
}

void VariableEditorViewModel::commit(std::shared_ptr<PendingSave> pending) {
    // The store's write lock from the check to the save: no other program can take the key between.
    storeLock_->whenHeld([this, pending](StoreWriteLock::Held lock) {
        if (!lock) {
            undoSecretThenFail(pending, SaveFailure{std::nullopt, lock.error()});
            return;
        }
        commitHoldingLock(pending);
    });
}

void VariableEditorViewModel::commitHoldingLock(const std::shared_ptr<PendingSave>& pending) {
    // The secret step may have taken a while: check again against what is committed now.
    if (auto failure = check(pending->key, pending->overwrite)) {
        undoSecretThenFail(pending, std::move(*failure));
        return;
    }
    variableWrite::Result result;
    try {
        result = variableWrite::applyAndSave(context_, pending->write, pending->written);
    } catch (const std::exception& error) {
        undoSecretThenFail(pending, SaveFailure{std::nullopt, messageOf(error)});
        return;
    }

    if (!result.unreferencedSecrets.empty() && keychain_ != nullptr) {
        // Only now that the record no longer needs it; the removal goes on after the editor closed.
        KeychainService* keychain = keychain_;
        background_.start(
            nullptr, [keychain, ids = std::move(result.unreferencedSecrets)] { variableWrite::removeSecrets(*keychain, ids); },
            [] {});
    }
    emit saved();
}

void VariableEditorViewModel::undoSecretThenFail(std::shared_ptr<PendingSave> pending, SaveFailure failure) {
    const std::vector<variableWrite::SecretWrite>& writes = pending->write.secretWrites();
    if (writes.empty() || keychain_ == nullptr) {
        finishFailed(std::move(failure));
        return;
    }
    KeychainService* keychain = keychain_;
    // The editor stays busy until the old value is back, so a second save cannot overtake the undo.
    background_.start(
        this, [keychain, writes, written = pending->written] { variableWrite::undoSecrets(*keychain, writes, written); },
        [this, failure = std::move(failure)]() mutable { finishFailed(std::move(failure)); });
}

void VariableEditorViewModel::finishFailed(SaveFailure failure) {
    setSaving(false);
    emit saveFailed(failure);
}

void VariableEditorViewModel::deleteVariable(std::function<void(const VariableViewModel::DeleteOutcome&)> done) {
    const auto answer = [done](const VariableViewModel::DeleteOutcome& outcome) {
        if (done) done(outcome);
    };
    if (!variable_) return answer({false, {}});
    const bool asked = storeLock_->whenHeld([this, answer](StoreWriteLock::Held lock) {
        answer(lock ? variables_.deleteVariable(variable_, context_)
                    : VariableViewModel::DeleteOutcome{false, lock.error().toStdString()});
    });
    if (!asked) answer({false, {}});
}

} // namespace tolvo::app
