#pragma once

#include <filesystem>
#include <functional>
#include <memory>

#include <QObject>

namespace tolvo::app {

// Watches whether the machine has a usable network path. GUI thread only.
class NetworkMonitor {
public:
    virtual ~NetworkMonitor() = default;

    // Starts watching: `pathUpdate` runs on the GUI thread once for the current path soon after
    // this call (never inside it) and again on every change, until cancel().
    virtual void start(std::function<void(bool satisfied)> pathUpdate) = 0;
    virtual void cancel() = 0;
};

// This platform's monitor: QtNetworkMonitor (over QNetworkInformation) from the network module at
// `modulePath`, loaded on the first start() so that QtNetwork and what it brings along (Kerberos,
// libproxy) are mapped only when the path is first needed. When the module cannot be loaded, that is
// said once on stderr and the path is taken as usable, as when no network backend can tell.
class ModuleNetworkMonitor final : public NetworkMonitor {
public:
    explicit ModuleNetworkMonitor(std::filesystem::path modulePath);
    ~ModuleNetworkMonitor() override;

    void start(std::function<void(bool satisfied)> pathUpdate) override;
    void cancel() override;

private:
    std::filesystem::path modulePath_;
    bool loadTried_ = false;
    std::unique_ptr<NetworkMonitor> loaded_;
    // Owns the pending "usable" report when nothing was loaded, so cancel() and destruction end it.
    std::unique_ptr<QObject> receiver_;
};

// The programs' network module, beside their binary (Platform/SharedModule).
std::filesystem::path networkMonitorModulePath();

// Another monitor, started only once release() is called: loading a network backend (a plugin and a
// bus connection) waits until the window has drawn its first picture.
class PostponedNetworkMonitor final : public NetworkMonitor {
public:
    explicit PostponedNetworkMonitor(std::shared_ptr<NetworkMonitor> monitor);

    void start(std::function<void(bool satisfied)> pathUpdate) override;
    void cancel() override;
    // Starts the monitor if start() came and no cancel() after it; later start() calls go straight through.
    void release();

private:
    std::shared_ptr<NetworkMonitor> monitor_;
    std::function<void(bool satisfied)> pending_;
    bool released_ = false;
};

} // namespace tolvo::app
