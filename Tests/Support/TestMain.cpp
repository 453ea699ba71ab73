#include <cstdlib>
#include <memory>

#include <gtest/gtest.h>

#include "TemporaryFolder.hpp"

// Every test program runs with HOME in a private temporary folder, so nothing a test does can reach
// the real home folder (store, secrets, the assistant's configuration), and without the user's
// session bus, so no test can touch the real keyring. A test that starts its own Secret Service
// sets TOLVO_TEST_SESSION_BUS to keep the bus it was given.
int main(int argc, char** argv) {
    if (std::getenv("TOLVO_TEST_SESSION_BUS") == nullptr) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    auto home = std::make_unique<tolvo::testing::TemporaryHome>();
    ::testing::InitGoogleTest(&argc, argv);
    const int status = RUN_ALL_TESTS();
    home.reset();
    return status;
}
