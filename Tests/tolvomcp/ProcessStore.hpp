#pragma once

#include "TolvoCore/Services/DataStore.hpp"
#include "tolvomcp/StoreAccess.hpp"

namespace tolvo::server::testing {

// The process's own store, as tolvo-mcp is wired to it; a test program's HOME is a private temporary
// folder, so this is never the user's store.
inline const StoreAccess processStore = []() -> DataStore& { return DataStore::shared(); };

} // namespace tolvo::server::testing
