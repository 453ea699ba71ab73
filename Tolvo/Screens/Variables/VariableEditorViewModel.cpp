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
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Screens/Variables/VariableText.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"

namespace tolvo::app {

namespace {

bool isGone(const PersistentModel* record) {
    return record == nullptr || record->isDeleted() || record->modelContext() == nullptr;
}

QString messageOf(const std::exception& error) { return QString::fromStdString(error.what()); }

} // namespace

// One save, decided on the GUI thread before any secret is touched.
struct VariableEditorViewModel::Plan {
    std::string key;
    std::string value;
    bool secret = false;
    std::optional<std::string> notes;
    std::set<Uuid> environments;
    // The record the save writes: the edited one, or a new one not yet inserted.
    std::shared_ptr<Variable> record;
    bool isNew = false;
    // Write `value` to the secret store before the save.
    bool writeSecret = false;
    // What the secret store held before, to put back when the save fails; none: remove instead.
    std::optional<std::string> previousSecret;
    // The record was secret and becomes plain: remove its secret once the save has succeeded.
    bool removeSecretAfterSave = false;
};

VariableEditorViewModel::VariableEditorViewModel(ModelContext& context, KeychainService* keychain, BackgroundWork& background,
                                                 std::shared_ptr<Project> project,
                                                 std::shared_ptr<EnvironmentGroup> currentEnvironment,
                                                 std::shared_ptr<Variable> variable, QObject* parent)
    : QObject(parent), context_(context), keychain_(keychain), background_(background), variables_(keychain, background, nullptr),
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

void VariableEditorViewModel::load() {
    if (!variable_) return;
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

void VariableEditorViewModel::setSaving(bool saving) {
    if (saving == saving_) return;
    saving_ = saving;
    emit savingChanged(saving);
    emit changed();
}

std::optional<VariableEditorViewModel::SaveFailure> VariableEditorViewModel::check(const std::string& trimmedKey) {
    // What other programs committed counts: a key one of them took a moment ago is a duplicate.
    try {
        refresh_();
    } catch (const std::exception& error) {
        return SaveFailure{std::nullopt, messageOf(error)};
    }
    if (isRecordGone()) return SaveFailure{std::nullopt, variableText::variableGone};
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

void VariableEditorViewModel::save() {
    if (!canSave()) return;
    setSaving(true);

    auto plan = std::make_shared<Plan>();
    plan->key = text::trimmingBlanks(key_.toStdString());
    plan->value = value_.toStdString();
    plan->secret = isSecret_;
    if (!notes_.isEmpty()) plan->notes = notes_.toStdString();
    plan->environments = selectedEnvironments_;

    if (auto failure = check(plan->key)) {
        finishFailed(std::move(*failure));
        return;
    }

    const bool wasSecret = variable_ && variable_->isSecret();
    if (variable_) {
        plan->record = variable_;
    } else {
        plan->isNew = true;
        plan->record = Variable::create(plan->key, plan->secret ? std::string(Variable::securedPlaceholder) : plan->value,
                                        plan->secret, plan->notes, 0, plan->environments, project_->id());
    }
    if (plan->secret) {
        // A secret that could not be read stays as it is while the field is empty; an unchanged one
        // needs no write.
        const bool keepUnreadable = wasSecret && !loadedSecret_ && value_.isEmpty();
        const bool unchanged = wasSecret && loadedSecret_ && *loadedSecret_ == plan->value;
        plan->writeSecret = !keepUnreadable && !unchanged;
        if (wasSecret) plan->previousSecret = loadedSecret_;
    } else {
        plan->removeSecretAfterSave = wasSecret;
    }

    if (!plan->writeSecret || keychain_ == nullptr) {
        if (plan->writeSecret) {
            finishFailed(SaveFailure{std::nullopt, variableText::secretStorageUnavailable});
            return;
        }
        commit(plan);
        return;
    }
    KeychainService* keychain = keychain_;
    const Uuid id = plan->record->id();
    background_.run<std::optional<std::string>>(
        this,
        [keychain, id, value = plan->value, previous = plan->previousSecret]() -> std::optional<std::string> {
            try {
                keychain->save(value, id);
                return std::nullopt;
            } catch (const std::exception& error) {
                // The keyring may already hold the new value: put the old one back, or take it out.
                if (previous) {
                    try {
                        keychain->save(*previous, id);
                    } catch (const std::exception&) {
                        keychain->removeFromKeyring(id);
                    }
                } else {
                    keychain->removeFromKeyring(id);
                }
                return std::string(error.what());
            }
        },
        [this, plan](std::optional<std::string> error) {
            if (error) {
                finishFailed(SaveFailure{std::nullopt, QString::fromStdString(*error)});
                return;
            }
            commit(plan);
        });
}

void VariableEditorViewModel::commit(std::shared_ptr<Plan> plan) {
    // The store's write lock from the check to the save: no other program can take the key between.
    QString lockError;
    const auto transaction = openWriteTransaction(context_, lockError);
    if (!transaction) {
        undoSecretThenFail(plan, SaveFailure{std::nullopt, lockError});
        return;
    }
    // The secret step may have taken a while: check again against what is committed now.
    if (auto failure = check(plan->key)) {
        undoSecretThenFail(plan, std::move(*failure));
        return;
    }
    Variable& record = *plan->record;
    try {
        if (plan->isNew) {
            // Its order is the number of the project's variables at this moment.
            record.setOrder(static_cast<std::int64_t>(project_->variables().size()));
            record.setProject(project_);
            context_.insert(plan->record);
        } else {
            record.setKey(plan->key);
            record.setNotes(plan->notes);
            record.setEnvironments(plan->environments);
            if (record.projectID().empty()) {
                record.setProjectID(project_->id());
                record.setProject(project_);
            }
            if (plan->secret) {
                record.setValue(std::string(Variable::securedPlaceholder));
                record.setIsSecret(true);
            } else {
                record.setValue(plan->value);
                record.setIsSecret(false);
            }
        }
        context_.save();
    } catch (const std::exception& error) {
        context_.rollback();
        undoSecretThenFail(plan, SaveFailure{std::nullopt, messageOf(error)});
        return;
    }

    if (plan->removeSecretAfterSave && keychain_ != nullptr) {
        // Only now that the record no longer needs it; the removal goes on after the editor closed.
        KeychainService* keychain = keychain_;
        const Uuid id = record.id();
        background_.start(
            nullptr, [keychain, id] { keychain->remove(id); }, [] {});
    }
    emit saved();
}

void VariableEditorViewModel::undoSecretThenFail(std::shared_ptr<Plan> plan, SaveFailure failure) {
    if (!plan->writeSecret || keychain_ == nullptr) {
        finishFailed(std::move(failure));
        return;
    }
    KeychainService* keychain = keychain_;
    const Uuid id = plan->record->id();
    // The editor stays busy until the old value is back, so a second save cannot overtake the undo.
    background_.start(
        this,
        [keychain, id, previous = plan->previousSecret] {
            if (!previous) {
                // Nothing stored refers to the new value any more.
                keychain->remove(id);
                return;
            }
            try {
                keychain->save(*previous, id);
            } catch (const std::exception&) {
                // Better the newer value than none: the record still says the variable is secret.
            }
        },
        [this, failure = std::move(failure)]() mutable { finishFailed(std::move(failure)); });
}

void VariableEditorViewModel::finishFailed(SaveFailure failure) {
    setSaving(false);
    emit saveFailed(failure);
}

VariableViewModel::DeleteOutcome VariableEditorViewModel::deleteVariable() {
    if (!variable_) return {false, {}};
    return variables_.deleteVariable(variable_, context_);
}

} // namespace tolvo::app
