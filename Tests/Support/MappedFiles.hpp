#pragma once

#include <fstream>
#include <string>
#include <string_view>

namespace tolvo::testing {

// Whether a file whose path contains `name` is mapped into this process (a shared library that was
// linked or loaded), as /proc/self/maps lists it.
inline bool isMapped(std::string_view name) {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line)) {
        // The path, when there is one, is the last field and the only one starting with '/'.
        const auto slash = line.find('/');
        if (slash != std::string::npos && std::string_view(line).substr(slash).find(name) != std::string_view::npos) return true;
    }
    return false;
}

} // namespace tolvo::testing
