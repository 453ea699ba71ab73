#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <QObject>
#include <QString>

#include "TolvoCore/Services/ExportFormat.hpp"

namespace tolvo {
class KeychainService;
class ModelContext;
class Project;
} // namespace tolvo

namespace tolvo::app {

class BackgroundWork;
class LockGate;
class ModelContextSignals;

// The whole-project export: every environment of a project in one text (ProjectExportGenerator),
// made on a worker when the user asks, then handed to the share dialog (shareReady).
//
// While a generation runs "Export & Share" is refused; changing the format or "Include Secrets"
// meanwhile starts the generation again with the new settings, and only the latest one's text is
// handed on, so the shared text always matches the settings on screen.
class ProjectExportViewModel : public QObject {
    Q_OBJECT

public:
    struct Services {
        ModelContext* context = nullptr;
        KeychainService* keychain = nullptr;
        BackgroundWork* background = nullptr;
        // The header's date text; now, in the user's locale, when none.
        std::function<std::string()> dateText;
        // While it reports the application locked, "Export & Share" refuses; none: never.
        const LockGate* lock = nullptr;
    };

    ProjectExportViewModel(std::shared_ptr<Project> project, Services services, QObject* parent = nullptr);
    ~ProjectExportViewModel() override;

    const std::shared_ptr<Project>& project() const { return project_; }

    ExportFormat format() const { return format_; }
    void setFormat(ExportFormat format);
    bool includeSecrets() const { return includeSecrets_; }
    void setIncludeSecrets(bool include);

    // The summary, as the store holds the project now.
    QString projectName() const;
    QString projectIcon() const;
    int environmentCount() const { return environmentCount_; }
    int variableCount() const { return variableCount_; }
    // The project's secret variables, whatever their environments.
    int redactedSecretCount() const { return secretCount_; }

    bool isGenerating() const { return generating_; }
    // "Export & Share": the project has variables and no generation runs.
    bool canExport() const { return variableCount_ > 0 && !generating_; }
    // The text of the last finished generation (UTF-8).
    const std::string& exportedContent() const { return content_; }

    // Starts a generation with the current settings. False when it cannot run now (nothing to
    // export, one runs already, or the application is locked).
    bool exportAndShare();

    // "<project>.<extension>", the project's name cleaned for a file name.
    std::string exportFileName(ExportFormat format) const;

    bool isRecordGone() const;

signals:
    void settingsChanged();
    void summaryChanged();
    void generatingChanged();
    // The text for the current settings is ready to share.
    void shareReady(const std::string& content, const std::string& fileName, tolvo::ExportFormat format, bool holdsSecretValues);

private:
    void startGeneration();
    void refreshSummary();

    std::shared_ptr<Project> project_;
    ModelContext& context_;
    KeychainService& keychain_;
    BackgroundWork& background_;
    std::function<std::string()> dateText_;
    const LockGate* lock_;
    ModelContextSignals* contextSignals_;

    ExportFormat format_ = ExportFormat::dotenv;
    bool includeSecrets_ = false;
    int environmentCount_ = 0;
    int variableCount_ = 0;
    int secretCount_ = 0;
    std::uint64_t generation_ = 0;
    bool generating_ = false;
    std::string content_;
};

} // namespace tolvo::app
