#include "Tolvo/Services/Sync/NetworkMonitor.hpp"

#include <utility>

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

} // namespace

QtNetworkMonitor::QtNetworkMonitor() = default;

QtNetworkMonitor::~QtNetworkMonitor() = default;

void QtNetworkMonitor::start(std::function<void(bool satisfied)> pathUpdate) {
    receiver_ = std::make_unique<QObject>();
    auto* information = loadedInstance();
    if (information) {
        QObject::connect(information, &QNetworkInformation::reachabilityChanged, receiver_.get(),
                         [pathUpdate](QNetworkInformation::Reachability reachability) { pathUpdate(isSatisfied(reachability)); });
    }
    QTimer::singleShot(0, receiver_.get(),
                       [information, pathUpdate] { pathUpdate(information ? isSatisfied(information->reachability()) : true); });
}

void QtNetworkMonitor::cancel() { receiver_.reset(); }

PostponedNetworkMonitor::PostponedNetworkMonitor(std::shared_ptr<NetworkMonitor> monitor) : monitor_(std::move(monitor)) {}

void PostponedNetworkMonitor::start(std::function<void(bool satisfied)> pathUpdate) {
    if (released_) {
        monitor_->start(std::move(pathUpdate));
        return;
    }
    pending_ = std::move(pathUpdate);
}

void PostponedNetworkMonitor::cancel() {
    pending_ = nullptr;
    monitor_->cancel();
}

void PostponedNetworkMonitor::release() {
    if (std::exchange(released_, true)) return;
    if (pending_) monitor_->start(std::exchange(pending_, nullptr));
}

} // namespace tolvo::app
