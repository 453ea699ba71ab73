#include <cstdlib>
#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "TemporaryFolder.hpp"

// Every test program runs with HOME in a private temporary folder, so nothing a test does can reach
// the real home folder (store, secrets, the assistant's configuration), and without the user's
// session bus, so no test can touch the real keyring. A test that starts its own Secret Service
// sets TOLVO_TEST_SESSION_BUS to keep the bus it was given.
int main(int argc, char** argv) {
    auto home = std::make_unique<tolvo::testing::TemporaryHome>();
    if (std::getenv("TOLVO_TEST_SESSION_BUS") == nullptr) {
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        // Without the address GLib would still find the user's bus: at $XDG_RUNTIME_DIR/bus, or through
        // the X11 display. Point the first at an empty private folder and drop the second.
        const std::filesystem::path runtime = home->path() / "runtime";
        std::filesystem::create_directory(runtime);
        std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        ::unsetenv("DISPLAY");
    }
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    home.reset();
    return status;
}
