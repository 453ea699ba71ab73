#include "Tolvo/Screens/Export/ProjectExportViewModel.hpp"

#include <chrono>
#include <stdexcept>

#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Services/EnvExporter.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/Lock/LockGate.hpp"
#include "Tolvo/Services/RecordGone.hpp"
#include "Tolvo/Screens/Export/ExportFileName.hpp"
#include "Tolvo/Screens/Export/ProjectExportGenerator.hpp"
#include "Tolvo/UI/ModelContextSignals.hpp"

namespace tolvo::app {

namespace {
template <class Service>
Service& required(Service* service, const char* name) {
    if (service == nullptr) throw std::invalid_argument(std::string("ProjectExportViewModel needs ") + name);
    return *service;
}
} // namespace

ProjectExportViewModel::ProjectExportViewModel(std::shared_ptr<Project> project, Services services, QObject* parent)
    : QObject(parent), project_(std::move(project)), context_(required(services.context, "a model context")),
      keychain_(required(services.keychain, "a keychain")), background_(required(services.background, "background work")),
      dateText_(std::move(services.dateText)), lock_(services.lock), contextSignals_(new ModelContextSignals(context_, this)) {
    if (!project_) throw std::invalid_argument("ProjectExportViewModel needs a project");
    if (!dateText_) dateText_ = [] { return EnvExporter::formattedDate(std::chrono::system_clock::now()); };
    connect(contextSignals_, &ModelContextSignals::changed, this, &ProjectExportViewModel::refreshSummary);
    refreshSummary();
}

ProjectExportViewModel::~ProjectExportViewModel() = default;

bool ProjectExportViewModel::isRecordGone() const { return tolvo::app::isRecordGone(project_.get()); }

QString ProjectExportViewModel::projectName() const { return QString::fromStdString(project_->name()); }

QString ProjectExportViewModel::projectIcon() const { return QString::fromStdString(project_->icon()); }

void ProjectExportViewModel::refreshSummary() {
    if (isRecordGone()) return;
    const auto variables = project_->variables();
    int secrets = 0;
    for (const auto& variable : variables)
        if (variable && variable->isSecret()) ++secrets;
    environmentCount_ = static_cast<int>(project_->groups().size());
    variableCount_ = static_cast<int>(variables.size());
    secretCount_ = secrets;
    emit summaryChanged();
}

void ProjectExportViewModel::setFormat(ExportFormat format) {
    if (format == format_) return;
    format_ = format;
    emit settingsChanged();
    if (generating_) startGeneration();
}

void ProjectExportViewModel::setIncludeSecrets(bool include) {
    if (include == includeSecrets_) return;
    includeSecrets_ = include;
    emit settingsChanged();
    if (generating_) startGeneration();
}

std::string ProjectExportViewModel::exportFileName(ExportFormat format) const {
    return tolvo::app::exportFileName(project_->name(), format);
}

bool ProjectExportViewModel::exportAndShare() {
    if (!canExport() || isRecordGone() || LockGate::refuses(lock_)) return false;
    startGeneration();
    return true;
}

void ProjectExportViewModel::startGeneration() {
    const std::uint64_t generation = ++generation_;
    if (!generating_) {
        generating_ = true;
        emit generatingChanged();
    }
    // The records belong to this thread: the worker gets a copy of what it writes.
    auto input = std::make_shared<const ProjectExportInput>(ProjectExportInput::snapshot(*project_));
    const ExportFormat format = format_;
    const bool includeSecrets = includeSecrets_;
    const std::string date = dateText_();
    KeychainService* keychain = &keychain_;
    background_.run<ProjectExport>(
        this,
        [input, format, includeSecrets, keychain, date] {
            return generateProjectExport(*input, format, includeSecrets, *keychain, date);
        },
        [this, generation, format](ProjectExport generated) {
            // Settings changed meanwhile: the generation started then is the one to show.
            if (generation != generation_) return;
            content_ = std::move(generated.text);
            generating_ = false;
            emit generatingChanged();
            emit shareReady(content_, exportFileName(format), format, generated.holdsSecretValues);
        });
}

} // namespace tolvo::app
