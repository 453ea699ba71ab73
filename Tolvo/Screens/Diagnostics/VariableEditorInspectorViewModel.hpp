#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "TolvoCore/Common/Uuid.hpp"
#include "Tolvo/Screens/Diagnostics/InspectorKeyCheck.hpp"

namespace tolvo {
class EnvironmentGroup;
class ModelContext;
class Project;
class Variable;
} // namespace tolvo

namespace tolvo::app {

class BackgroundWork;
class StoreWriteLock;

// The inspector's editor without widgets: it reassigns one variable's project and environments (the
// way broken links are mended by hand) and shows the key, the masked value, the secret flag and the
// raw link fields. Nothing is written before save(). A save keeps only environments of the chosen
// project, refuses an empty selection and a key another variable of that project already uses in one
// of those environments, and is committed at once through the core's variable write (rolled back on
// failure, the editor staying open). The save takes the store's write lock without the window waiting
// for it (StoreWriteLock).
// GUI thread only.
class VariableEditorInspectorViewModel : public QObject {
    Q_OBJECT

public:
    struct ProjectChoice {
        std::optional<Uuid> id; // none: "Ninguno"
        QString name;
        QString icon;
    };

    struct EnvironmentToggle {
        Uuid id;
        QString name;
        QString icon;
        QString projectName; // empty for an environment without a project
        bool isOn = false;
        bool isEnabled = true;
    };

    struct SaveOutcome {
        bool saved = false;
        // Set when the rules refused the selection (nothing was written).
        std::optional<InspectorKeyProblem> problem;
        // Set when the store refused the save (rolled back).
        std::optional<QString> error;
        // The variable was deleted meanwhile (for example by another program): nothing to store.
        bool variableGone = false;
        // Its project or environments changed in the store since the editor loaded them: nothing was
        // written; save(true) overwrites that change, loadSelection() takes it.
        bool changedElsewhere = false;
    };

    // `background` waits for the store's lock while another program holds it.
    VariableEditorInspectorViewModel(ModelContext& context, BackgroundWork* background, std::shared_ptr<Variable> variable,
                                     std::vector<std::shared_ptr<Project>> projects,
                                     std::vector<std::shared_ptr<EnvironmentGroup>> groups, QObject* parent = nullptr);

    const std::shared_ptr<Variable>& variable() const { return variable_; }
    QString keyText() const;
    // "••••••••" for a secret, the stored value otherwise.
    QString valueText() const;
    // "Sí" or "No".
    QString secretText() const;

    // "Ninguno" first, then the projects in the given order.
    std::vector<ProjectChoice> projectChoices() const;
    const std::optional<Uuid>& selectedProjectID() const { return selectedProjectID_; }
    void setSelectedProjectID(const std::optional<Uuid>& id);

    // One per environment in the given order; those of other projects (and without a project) are
    // disabled while a project is chosen, keeping their state.
    std::vector<EnvironmentToggle> environmentToggles() const;
    const std::set<Uuid>& selectedEnvironmentIDs() const { return selectedEnvironmentIDs_; }
    void setEnvironmentSelected(const Uuid& id, bool on);

    // The stored record's raw fields: "ID: ...", "projectID: ...", "environmentIDs: ...".
    QString rawIDLine() const;
    QString rawProjectIDLine() const;
    QString rawEnvironmentIDsLine() const;

    // Starts from the stored record: its project (by link, else by identifier) and its environments.
    void loadSelection();
    // What "Guardar" stores: the selection limited to the chosen project's environments.
    std::set<Uuid> environmentsToStore() const;
    // Stores the selection, unless the record's links changed in the store since they were loaded
    // and `overwrite` is false (changedElsewhere). Hands the outcome to `done`: at once, or once
    // another program let go of the store's lock (a save asked for meanwhile does nothing).
    void save(std::function<void(SaveOutcome)> done, bool overwrite = false);
    const StoreWriteLock& storeLock() const { return *storeLock_; }

signals:
    void selectionChanged();

private:
    // The links this editor writes, as the record holds them.
    struct StoredLinks {
        std::string projectID;
        std::optional<Uuid> projectLink;
        std::set<Uuid> environments;
        bool operator==(const StoredLinks&) const = default;
    };
    StoredLinks storedLinks() const;
    std::shared_ptr<Project> chosenProject() const;
    SaveOutcome saveHoldingLock(bool overwrite);

    ModelContext& context_;
    StoreWriteLock* storeLock_;
    std::shared_ptr<Variable> variable_;
    std::vector<std::shared_ptr<Project>> projects_;
    std::vector<std::shared_ptr<EnvironmentGroup>> groups_;
    std::optional<Uuid> selectedProjectID_;
    std::set<Uuid> selectedEnvironmentIDs_;
    // What loadSelection() started from.
    StoredLinks loaded_;
};

} // namespace tolvo::app
