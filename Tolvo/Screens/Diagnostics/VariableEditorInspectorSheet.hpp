#pragma once

#include <memory>
#include <vector>

#include "Tolvo/Screens/Diagnostics/VariableEditorInspectorViewModel.hpp"
#include "Tolvo/UI/Page.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QVBoxLayout;

namespace tolvo {
class EnvironmentGroup;
class Project;
class Variable;
} // namespace tolvo

namespace tolvo::app {

// The inspector's editor, the root page of its own sheet: "Editar Variable" with "Cancelar" and
// "Guardar", the sections "Información", "Proyecto", "Environments" and "Datos raw". A refused or
// failed save is shown in an alert and the sheet stays open. When the record's links changed in the
// store since the sheet loaded them, "Guardar" asks first: overwrite that change, or keep it (the sheet
// then shows the record as stored now).
//
// Widgets by name: "editorKeyValue", "editorValueValue", "editorSecretValue", "projectPicker",
// "environmentToggle" (one per environment, in order; accessible name = the environment's name),
// "noEnvironmentsLabel", "rawIDLabel", "rawProjectIDLabel", "rawEnvironmentIDsLabel"; actions
// "cancelAction" and "saveAction".
class VariableEditorInspectorSheet : public Page {
    Q_OBJECT

public:
    VariableEditorInspectorSheet(const AppServices& services, std::shared_ptr<Variable> variable,
                                 std::vector<std::shared_ptr<Project>> projects,
                                 std::vector<std::shared_ptr<EnvironmentGroup>> groups, QWidget* parent = nullptr);

    VariableEditorInspectorViewModel* viewModel() const { return viewModel_; }
    QAction* saveAction() const { return save_; }
    QAction* cancelAction() const { return cancel_; }

    // "Guardar": stores the selection and closes the sheet, or says why it cannot.
    void save();
    bool isRecordGone() const override;
    // The variable was deleted by another program: closes the editor (its choices cannot be stored
    // any more) and says why, over the window the editor came from.
    void closeForDeletionElsewhere();

signals:
    void saved();

private:
    void syncFromViewModel();
    void startSave(bool overwrite);
    void showOutcome(const VariableEditorInspectorViewModel::SaveOutcome& outcome);

    VariableEditorInspectorViewModel* viewModel_;
    QAction* save_;
    QAction* cancel_;
    QComboBox* projectPicker_;
    std::vector<QCheckBox*> toggles_;
    // The record's fields as last loaded: they follow a reload after another program's change.
    QLabel* keyValue_;
    QLabel* valueValue_;
    QLabel* secretValue_;
    QLabel* rawProjectID_;
    QLabel* rawEnvironmentIDs_;
    bool closedForDeletion_ = false;
};

} // namespace tolvo::app
