#include "Tolvo/Screens/Export/ExportViewModel.hpp"

#include <stdexcept>

#include "TolvoCore/Models/EnvironmentGroup.hpp"
#include "TolvoCore/Models/Project.hpp"
#include "TolvoCore/Models/Variable.hpp"
#include "TolvoCore/Persistence/ModelContext.hpp"
#include "TolvoCore/Services/EnvExporter.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/ClipboardService.hpp"
#include "Tolvo/Services/Lock/LockGate.hpp"
#include "Tolvo/Screens/Export/ExportFileName.hpp"
#include "Tolvo/Screens/Export/ExportFileSaving.hpp"
#include "Tolvo/UI/ModelContextSignals.hpp"

namespace tolvo::app {

namespace {

template <class Service>
Service& required(Service* service, const char* name) {
    if (service == nullptr) throw std::invalid_argument(std::string("ExportViewModel needs ") + name);
    return *service;
}

bool isGone(const std::shared_ptr<PersistentModel>& record) {
    return !record || record->isDeleted() || record->modelContext() == nullptr;
}

struct Generated {
    std::string text;
    bool holdsSecrets = false;
};

} // namespace

ExportViewModel::ExportViewModel(std::shared_ptr<Project> project, std::shared_ptr<EnvironmentGroup> environment,
                                 Services services, QObject* parent)
    : QObject(parent), project_(std::move(project)), environment_(std::move(environment)),
      context_(required(services.context, "a model context")), keychain_(required(services.keychain, "a keychain")),
      background_(required(services.background, "background work")), clipboard_(required(services.clipboard, "a clipboard")),
      copiedTimer_(std::move(services.copiedTimer)), lock_(services.lock),
      contextSignals_(new ModelContextSignals(context_, this)) {
    if (!project_ || !environment_) throw std::invalid_argument("ExportViewModel needs a project and an environment");
    if (!copiedTimer_) copiedTimer_ = std::make_unique<QtSingleShotTimer>();
    connect(contextSignals_, &ModelContextSignals::changed, this, &ExportViewModel::refreshCounts);
    refreshCounts();
}

ExportViewModel::~ExportViewModel() = default;

bool ExportViewModel::isRecordGone() const { return isGone(project_) || isGone(environment_); }

std::vector<std::shared_ptr<Variable>> ExportViewModel::environmentVariables() const {
    if (isRecordGone()) return {};
    const std::string projectID = project_->id().uuidString();
    const std::string environmentID = environment_->id().uuidString();
    return context_.fetch<Variable>({.predicate = [&](const Variable& variable) {
        return variable.projectID() == projectID && variable.environmentIDs().find(environmentID) != std::string::npos;
    }});
}

void ExportViewModel::refreshCounts() {
    int variables = 0;
    int secrets = 0;
    for (const auto& variable : environmentVariables()) {
        ++variables;
        if (variable->isSecret()) ++secrets;
    }
    if (variables == variableCount_ && secrets == secretCount_) return;
    variableCount_ = variables;
    secretCount_ = secrets;
    emit countsChanged();
}

void ExportViewModel::setFormat(ExportFormat format) {
    if (format == format_) return;
    format_ = format;
    emit settingsChanged();
    generateExport();
}

void ExportViewModel::setIncludeSecrets(bool include) {
    if (include == includeSecrets_) return;
    includeSecrets_ = include;
    emit settingsChanged();
    generateExport();
}

std::string ExportViewModel::exportFileName() const {
    return tolvo::app::exportFileName(environment_ ? environment_->name() : std::string(), format_);
}

void ExportViewModel::generateExport() {
    const std::uint64_t generation = ++generation_;
    generating_ = true;
    emit contentChanged();

    // The records belong to this thread: the worker gets a copy of what it writes.
    std::vector<EnvExporter::Entry> entries = EnvExporter::snapshot(environmentVariables());
    const ExportFormat format = format_;
    const bool includeSecrets = includeSecrets_;
    KeychainService* keychain = &keychain_;
    background_.run<Generated>(
        this,
        [entries = std::move(entries), format, includeSecrets, keychain] {
            Generated generated;
            generated.text = EnvExporter::exportEntries(entries, format, includeSecrets, *keychain);
            for (const auto& entry : entries)
                generated.holdsSecrets = generated.holdsSecrets || (includeSecrets && entry.isSecret);
            return generated;
        },
        [this, generation](Generated generated) {
            // A later generation was started meanwhile: its text, not this one, is the current one.
            if (generation != generation_) return;
            content_ = std::move(generated.text);
            contentHoldsSecrets_ = generated.holdsSecrets;
            generating_ = false;
            emit contentChanged();
        });
}

bool ExportViewModel::copyExportedContent() {
    if (!canUseContent()) return false;
    const QString text = QString::fromStdString(content_);
    const bool copied = contentHoldsSecrets_ ? clipboard_.copySecretToClipboard(text) : clipboard_.copyToClipboard(text);
    if (!copied) return false;
    // The label goes back 2 seconds after the first of several quick copies.
    if (!copiedTimer_->isActive()) copiedTimer_->start(copiedDuration, [this] { setCopied(false); });
    setCopied(true);
    return true;
}

void ExportViewModel::setCopied(bool copied) {
    if (copied == copied_) return;
    copied_ = copied;
    emit copiedChanged();
}

bool ExportViewModel::saveTo(const QString& path) {
    if (!canUseContent() || saving_ || LockGate::refuses(lock_)) return false;
    saving_ = true;
    saveExportFile(background_, this, path, content_, contentHoldsSecrets_, [this](const ExportSaveFailure& failure) {
        saving_ = false;
        emit saveFinished(!failure, failure.value_or(QString()));
    });
    return true;
}

} // namespace tolvo::app
