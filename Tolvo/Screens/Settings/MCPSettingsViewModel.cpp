/*
 * Turns what MCPAutoConfig reports into the sheet's status text, symbol and tone, and runs the
 * status check, the configuration and the removal on the background worker, applying their answers
 * on the GUI thread. Each run takes the next statusGeneration_ number, and its answer is applied
 * only while that number is still the newest. A configuration passes through configure, the
 * worker, continueConfiguration, an optional folder question with a second worker run, and
 * finishConfiguration. A shared Configuration carries the result and any pending folder answer
 * across those steps. isConfiguring_ and isRemoving_ make isBusy() true, so configure and remove
 * refuse to start while another run is active.
 */
#include "Tolvo/Screens/Settings/MCPSettingsViewModel.hpp"

#include <QPointer>

#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/ClipboardService.hpp"
#include "Tolvo/Screens/Settings/SettingsText.hpp"

namespace tolvo::app {

namespace text = settingsText::mcp;

// One run of the interactive configuration, carried between the worker and the GUI thread: its result
// once known, or the answer it waits for when it asked for a folder.
struct MCPSettingsViewModel::Configuration {
    // Filled by the callback handed to configureInteractively; when it is set,
    // continueConfiguration finishes at once even if a folder answer is also waiting.
    std::optional<ConfigInfo> result;
    // The service's continuation for the folder question; continueConfiguration takes it out
    // before running it, so it runs at most once.
    MCPAutoConfig::FolderAnswer folderAnswer;
    // The statusGeneration_ value taken at the start; finishConfiguration applies the result only
    // if no later run has taken a number since.
    std::uint64_t generation = 0;
};

MCPSettingsViewModel::MCPSettingsViewModel(MCPAutoConfig::Environment environment, BackgroundWork& background,
                                           ClipboardService* clipboard, MCPAutoConfig::FolderRequest askForFolder,
                                           TimerFactory timers, QObject* parent)
    : QObject(parent), environment_(std::move(environment)), background_(background), clipboard_(clipboard),
      askForFolder_(std::move(askForFolder)), copied_(new CopiedFlag(timers(), this)) {
    // The stored environment keeps no folder request; makeConfig adds one per call, so only
    // configure() ever passes one to the service.
    environment_.requestFolder = {};
    connect(copied_, &CopiedFlag::shownChanged, this, &MCPSettingsViewModel::copiedCheckChanged);
}

// Works on a copy of environment_, so the request given here belongs to this one MCPAutoConfig and
// never to the stored environment.
MCPAutoConfig MCPSettingsViewModel::makeConfig(MCPAutoConfig::FolderRequest folderRequest) const {
    MCPAutoConfig::Environment environment = environment_;
    environment.requestFolder = std::move(folderRequest);
    return MCPAutoConfig(std::move(environment));
}

bool MCPSettingsViewModel::isConfigured() const { return configInfo_ && configInfo_->status.kind == StatusKind::configured; }

QString MCPSettingsViewModel::statusText() const {
    if (!configInfo_) return text::notConfigured;
    switch (configInfo_->status.kind) {
    case StatusKind::configured: return text::configuredAndReady;
    case StatusKind::error: return text::errorStatus(configInfo_->status.text);
    case StatusKind::notConfigured: return text::notConfigured;
    case StatusKind::claudeNotInstalled: return text::claudeNotDetected;
    case StatusKind::binaryNotFound: return text::binaryNotFound;
    }
    // Reached only for a kind outside the listed cases; treated like having no status yet.
    return text::notConfigured;
}

QString MCPSettingsViewModel::statusSymbol() const {
    if (!configInfo_) return QStringLiteral("terminal");
    switch (configInfo_->status.kind) {
    case StatusKind::configured: return QStringLiteral("checkmark.seal.fill");
    case StatusKind::error: return QStringLiteral("xmark.octagon");
    case StatusKind::notConfigured: return QStringLiteral("terminal");
    case StatusKind::claudeNotInstalled: return QStringLiteral("xmark.circle");
    case StatusKind::binaryNotFound: return QStringLiteral("exclamationmark.triangle");
    }
    return QStringLiteral("terminal");
}

Tone MCPSettingsViewModel::statusTone() const {
    if (!configInfo_) return Tone::orange;
    switch (configInfo_->status.kind) {
    case StatusKind::configured: return Tone::green;
    case StatusKind::error: return Tone::red;
    case StatusKind::notConfigured: return Tone::orange;
    case StatusKind::claudeNotInstalled: return Tone::secondary;
    case StatusKind::binaryNotFound: return Tone::red;
    }
    return Tone::orange;
}

// Needs a status that found both the server program and Claude Code, so before the first check
// answers, and during any run, the button stays disabled.
bool MCPSettingsViewModel::canConfigure() const {
    return !isBusy() && !isConfigured() && configInfo_ && configInfo_->binaryPath && configInfo_->isClaudeInstalled;
}

QString MCPSettingsViewModel::actionsFooter() const {
    // binaryPath() is empty whenever configInfo_ is, so the next line dereferences configInfo_
    // only when a status is present.
    if (!binaryPath()) return text::binaryNotFoundFooter;
    if (!configInfo_->isClaudeInstalled) return text::installClaudeFooter;
    if (isConfigured()) return QString();
    return text::configureFooter;
}

std::optional<QString> MCPSettingsViewModel::setupCommand() const {
    const auto path = binaryPath();
    if (!path) return std::nullopt;
    return MCPAutoConfig::setupCommand(*path);
}

void MCPSettingsViewModel::refresh() {
    // Example: Refresh takes 3, then Configure takes 4; when check 3 answers, 3 != 4 and its
    // answer is dropped.
    const std::uint64_t generation = ++statusGeneration_;
    const MCPAutoConfig config = makeConfig();
    background_.run<ConfigInfo>(
        this, [config] { return config.mcpStatus(); },
        [this, generation](ConfigInfo info) {
            // The workers run side by side: an older check answering late would undo what a later
            // Configure or Remove found.
            if (generation != statusGeneration_) return;
            configInfo_ = std::move(info);
            emit changed();
        });
}

void MCPSettingsViewModel::configure() {
    // Also rejects a second Configure while the first is still running.
    if (!canConfigure()) return;
    isConfiguring_ = true;
    emit changed();

    auto configuration = std::make_shared<Configuration>();
    configuration->generation = ++statusGeneration_;
    // When the silent write fails the service asks for a folder; the question is kept and asked on
    // the GUI thread once the worker is done.
    MCPAutoConfig::FolderRequest keepQuestion;
    // Without askForFolder_ the request stays empty, so the service is given no way to ask.
    if (askForFolder_)
        keepQuestion = [configuration](MCPAutoConfig::FolderAnswer answer) { configuration->folderAnswer = std::move(answer); };
    const MCPAutoConfig config = makeConfig(std::move(keepQuestion));
    background_.start(
        this,
        [config, configuration] {
            // Runs on the worker; the callback only stores the result in the shared Configuration,
            // which the GUI thread reads after the worker is done.
            config.configureInteractively([configuration](ConfigInfo info) { configuration->result = std::move(info); });
        },
        [this, configuration] { continueConfiguration(configuration); });
}

void MCPSettingsViewModel::continueConfiguration(const std::shared_ptr<Configuration>& configuration) {
    // Done when a result came back, or when no question is pending; in the latter case configInfo_
    // is left as it was.
    if (configuration->result || !configuration->folderAnswer) {
        finishConfiguration(configuration);
        return;
    }
    // The folder dialog answers later, so QPointer lets the callback see whether the view model
    // was destroyed in the meantime.
    QPointer<MCPSettingsViewModel> self(this);
    askForFolder_([self, configuration](std::optional<std::filesystem::path> folder) {
        if (!self) return;
        // Writing into the chosen folder is file work again.
        MCPAutoConfig::FolderAnswer answer = std::move(configuration->folderAnswer);
        // A moved-from std::function is left in an unspecified state; assigning nullptr makes the
        // emptied slot certain.
        configuration->folderAnswer = nullptr;
        self->background_.start(
            self, [answer, folder] { answer(folder); }, [self, configuration] { self->finishConfiguration(configuration); });
    });
}

void MCPSettingsViewModel::finishConfiguration(const std::shared_ptr<Configuration>& configuration) {
    // The result is shown as it came back; no status check follows.
    if (configuration->result && configuration->generation == statusGeneration_) configInfo_ = configuration->result;
    // Cleared whether or not a result arrived, so the buttons are enabled again.
    isConfiguring_ = false;
    emit changed();
}

void MCPSettingsViewModel::copySetupCommand() {
    const auto command = setupCommand();
    if (!command) return;
    if (clipboard_ != nullptr) clipboard_->copyToClipboard(*command);
    // The checkmark is shown even when there is no clipboard service.
    copied_->copied();
}

void MCPSettingsViewModel::removeConfiguration() {
    if (isBusy()) return;
    isRemoving_ = true;
    // A check still running answers for the state before the removal.
    ++statusGeneration_;
    emit changed();
    const MCPAutoConfig config = makeConfig();
    background_.run<bool>(
        this, [config] { return config.removeConfiguration(); },
        [this](bool removed) {
            isRemoving_ = false;
            // Listeners hear the outcome first; on success the refresh emits changed once its
            // check answers, and on failure changed is emitted here so the end of isBusy() is
            // shown.
            emit removalFinished(removed);
            if (removed)
                refresh();
            else
                emit changed();
        });
}

} // namespace tolvo::app
