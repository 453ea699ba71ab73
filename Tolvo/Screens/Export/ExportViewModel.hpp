#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QObject>
#include <QString>

#include "TolvoCore/Services/ExportFormat.hpp"
#include "Tolvo/Services/SingleShotTimer.hpp"

namespace tolvo {
class EnvironmentGroup;
class KeychainService;
class ModelContext;
class Project;
class Variable;
} // namespace tolvo

namespace tolvo::app {

class BackgroundWork;
class ClipboardService;
class LockGate;
class ModelContextSignals;

// The environment export: the variables of one environment of one project as the text of one file
// in the chosen format, to preview, copy, save or share.
//
// The environment's variables are those whose project identifier text is the project's and whose
// environment set names the environment (the project relationship plays no part). The text is made
// on a worker (secret values come from the keychain) when the screen opens and whenever the format
// or "Include Secret Values" changes; each generation carries a number, and only the latest one's
// text is ever shown, so the text on screen always matches the settings on screen. Until it is there,
// copying, saving and sharing are refused. A change of the store updates the counts at once but the
// text only at the next change of the settings.
class ExportViewModel : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds copiedDuration{2};

    struct Services {
        ModelContext* context = nullptr;
        KeychainService* keychain = nullptr;
        BackgroundWork* background = nullptr;
        ClipboardService* clipboard = nullptr;
        // Ends the "Copied!" label; a Qt timer when none.
        std::unique_ptr<SingleShotTimer> copiedTimer;
        // While it reports the application locked, copying and saving refuse; none: never.
        const LockGate* lock = nullptr;
    };

    ExportViewModel(std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment, Services services,
                    QObject* parent = nullptr);
    ~ExportViewModel() override;

    const std::shared_ptr<Project>& project() const { return project_; }
    const std::shared_ptr<EnvironmentGroup>& environment() const { return environment_; }

    ExportFormat format() const { return format_; }
    void setFormat(ExportFormat format);
    bool includeSecrets() const { return includeSecrets_; }
    void setIncludeSecrets(bool include);

    // Of the environment's variables as the store holds them now.
    int variableCount() const { return variableCount_; }
    int secretCount() const { return secretCount_; }
    bool hasSecrets() const { return secretCount_ > 0; }

    bool isGenerating() const { return generating_; }
    // The text of the latest finished generation: UTF-8, exactly what is copied and saved.
    const std::string& exportedContent() const { return content_; }
    // Whether that text holds secret values in clear.
    bool contentHoldsSecretValues() const { return contentHoldsSecrets_; }
    // Copy, Save and Share: only with the text of the current settings.
    bool canUseContent() const { return !generating_ && !content_.empty(); }

    bool isCopied() const { return copied_; }

    // "<environment>.<extension>", the environment's name cleaned for a file name.
    std::string exportFileName() const;

    // Starts a generation with the current settings; any running one is discarded when it ends.
    void generateExport();
    // Copies the text; a text with secret values is marked for clipboard managers and cleared after
    // 30 seconds if still there. False (and nothing copied) while the text is not ready or the
    // application is locked.
    bool copyExportedContent();
    // Writes the text as the file at `path` on a worker (mode 0600 when it holds secret values);
    // saveFinished tells how it went, and why it failed. False when the text is not ready, a save is
    // running or the application is locked.
    bool saveTo(const QString& path);
    bool isSaving() const { return saving_; }

    // The project or environment is gone (deleted here or by another program).
    bool isRecordGone() const;

signals:
    void settingsChanged();
    void countsChanged();
    void contentChanged();
    void copiedChanged();
    void saveFinished(bool saved, const QString& failure);

private:
    std::vector<std::shared_ptr<Variable>> environmentVariables() const;
    void refreshCounts();
    void setCopied(bool copied);

    std::shared_ptr<Project> project_;
    std::shared_ptr<EnvironmentGroup> environment_;
    ModelContext& context_;
    KeychainService& keychain_;
    BackgroundWork& background_;
    ClipboardService& clipboard_;
    std::unique_ptr<SingleShotTimer> copiedTimer_;
    const LockGate* lock_;
    ModelContextSignals* contextSignals_;

    ExportFormat format_ = ExportFormat::dotenv;
    bool includeSecrets_ = false;
    int variableCount_ = 0;
    int secretCount_ = 0;
    std::uint64_t generation_ = 0;
    bool generating_ = false;
    std::string content_;
    bool contentHoldsSecrets_ = false;
    bool copied_ = false;
    bool saving_ = false;
};

} // namespace tolvo::app
