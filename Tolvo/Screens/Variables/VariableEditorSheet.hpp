#pragma once

#include <map>
#include <memory>

#include "TolvoCore/Common/Uuid.hpp"
#include "Tolvo/UI/Page.hpp"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace tolvo {
class EnvironmentGroup;
class Project;
class Variable;
} // namespace tolvo

namespace tolvo::app {

class EnvironmentBadge;
class VariableEditorViewModel;

// The form of a new variable ("New Variable") or an existing one ("Edit Variable"): key, value
// (masked while secret), the Secret switch, the environments it applies to as chips, notes, and for an
// existing variable "Delete Variable". "Cancel" leaves, "Add"/"Save" saves and the page then closes
// itself (this page, whatever lies above it). While saving, a spinner replaces "Add"/"Save" and
// neither "Cancel" nor Back is available. Return in the key, the value or the Secret switch saves
// when "Add"/"Save" is enabled; in the notes it starts a new line. When the variable changed in the
// store since the editor opened it, "Save" asks first: overwrite that change, keep it (the form then
// shows the variable as stored now), or go back to editing.
//
// Widgets by name: "variableKeyField", "variableValueField", "variableSecretToggle", "secretFooter"
// (its text "secretFooterText"), "appliesToSection" with one "environmentBadge" per environment,
// "environmentsFooter" (text "environmentsFooterText"), "variableNotesField",
// "deleteVariableButton"; toolbar actions "cancelAction", "saveAction" and "savingIndicator".
class VariableEditorSheet : public Page {
    Q_OBJECT

public:
    // Uses the model context, the alerts, the keychain and the background work of `services`.
    VariableEditorSheet(const AppServices& services, std::shared_ptr<Project> project,
                        std::shared_ptr<EnvironmentGroup> currentEnvironment, std::shared_ptr<Variable> variable,
                        QWidget* parent = nullptr);
    ~VariableEditorSheet() override;

    VariableEditorViewModel& viewModel() const { return *viewModel_; }
    QAction* saveAction() const { return save_; }
    QAction* cancelAction() const { return cancel_; }

    bool isRecordGone() const override;
    std::optional<GoneRecordNotice> goneRecordNotice() const override;

    // "Delete Variable": asks, then deletes (saved at once) and closes.
    void requestDelete();

protected:
    void pageShown(bool again) override;

private:
    void refresh();
    void keyEdited(const QString& text);
    void askOverwrite();
    void showSaveFailure();
    void openExistingVariable(const Uuid& id);

    VariableEditorViewModel* viewModel_;
    QLineEdit* key_;
    QLineEdit* value_;
    QCheckBox* secret_;
    QWidget* secretFooter_;
    QLabel* secretFooterIcon_;
    QLabel* secretFooterText_;
    std::map<Uuid, EnvironmentBadge*> badges_;
    QWidget* environmentsFooter_ = nullptr;
    QLabel* environmentsFooterIcon_ = nullptr;
    QLabel* environmentsFooterText_ = nullptr;
    QPlainTextEdit* notes_;
    QAction* cancel_;
    QAction* save_;
    QAction* spinner_;
};

} // namespace tolvo::app
