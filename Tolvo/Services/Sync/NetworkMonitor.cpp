/*
 * Provides the network monitors declared beside it. ModuleNetworkMonitor loads the network module
 * on its first start() and forwards start() and cancel() to the monitor the module makes. When
 * loading fails, it reports a usable path once, through a zero-delay timer.
 * PostponedNetworkMonitor holds back the start() of a shared inner monitor until release() and
 * keeps only the newest callback until then.
 */
#include "Tolvo/Services/Sync/NetworkMonitor.hpp"

#include <cstdio>
#include <string>
#include <utility>

#include <QTimer>

#include "Platform/SharedModule.hpp"
#include "Tolvo/Services/Sync/NetworkMonitorModule.hpp"

namespace tolvo::app {

namespace {

// Set by the build: the module's file name.
constexpr const char* networkMonitorModuleName = TOLVO_NETWORK_MONITOR_MODULE;

// Returns null on any failure, after writing one line to stderr. The line carries the loader's own
// failure text, or, when the entry ran but returned null, the module path followed by ": it made
// no monitor".
std::unique_ptr<NetworkMonitor> loadNetworkMonitorModule(const std::filesystem::path& path) {
    const platform::ModuleEntry found = platform::loadModuleEntry(path, networkMonitorModuleEntryName);
    std::string failure = found.failure;
    std::unique_ptr<NetworkMonitor> monitor;
    if (found.address != nullptr) {
        using Entry = decltype(&tolvo_network_monitor_module_create_v1);
        // The looked-up address is called as the declared entry point, and from here on the
        // unique_ptr owns the monitor it returns.
        monitor.reset(reinterpret_cast<Entry>(found.address)());
        if (!monitor) failure = path.string() + ": it made no monitor";
    }
    if (!monitor) {
        std::fprintf(stderr, "tolvo: the network library was not loaded (%s); the network is taken as available\n",
                     failure.c_str());
    }
    return monitor;
}

} // namespace

std::filesystem::path networkMonitorModulePath() { return platform::moduleBesideBinary(networkMonitorModuleName); }

ModuleNetworkMonitor::ModuleNetworkMonitor(std::filesystem::path modulePath) : modulePath_(std::move(modulePath)) {}

ModuleNetworkMonitor::~ModuleNetworkMonitor() = default;

void ModuleNetworkMonitor::start(std::function<void(bool satisfied)> pathUpdate) {
    // std::exchange lets only the first start() try to load. A failed load is never retried, so
    // each object writes the stderr line at most once.
    if (!std::exchange(loadTried_, true)) loaded_ = loadNetworkMonitorModule(modulePath_);
    if (loaded_) {
        loaded_->start(std::move(pathUpdate));
        return;
    }
    // Each start() makes a fresh receiver, which drops any report still pending from an earlier
    // start(), because Qt drops a singleShot whose context object is destroyed.
    receiver_ = std::make_unique<QObject>();
    QTimer::singleShot(0, receiver_.get(), [pathUpdate = std::move(pathUpdate)] { pathUpdate(true); });
}

void ModuleNetworkMonitor::cancel() {
    receiver_.reset();
    if (loaded_) loaded_->cancel();
}

PostponedNetworkMonitor::PostponedNetworkMonitor(std::shared_ptr<NetworkMonitor> monitor) : monitor_(std::move(monitor)) {}

void PostponedNetworkMonitor::start(std::function<void(bool satisfied)> pathUpdate) {
    if (released_) {
        monitor_->start(std::move(pathUpdate));
        return;
    }
    // Before release(), only the latest callback is kept, so a second start() replaces the first.
    pending_ = std::move(pathUpdate);
}

void PostponedNetworkMonitor::cancel() {
    pending_ = nullptr;
    // This is forwarded even before release(), when this wrapper has not started the inner
    // monitor.
    monitor_->cancel();
}

void PostponedNetworkMonitor::release() {
    // A second release() does nothing.
    if (std::exchange(released_, true)) return;
    if (pending_) monitor_->start(std::exchange(pending_, nullptr));
}

} // namespace tolvo::app
