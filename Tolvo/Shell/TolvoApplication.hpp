#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QObject>

#include "Tolvo/Services/Sync/CloudKitSyncService.hpp"
#include "Tolvo/Services/Preferences.hpp"
#include "Tolvo/Shell/SharedModelContainer.hpp"
#include "Tolvo/Shell/StartupTask.hpp"
#include "Tolvo/UI/AppServices.hpp"

class QTimer;

namespace tolvo {
class KeychainService;
}

namespace tolvo::app {

class AlertPresenter;
class AppState;
class Authenticator;
class BiometricAuthManager;
class FileDialogPresenter;
class PamAuthenticator;
class PostponedNetworkMonitor;
class RootWindow;
class SecuritySettings;
class ShareFileFolder;
class StoreWatcher;
class SingleShotTimer;
class StartupTask;

// The application object: it creates the long-lived services once, opens the one store with its
// fallbacks, keeps it in step with other programs' changes, and builds the window. Everything the
// screens use reaches them through services(). Tests build it with their own preferences file,
// store, keychain, authenticator and watcher timer.
class TolvoApplication : public QObject {
    Q_OBJECT

public:
    struct Configuration {
        PreferencesLocation preferences = PreferencesLocation::standard();
        // Where the store may be, in order of preference; empty means the standard candidates.
        std::vector<StoreCandidate> storeCandidates;
        // None: the account password, checked with PAM, asked in the application's password dialog.
        std::shared_ptr<Authenticator> authenticator;
        // None: the process's keychain service (Secret Service and the shared secrets file).
        KeychainService* keychain = nullptr;
        // None: a timer of the store watcher's own, every second.
        QTimer* storeWatchTimer = nullptr;
        // None: this platform's (no cloud account, Qt's network information, Qt timers). The
        // scheduler also times the sync indicator.
        std::optional<CloudKitSyncService::Dependencies> syncDependencies;
        // None on Linux: the system updates the application.
        Updater* updater = nullptr;
        // None: a thread pool.
        BackgroundWork* background = nullptr;
        // The start-up's three-second wait on an empty store. None: a Qt timer.
        SingleShotTimer* startupTimer = nullptr;
        // The start-up's silent registration of tolvo-mcp with the assistant, run on a worker.
        // None: MCPAutoConfig over this application's preferences.
        std::function<void()> configureAssistant;
    };

    // Throws PersistenceError when no store can be opened at all (or the shared one is busy, or
    // exists but cannot be written).
    explicit TolvoApplication(Configuration configuration, QObject* parent = nullptr);
    // Over a store already opened from the configuration's candidates (ApplicationLaunch opens it
    // without the window waiting for another program).
    TolvoApplication(Configuration configuration, SharedModelContainer store, QObject* parent = nullptr);
    // Where the application opens its store from: the configuration's candidates, or the standard
    // ones, as the application uses them.
    static std::vector<StoreCandidate> storeCandidatesOf(const Configuration& configuration);
    ~TolvoApplication() override;

    const AppServices& services() const { return services_; }
    RootWindow& window() const { return *window_; }
    AppState& state() const { return *state_; }
    const SharedModelContainer& store() const { return store_; }
    StoreWatcher& storeWatcher() const { return *storeWatcher_; }
    AlertPresenter& alerts() const { return *alerts_; }
    FileDialogPresenter& fileDialogs() const { return *fileDialogs_; }
    BiometricAuthManager& authManager() const { return *authManager_; }
    SecuritySettings& securitySettings() const { return *securitySettings_; }
    CloudKitSyncService& syncService() const { return *syncService_; }

    // The steps that bring the store into shape once the window is on screen (StartupTask), and the
    // network watch; runs once the window's first paint is done.
    void runStartupSequence();
    StartupTask& startupTask() const { return *startupTask_; }

private:
    struct Opened {
        Configuration configuration;
        SharedModelContainer store;
    };
    static Opened openStore(Configuration& configuration);
    TolvoApplication(Opened opened, QObject* parent);

    PreferencesLocation preferences_;
    SharedModelContainer store_;
    std::unique_ptr<BackgroundWork> ownBackground_;
    std::unique_ptr<AlertPresenter> alerts_;
    std::unique_ptr<FileDialogPresenter> fileDialogs_;
    std::shared_ptr<PamAuthenticator> pamAuthenticator_;
    std::unique_ptr<BiometricAuthManager> authManager_;
    std::unique_ptr<SecuritySettings> securitySettings_;
    std::shared_ptr<PostponedNetworkMonitor> postponedNetwork_; // none when the configuration brings its own
    std::unique_ptr<CloudKitSyncService> syncService_;
    std::unique_ptr<AppState> state_;
    std::unique_ptr<ShareFileFolder> shareFolder_;
    AppServices services_;
    std::unique_ptr<StoreWatcher> storeWatcher_;
    std::unique_ptr<RootWindow> window_;
    std::unique_ptr<SingleShotTimer> ownStartupTimer_;
    std::unique_ptr<StartupTask::Store> startupStore_;
    std::unique_ptr<StartupTask::Secrets> startupSecrets_;
    std::unique_ptr<StartupTask> startupTask_;
};

} // namespace tolvo::app
