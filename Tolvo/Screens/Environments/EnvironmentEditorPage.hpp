#pragma once

#include <memory>

#include "Tolvo/UI/Page.hpp"

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tolvo {
class EnvironmentGroup;
class Project;
} // namespace tolvo

namespace tolvo::app {

class EnvironmentEditorViewModel;
class EnvironmentIconGrid;

// The environment editor as a page, in Spanish: new, edit (with "Eliminar Entorno") or view (a
// default environment, with only "Cerrar"). Saving and deleting write at once and close the page; a
// failure says why in an alert and the page stays. Closes itself when its environment or project is
// deleted.
//
// Widgets by name: "defaultEnvironmentSection" (view only), "environmentNameField" (new, edit) or
// "environmentNameValue" (view), "environmentIconGrid" (cells "environmentIcon_<symbol>") or
// "environmentDefaultIcon" with "environmentDefaultIconLabel" (view), "deleteEnvironmentButton"
// (edit only); actions "cancelAction" and "confirmAction" (new, edit).
class EnvironmentEditorPage : public Page {
    Q_OBJECT

public:
    // Uses the model context, the alerts, the keychain and the background work of `services`.
    EnvironmentEditorPage(const AppServices& services, std::shared_ptr<Project> project,
                          std::shared_ptr<EnvironmentGroup> environment, QWidget* parent = nullptr);

    EnvironmentEditorViewModel* viewModel() const { return viewModel_; }
    QAction* cancelAction() const { return cancel_; }
    // Null when viewing.
    QAction* confirmAction() const { return confirm_; }

    bool isRecordGone() const override;
    std::optional<GoneRecordNotice> goneRecordNotice() const override;

    // "Agregar"/"Guardar": the page closes once saved and says why when the save failed.
    void save();
    // "Eliminar Entorno": asks, and deletes when confirmed.
    void requestDelete();

protected:
    void pageShown(bool again) override;

private:
    QWidget* buildDefaultNotice();
    QWidget* buildDefaultIconRow();
    // Tab goes name, icons, "Eliminar Entorno", also after the icons were replaced.
    void orderKeyboardFocus();

    EnvironmentEditorViewModel* viewModel_;
    QLineEdit* nameField_ = nullptr;
    QLabel* nameValue_ = nullptr;
    EnvironmentIconGrid* grid_ = nullptr;
    QLabel* defaultIcon_ = nullptr;
    QPushButton* deleteButton_ = nullptr;
    QAction* cancel_ = nullptr;
    QAction* confirm_ = nullptr;
};

} // namespace tolvo::app
