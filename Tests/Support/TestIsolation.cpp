#include "TestIsolation.hpp"

#include <cstdlib>
#include <filesystem>

namespace tolvo::testing {

void isolateFromUserSession(const TemporaryHome& home) {
    if (std::getenv("TOLVO_TEST_SESSION_BUS") != nullptr) return;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Without the address GLib would still find the user's bus: at $XDG_RUNTIME_DIR/bus, or through
    // the X11 display. Point the first at an empty private folder and drop the second.
    const std::filesystem::path runtime = home.path() / "runtime";
    std::filesystem::create_directory(runtime);
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    ::unsetenv("DISPLAY");
}

} // namespace tolvo::testing
