#pragma once

#include <functional>

namespace tolvo {
class DataStore;
}

namespace tolvo::server {

// How the server reaches its store: asked each time a known tool runs and each time a resource is
// read, never before, so a server that is never asked for data never opens a store file, and a store
// that was busy is tried again by the next call.
using StoreAccess = std::function<DataStore&()>;

} // namespace tolvo::server
