#pragma once

#include <dlfcn.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "TemporaryFolder.hpp"

namespace tolvo::testing {

// Absolute paths that a loader of our modules must refuse: nothing there, a file that is no library,
// and a library that loads (the C library, mapped already) but holds no entry point of ours.
struct UnloadableModules {
    UnloadableModules() {
        std::ofstream(notALibrary) << "plain text\n";
        Dl_info found{};
        if (::dladdr(reinterpret_cast<void*>(&::fclose), &found) == 0 || found.dli_fname == nullptr)
            throw std::runtime_error("the C library's path is unknown");
        cLibrary = found.dli_fname;
    }

    TemporaryFolder folder;
    std::filesystem::path missing = folder.path() / "missing.so";
    std::filesystem::path notALibrary = folder.path() / "not-a-library.so";
    std::filesystem::path cLibrary;
};

} // namespace tolvo::testing
