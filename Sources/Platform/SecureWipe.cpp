#include "Platform/SecureWipe.hpp"

#include <cstring>

namespace tolvo::platform {

void wipeMemory(void* data, std::size_t size) {
    if (data != nullptr && size > 0) ::explicit_bzero(data, size);
}

} // namespace tolvo::platform
