#pragma once

#include <memory>
#include <string>

#include <QPointer>

#include "TolvoCore/Services/ExportFormat.hpp"
#include "Tolvo/UI/Page.hpp"

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;

namespace tolvo {
class Project;
}

namespace tolvo::app {

class ExportSection;
class ProjectExportViewModel;
class ShareSheet;

// The project export page, titled "Export Project": the project's summary ("projectExportName",
// "projectExportCounts"), the format picker ("exportFormatPicker"), "Include Secrets"
// ("includeSecretsSwitch", only when the project has secrets) with its footnote
// ("projectExportOptionsFooter"), and "Export & Share" ("exportAndShareButton"), which makes the text
// and opens the share dialog with it. "Done" ("doneAction") leaves.
class ProjectExportSheet : public Page {
    Q_OBJECT

public:
    ProjectExportSheet(std::shared_ptr<Project> project, const AppServices& services, QWidget* parent = nullptr);
    ~ProjectExportSheet() override;

    ProjectExportViewModel& viewModel() const { return *viewModel_; }
    bool isRecordGone() const override;
    std::optional<GoneRecordNotice> goneRecordNotice() const override;

    void exportAndShare();
    // The share dialog last opened from this page, while it is open.
    ShareSheet* shareSheet() const;

private:
    void refreshSummary();
    void refreshSettings();
    void refreshButton();
    void presentShareSheet(const std::string& content, const std::string& fileName, ExportFormat format, bool holdsSecrets);

    ProjectExportViewModel* viewModel_;
    QLabel* icon_;
    QLabel* name_;
    QLabel* counts_;
    QComboBox* formatPicker_;
    QCheckBox* includeSecrets_;
    ExportSection* optionsSection_;
    QPushButton* exportButton_;
    QPointer<ShareSheet> shareSheet_;
};

} // namespace tolvo::app
