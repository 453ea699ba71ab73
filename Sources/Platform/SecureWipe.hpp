#pragma once

#include <cstddef>

namespace tolvo::platform {

// Overwrites memory in a way the compiler may not drop as a dead store.
void wipeMemory(void* data, std::size_t size);

} // namespace tolvo::platform
