/*
 * Builds the application's long-lived services in one constructor chain: both public constructors
 * end in a private one that takes an Opened pair, so the store exists, or has thrown, before any
 * member is built. That constructor fills the services table the screens read, hooks one lock gate
 * into the clipboard, the file dialogs and the store writes, then builds the store watcher, the
 * window and the start-up task. The network backend and the start-up steps wait for the window's
 * first paint, when runStartupSequence releases the one and runs the other. The destructor drains
 * the worker threads, then unhooks the lock gate from the shared services.
 */
#include "Tolvo/Shell/TolvoApplication.hpp"

#include <QThreadPool>
#include <QTimer>

#include "TolvoCore/Services/KeychainService.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"
#include "Tolvo/Services/Lock/BiometricAuthManager.hpp"
#include "Tolvo/Services/ClipboardService.hpp"
#include "Tolvo/Services/MCPAutoConfig.hpp"
#include "Tolvo/Services/Lock/PamAuthenticator.hpp"
#include "Tolvo/Services/Lock/SecuritySettings.hpp"
#include "Tolvo/Services/SingleShotTimer.hpp"
#include "Tolvo/Services/Sync/NetworkMonitor.hpp"
#include "Tolvo/Services/StoreWriteLock.hpp"
#include "Tolvo/Shell/AppState.hpp"
#include "Tolvo/Screens/Export/ShareFileFolder.hpp"
#include "Tolvo/Screens/Projects/ProjectListModel.hpp"
#include "Tolvo/Shell/PasswordDialog.hpp"
#include "Tolvo/Shell/RootWindow.hpp"
#include "Tolvo/Shell/StoreWatcher.hpp"
#include "Tolvo/UI/AlertPresenter.hpp"
#include "Tolvo/UI/FileDialogPresenter.hpp"

namespace tolvo::app {

namespace {
// Every candidate that carries a configuration gets loadListsOnDemand, whether it was given or
// standard: an empty list becomes the standard candidates, each flagged the same way.
std::vector<StoreCandidate> candidatesOrStandard(std::vector<StoreCandidate> candidates) {
    if (candidates.empty()) candidates = standardStoreCandidates();
    // The first screen shows projects with their counts: a project's environments and variables are
    // read when one of its lists is, so start-up and memory do not grow with the whole store.
    for (auto& candidate : candidates)
        if (candidate.configuration) candidate.configuration->loadListsOnDemand = true;
    return candidates;
}
} // namespace

// The configuration is taken by reference so the delegating constructor can open the store from it
// first and only then move it into Opened.
TolvoApplication::Opened TolvoApplication::openStore(Configuration& configuration) {
    SharedModelContainer store = SharedModelContainer::open(candidatesOrStandard(configuration.storeCandidates));
    return Opened{std::move(configuration), std::move(store)};
}

// Opening happens here, so a store that cannot be opened throws before any service is created.
TolvoApplication::TolvoApplication(Configuration configuration, QObject* parent)
    : TolvoApplication(openStore(configuration), parent) {}

// The given store is used as it is; the configuration's candidates are not read again.
TolvoApplication::TolvoApplication(Configuration configuration, SharedModelContainer store, QObject* parent)
    : TolvoApplication(Opened{std::move(configuration), std::move(store)}, parent) {}

// Members are built in declaration order; preferences_ is moved out of the configuration here, so
// later steps read preferences_ and not opened.configuration.preferences.
TolvoApplication::TolvoApplication(Opened opened, QObject* parent)
    : QObject(parent), preferences_(std::move(opened.configuration.preferences)), store_(std::move(opened.store)),
      alerts_(std::make_unique<AlertPresenter>()), fileDialogs_(std::make_unique<FileDialogPresenter>()) {
    // The first screen's counts are read on another thread while the window is built.
    ProjectListModel::countAhead(store_.mainContext());
    Configuration& configuration = opened.configuration;
    // With no authenticator given, a PAM one is made and also kept in pamAuthenticator_, because
    // its password prompt can only be set once the window exists.
    std::shared_ptr<Authenticator> authenticator = std::move(configuration.authenticator);
    if (!authenticator) {
        pamAuthenticator_ = std::make_shared<PamAuthenticator>();
        authenticator = pamAuthenticator_;
    }
    authManager_ = std::make_unique<BiometricAuthManager>(authenticator);
    securitySettings_ = std::make_unique<SecuritySettings>(preferences_);
    // The system dependencies are used only when the configuration brings none; a missing
    // scheduler is filled in either case.
    CloudKitSyncService::Dependencies syncDependencies =
        configuration.syncDependencies ? std::move(*configuration.syncDependencies) : CloudKitSyncService::systemDependencies();
    if (!syncDependencies.scheduler) syncDependencies.scheduler = std::make_shared<QtMainThreadScheduler>();
    // Only the system's network monitor is postponed: a configured one is used directly,
    // postponedNetwork_ stays null, and runStartupSequence then has nothing to release.
    if (!configuration.syncDependencies && syncDependencies.network) {
        // The network backend loads with the start-up steps, after the first paint.
        postponedNetwork_ = std::make_shared<PostponedNetworkMonitor>(std::move(syncDependencies.network));
        syncDependencies.network = postponedNetwork_;
    }
    // The scheduler is copied out before syncDependencies is moved into the sync service, so the
    // window shares the sync service's clock.
    const std::shared_ptr<MainThreadScheduler> scheduler = syncDependencies.scheduler;
    syncService_ = std::make_unique<CloudKitSyncService>(std::move(syncDependencies));
    // AppState keeps the auth manager and security settings built just above; both must exist
    // first.
    state_ = std::make_unique<AppState>(*authManager_, *securitySettings_);

    services_.alerts = alerts_.get();
    services_.fileDialogs = fileDialogs_.get();
    services_.modelContext = &store_.mainContext();
    services_.keychain = configuration.keychain != nullptr ? configuration.keychain : &KeychainService::shared();
    services_.authManager = authManager_.get();
    services_.securitySettings = securitySettings_.get();
    services_.clipboard = &ClipboardService::shared();
    services_.syncService = syncService_.get();
    services_.preferences = &preferences_;
    services_.updater = configuration.updater;
    shareFolder_ = std::make_unique<ShareFileFolder>();
    services_.shareFolder = shareFolder_.get();
    // ownBackground_ exists only when no background is configured; services_.background points at
    // whichever one there is. The start-up timer below follows the same rule.
    if (configuration.background == nullptr) ownBackground_ = std::make_unique<ThreadPoolBackgroundWork>();
    services_.background = configuration.background != nullptr ? configuration.background : ownBackground_.get();
    // One lock for every way out of the application: copies, file dialogs, store writes, shares.
    services_.lockGate = &state_->lockGate();
    // Every holder of the gate gets the same pointer, owned by state_; the destructor takes it
    // back from the clipboard and the store writes.
    ClipboardService::shared().setLockGate(services_.lockGate);
    fileDialogs_->setLockGate(services_.lockGate);
    guardStoreWrites(store_.mainContext(), services_.lockGate);

    storeWatcher_ = std::make_unique<StoreWatcher>(store_.mainContext(), configuration.storeWatchTimer);
    window_ = std::make_unique<RootWindow>(services_, *state_, store_.fallbackWarning(), scheduler);
    // The password dialog needs the window as its parent, so this has to come after the window is
    // built.
    if (pamAuthenticator_) pamAuthenticator_->setPasswordPrompt(PasswordDialog::prompt(window_.get()));

    StartupTask::Dependencies startup;
    // The start-up store and secrets stay owned here and StartupTask only gets pointers; they are
    // declared before startupTask_, so they outlive it.
    startupStore_ = std::make_unique<ContextStartupStore>(store_.mainContext(), *syncService_);
    startupSecrets_ = std::make_unique<KeychainStartupSecrets>(*services_.keychain);
    startup.store = startupStore_.get();
    startup.secrets = startupSecrets_.get();
    startup.background = services_.background;
    if (configuration.startupTimer == nullptr) ownStartupTimer_ = std::make_unique<QtSingleShotTimer>();
    startup.timer = configuration.startupTimer != nullptr ? configuration.startupTimer : ownStartupTimer_.get();
    startup.configureAssistant = configuration.configureAssistant;
    if (!startup.configureAssistant) {
        // The system's environment is read when the step runs, after the first paint, not while the
        // window is built.
        startup.configureAssistant = [preferences = preferences_] {
            MCPAutoConfig::Environment environment = MCPAutoConfig::systemEnvironment();
            environment.preferences = preferences;
            MCPAutoConfig(std::move(environment)).autoConfigureSilently();
        };
    }
    // The raw AppState pointer stays valid for the task's whole life: state_ is declared before
    // startupTask_ and the destructor resets the task first.
    startup.setMigrating = [state = state_.get()](bool migrating) { state->setMigrating(migrating); };
    startupTask_ = std::make_unique<StartupTask>(std::move(startup));
    // The window paints first, then the start-up steps run.
    connect(window_.get(), &RootWindow::firstPainted, this, &TolvoApplication::runStartupSequence);
}

// The order matters: pool drained, task and window gone, store writes unguarded, and the clipboard
// gate cleared only if it is still this application's, so a gate set since by someone else stays.
TolvoApplication::~TolvoApplication() {
    // Secret removals and the start-up's secret copy still running on workers use the keychain
    // service; let them finish first.
    QThreadPool::globalInstance()->waitForDone();
    startupTask_.reset();
    window_.reset();
    guardStoreWrites(store_.mainContext(), nullptr);
    if (ClipboardService::shared().lockGate() == services_.lockGate) ClipboardService::shared().setLockGate(nullptr);
    // Files handed to other applications do not outlive the application.
    shareFolder_.reset();
}

// Uses the same adjustment as the constructor, so a launcher that opens the store ahead gets the
// very list the application would open, flags included.
std::vector<StoreCandidate> TolvoApplication::storeCandidatesOf(const Configuration& configuration) {
    return candidatesOrStandard(configuration.storeCandidates);
}

// Connected to the window's firstPainted signal; the network is released before the task runs.
void TolvoApplication::runStartupSequence() {
    if (postponedNetwork_) postponedNetwork_->release();
    startupTask_->run();
}

} // namespace tolvo::app
