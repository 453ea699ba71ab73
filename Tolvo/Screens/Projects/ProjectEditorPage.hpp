#pragma once

#include <memory>

#include "Tolvo/UI/Page.hpp"

class QAction;
class QLabel;
class QLineEdit;

namespace tolvo {
class Project;
}

namespace tolvo::app {

class ProjectEditorViewModel;
class ProjectIconGrid;

// The project editor as a page: the sections "Name", "Icon" and "Preview", "Cancel" and
// "Create"/"Save" in the toolbar. Saving writes at once and closes the page; a failed save says why
// in an alert and the page stays. Closes itself when the project it edits is deleted.
//
// Widgets by name: "projectNameField", "projectIconGrid" (cells "projectIcon_<symbol>"),
// "projectPreviewIcon", "projectPreviewName", "projectPreviewCaption"; actions "cancelAction" and
// "confirmAction".
class ProjectEditorPage : public Page {
    Q_OBJECT

public:
    // `project` null: a new project. Uses the model context and the alerts of `services`.
    ProjectEditorPage(const AppServices& services, std::shared_ptr<Project> project, QWidget* parent = nullptr);

    ProjectEditorViewModel* viewModel() const { return viewModel_; }
    QAction* cancelAction() const { return cancel_; }
    QAction* confirmAction() const { return confirm_; }

    bool isRecordGone() const override;
    std::optional<GoneRecordNotice> goneRecordNotice() const override;

    // What "Create"/"Save" does: the page closes once saved, says why when the save failed, and
    // shows that it waits while another program holds the store's lock.
    void save();

protected:
    void pageShown(bool again) override;

private:
    void updatePreview();

    ProjectEditorViewModel* viewModel_;
    QLineEdit* nameField_;
    ProjectIconGrid* grid_;
    QLabel* previewIcon_;
    QLabel* previewName_;
    QAction* cancel_;
    QAction* confirm_;
};

} // namespace tolvo::app
