#include <cstdlib>
#include <memory>

#include <QApplication>
#include <gtest/gtest.h>

#include "TemporaryFolder.hpp"

// The main of the application's test programs: the same isolation as TestMain.cpp (HOME in a private
// temporary folder, no session bus), plus the QApplication that widget tests need. Widgets are drawn
// on the offscreen platform unless the caller chose one, so no test needs a display; that also holds
// while CTest lists the tests at build time.
int main(int argc, char** argv) {
    if (std::getenv("TOLVO_TEST_SESSION_BUS") == nullptr) ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    if (std::getenv("QT_QPA_PLATFORM") == nullptr) ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    auto home = std::make_unique<tolvo::testing::TemporaryHome>();
    int status = 0;
    {
        QApplication application(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        status = RUN_ALL_TESTS();
    }
    home.reset();
    return status;
}
