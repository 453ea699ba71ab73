#pragma once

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

// Over QNetworkInformation, loaded by its reachability feature. Only "disconnected" counts as no
// path; when no backend can be loaded, or it cannot tell, the path is taken as usable.
class QtNetworkMonitor final : public NetworkMonitor {
public:
    QtNetworkMonitor();
    ~QtNetworkMonitor() override;

    void start(std::function<void(bool satisfied)> pathUpdate) override;
    void cancel() override;

private:
    // Owns the connections and the pending first report, so cancel() and destruction end both.
    std::unique_ptr<QObject> receiver_;
};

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
