/*
 * Keeps a working choice of one project and a set of environments for a single variable, starting
 * from the links the record holds, and turns the variable and the given projects and groups into
 * display text and toggle rows. The setters emit selectionChanged only on a real change. save()
 * waits for the store's write lock, then saveHoldingLock compares the links stored now with those
 * captured in loaded_, limits the environments to the chosen project, runs the key check and
 * writes one change through variableWrite. loaded_ ties loadSelection to that conflict check.
 */
#include "Tolvo/Screens/Diagnostics/VariableEditorInspectorViewModel.hpp"

#include <exception>
#include <optional>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Services/VariableWrite.hpp"
#include "Tolvo/Screens/Diagnostics/DiagnosticsText.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"

namespace tolvo::app {

namespace text = diagnosticsText;

VariableEditorInspectorViewModel::VariableEditorInspectorViewModel(ModelContext& context, BackgroundWork* background,
                                                                   std::shared_ptr<Variable> variable,
                                                                   std::vector<std::shared_ptr<Project>> projects,
                                                                   std::vector<std::shared_ptr<EnvironmentGroup>> groups,
                                                                   QObject* parent)
    : QObject(parent), context_(context), storeLock_(new StoreWriteLock(context, background, this)),
      variable_(std::move(variable)), projects_(std::move(projects)), groups_(std::move(groups)) {
    // Runs in the constructor so loaded_ holds the links the later conflict check compares
    // against; nothing can be connected yet, so this first selectionChanged reaches no one.
    loadSelection();
}

QString VariableEditorInspectorViewModel::keyText() const { return QString::fromStdString(variable_->key()); }

QString VariableEditorInspectorViewModel::valueText() const {
    // A secret's stored value never reaches the text, only the mask.
    return variable_->isSecret() ? text::maskedValue : QString::fromStdString(variable_->value());
}

QString VariableEditorInspectorViewModel::secretText() const { return variable_->isSecret() ? text::yes : text::no; }

std::vector<VariableEditorInspectorViewModel::ProjectChoice> VariableEditorInspectorViewModel::projectChoices() const {
    // The first entry has no id and stands for no project, so two projects give three choices.
    std::vector<ProjectChoice> choices{{std::nullopt, text::noneProject, QString()}};
    for (const auto& project : projects_)
        choices.push_back({project->id(), QString::fromStdString(project->name()), QString::fromStdString(project->icon())});
    return choices;
}

void VariableEditorInspectorViewModel::setSelectedProjectID(const std::optional<Uuid>& id) {
    // Two empty optionals compare equal, so choosing no project twice emits nothing.
    if (id == selectedProjectID_) return;
    selectedProjectID_ = id;
    emit selectionChanged();
}

std::vector<VariableEditorInspectorViewModel::EnvironmentToggle> VariableEditorInspectorViewModel::environmentToggles() const {
    std::vector<EnvironmentToggle> toggles;
    toggles.reserve(groups_.size());
    for (const auto& group : groups_) {
        const auto owner = group->project();
        EnvironmentToggle toggle{group->id(),
                                 QString::fromStdString(group->name()),
                                 QString::fromStdString(group->icon()),
                                 owner ? QString::fromStdString(owner->name()) : QString(),
                                 selectedEnvironmentIDs_.count(group->id()) != 0,
                                 true};
        // With no project chosen every toggle is enabled; with project P chosen only groups owned
        // by P are, and groups without a project are disabled. isOn still comes from the
        // selection, so a disabled toggle keeps its state.
        toggle.isEnabled = !selectedProjectID_ || (owner && owner->id() == *selectedProjectID_);
        toggles.push_back(std::move(toggle));
    }
    return toggles;
}

void VariableEditorInspectorViewModel::setEnvironmentSelected(const Uuid& id, bool on) {
    // insert reports false for an id already there and erase returns 0 for an absent one, so a
    // repeated call emits nothing.
    const bool changed = on ? selectedEnvironmentIDs_.insert(id).second : selectedEnvironmentIDs_.erase(id) != 0;
    if (changed) emit selectionChanged();
}

QString VariableEditorInspectorViewModel::rawIDLine() const {
    return text::rawID(QString::fromStdString(variable_->id().uuidString()));
}

QString VariableEditorInspectorViewModel::rawProjectIDLine() const {
    return text::rawProjectID(QString::fromStdString(variable_->projectID()));
}

QString VariableEditorInspectorViewModel::rawEnvironmentIDsLine() const {
    return text::rawEnvironmentIDs(QString::fromStdString(variable_->environmentIDs()));
}

VariableEditorInspectorViewModel::StoredLinks VariableEditorInspectorViewModel::storedLinks() const {
    const auto project = variable_->project();
    // Both the raw identifier string and the linked project's id are kept, so a change to either
    // one counts as a change elsewhere.
    return {variable_->projectID(), project ? std::optional<Uuid>(project->id()) : std::nullopt, variable_->environments()};
}

void VariableEditorInspectorViewModel::loadSelection() {
    loaded_ = storedLinks();
    // Without a linked project the identifier from projectUUID() is chosen instead, which may name
    // no project in projects_.
    selectedProjectID_ = loaded_.projectLink ? loaded_.projectLink : variable_->projectUUID();
    selectedEnvironmentIDs_ = loaded_.environments;
    emit selectionChanged();
}

std::shared_ptr<Project> VariableEditorInspectorViewModel::chosenProject() const {
    // Returns null both when nothing is chosen and when the chosen id is not among projects_;
    // saveHoldingLock tells the two apart by selectedProjectID_.
    if (!selectedProjectID_) return nullptr;
    for (const auto& project : projects_)
        if (project->id() == *selectedProjectID_) return project;
    return nullptr;
}

std::set<Uuid> VariableEditorInspectorViewModel::environmentsToStore() const {
    // With no project chosen there is no project to keep the environments within.
    if (!selectedProjectID_) return selectedEnvironmentIDs_;
    // Filters in groups_ order: with P chosen and {A of P, B of Q} selected, only A is kept;
    // selected ids of groups not in groups_ are dropped.
    std::set<Uuid> kept;
    for (const auto& group : groups_) {
        const auto owner = group->project();
        if (owner && owner->id() == *selectedProjectID_ && selectedEnvironmentIDs_.count(group->id()) != 0)
            kept.insert(group->id());
    }
    return kept;
}

void VariableEditorInspectorViewModel::save(std::function<void(SaveOutcome)> done, bool overwrite) {
    // The store's write lock from the duplicate check to the save, as in the variable editor: the
    // check sees what other programs committed, and none of them can take the key in between.
    storeLock_->whenHeld([this, done, overwrite](StoreWriteLock::Held lock) {
        SaveOutcome outcome;
        // When the lock could not be taken its error becomes the outcome's error and nothing is
        // written; done may be empty.
        if (lock)
            outcome = saveHoldingLock(overwrite);
        else
            outcome.error = lock.error();
        if (done) done(std::move(outcome));
    });
}

VariableEditorInspectorViewModel::SaveOutcome VariableEditorInspectorViewModel::saveHoldingLock(bool overwrite) {
    SaveOutcome outcome;
    // Checked first, so none of the later steps touch a record that no longer exists.
    if (variable_->modelContext() == nullptr || variable_->isDeleted()) {
        outcome.variableGone = true;
        return outcome;
    }
    // The lock's merge brought in what other programs committed: a change made since the editor
    // loaded is not overwritten without asking.
    if (!overwrite && storedLinks() != loaded_) {
        outcome.changedElsewhere = true;
        return outcome;
    }
    const std::set<Uuid> environments = environmentsToStore();
    const std::shared_ptr<Project> project = chosenProject();
    if (selectedProjectID_ && !project) {
        // The identifier kept from the record names no project: no environment can be kept within it,
        // and what is missing is the project, not a choice of environments.
        outcome.problem = InspectorKeyProblem{text::missingProject(QString::fromStdString(selectedProjectID_->uuidString())),
                                              text::missingProjectSuggestion, std::nullopt};
        return outcome;
    }
    const auto linked = variable_->project();
    // The linked project wins over the raw identifier. Moving from no project to P makes
    // entersProject true; staying in P makes it false.
    const std::optional<Uuid> currentProjectID = linked ? std::optional<Uuid>(linked->id()) : variable_->projectUUID();
    const bool entersProject = project && currentProjectID != project->id();
    if (auto problem =
            checkInspectorSelection(variable_->key(), environments, project, entersProject, variable_->id(), context_)) {
        outcome.problem = std::move(problem);
        return outcome;
    }

    // The value is not touched, so the write has no secret step.
    variableWrite::Change change;
    change.variable = variable_;
    change.environments = environments;
    // Carries both the chosen id and the resolved project; with no project chosen both are empty.
    change.owner = variableWrite::Change::Owner{selectedProjectID_, project};
    variableWrite::Plan plan;
    plan.add(std::move(change));
    try {
        variableWrite::applyAndSave(context_, plan, {});
    } catch (const std::exception& error) {
        // Any exception from the write becomes the outcome's error and saved stays false.
        outcome.error = QString::fromStdString(error.what());
        return outcome;
    }
    // Reached only when applyAndSave returned without throwing.
    outcome.saved = true;
    return outcome;
}

} // namespace tolvo::app
