#pragma once

namespace tolvo {
class ModelContext;
class KeychainService;
} // namespace tolvo

namespace tolvo::app {

class AlertPresenter;
class FileDialogPresenter;
class BiometricAuthManager;
class SecuritySettings;
class ClipboardService;
class CloudKitSyncService;
class PreferencesLocation;
class Updater;
class BackgroundWork;
class ShareFileFolder;
class LockGate;

// The long-lived services every page and dialog is handed in its constructor. Nothing below the
// application reaches a service any other way: a page uses what it was given, so a test builds a page
// with exactly the fakes it wants. The struct holds non-owning pointers; the application (or the
// test) owns the services and outlives every page. A service a screen does not need may stay null.
//
// Adding a service: declare it here, add a member, and set it where the application builds its
// services. Pages that do not use it are untouched.
struct AppServices {
    AlertPresenter* alerts = nullptr;
    FileDialogPresenter* fileDialogs = nullptr;

    // The main context of the application's one store; GUI thread only.
    tolvo::ModelContext* modelContext = nullptr;
    // Secret values; synchronous and possibly slow (the keyring), so never called on the GUI thread.
    tolvo::KeychainService* keychain = nullptr;

    BiometricAuthManager* authManager = nullptr;
    SecuritySettings* securitySettings = nullptr;
    ClipboardService* clipboard = nullptr;
    // The cloud sync status (and the local count and repair that "Sync Now" runs).
    CloudKitSyncService* syncService = nullptr;
    const PreferencesLocation* preferences = nullptr;
    // Where blocking work (keyring, file writes) runs so the window never freezes.
    BackgroundWork* background = nullptr;
    // The self-update service; none where the system updates the application (Linux).
    Updater* updater = nullptr;
    // Where the share dialog puts the files it hands to other applications, wiped at quit.
    ShareFileFolder* shareFolder = nullptr;
    // While it reports the application locked, commands that copy, save, open, share or change data
    // refuse; none means nothing refuses.
    LockGate* lockGate = nullptr;
};

} // namespace tolvo::app
