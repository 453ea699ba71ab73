#pragma once

#include "Tolvo/Services/Sync/NetworkMonitor.hpp"

// The entry point of the network module: a new QtNetworkMonitor, owned by the caller, who deletes it
// through NetworkMonitor's virtual destructor; nullptr when it cannot be made. The version in the name
// keeps a module left over from another build, whose NetworkMonitor may differ, from being called.
extern "C" tolvo::app::NetworkMonitor* tolvo_network_monitor_module_create_v1() noexcept;

namespace tolvo::app {

inline constexpr const char* networkMonitorModuleEntryName = "tolvo_network_monitor_module_create_v1";

} // namespace tolvo::app
