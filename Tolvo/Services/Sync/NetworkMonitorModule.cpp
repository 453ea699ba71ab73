// The network module: the only code of the programs that uses QtNetwork, loaded at run time
// (ModuleNetworkMonitor) so that a start maps none of QtNetwork's libraries before the first paint.
#include "Tolvo/Services/Sync/NetworkMonitorModule.hpp"

#include <new>

#include <QNetworkInformation>
#include <QTimer>

namespace tolvo::app {

namespace {

bool isSatisfied(QNetworkInformation::Reachability reachability) {
    return reachability != QNetworkInformation::Reachability::Disconnected;
}

QNetworkInformation* loadedInstance() {
    if (auto* instance = QNetworkInformation::instance()) return instance;
    QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability);
    return QNetworkInformation::instance();
}

// Over QNetworkInformation, loaded by its reachability feature. Only "disconnected" counts as no
// path; when no backend can be loaded, or it cannot tell, the path is taken as usable.
class QtNetworkMonitor final : public NetworkMonitor {
public:
    void start(std::function<void(bool satisfied)> pathUpdate) override {
        receiver_ = std::make_unique<QObject>();
        auto* information = loadedInstance();
        if (information) {
            QObject::connect(
                information, &QNetworkInformation::reachabilityChanged, receiver_.get(),
                [pathUpdate](QNetworkInformation::Reachability reachability) { pathUpdate(isSatisfied(reachability)); });
        }
        QTimer::singleShot(0, receiver_.get(), [information, pathUpdate] {
            pathUpdate(information ? isSatisfied(information->reachability()) : true);
        });
    }

    void cancel() override { receiver_.reset(); }

private:
    // Owns the connections and the pending first report, so cancel() and destruction end both.
    std::unique_ptr<QObject> receiver_;
};

} // namespace

} // namespace tolvo::app

extern "C" __attribute__((visibility("default"))) tolvo::app::NetworkMonitor* tolvo_network_monitor_module_create_v1() noexcept {
    return new (std::nothrow) tolvo::app::QtNetworkMonitor();
}
