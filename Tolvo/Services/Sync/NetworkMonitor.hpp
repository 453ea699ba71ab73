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

} // namespace tolvo::app
