#include <csignal>
#include <cstring>
#include <stdexcept>
#include <vector>

#include <QSignalSpy>

#include <gtest/gtest.h>

#include "Tolvo/Services/QuitSignals.hpp"

namespace tolvo::app {
namespace {

// The handler in place for `signal` now.
void (*currentHandler(int signal))(int) {
    struct sigaction now {};
    ::sigaction(signal, nullptr, &now);
    return now.sa_handler;
}

TEST(QuitSignalsTest, EachSignalAsksToQuitOnceOnTheEventLoopAndThenHasItsOldEffectAgain) {
    for (const int signal : QuitSignals::handled) {
        SCOPED_TRACE(::strsignal(signal));
        // This test program's own reaction, which must come back.
        const auto before = currentHandler(signal);
        {
            QuitSignals quitSignals;
            const auto installed = currentHandler(signal);
            EXPECT_NE(installed, before);
            QSignalSpy requests(&quitSignals, &QuitSignals::quitRequested);

            ASSERT_EQ(::raise(signal), 0);
            // The handler only wrote to the pipe: nothing is told until the event loop reads it.
            EXPECT_EQ(requests.count(), 0);
            ASSERT_TRUE(requests.wait(5000));
            ASSERT_EQ(requests.count(), 1);
            EXPECT_EQ(requests.at(0).at(0).toInt(), signal);
            // A second one of them would end a quit that hangs.
            for (const int other : QuitSignals::handled) EXPECT_EQ(currentHandler(other), before) << other;
        }
        EXPECT_EQ(currentHandler(signal), before);
    }
}

TEST(QuitSignalsTest, ItsEndPutsBackWhatWasThereWhenNoSignalCame) {
    std::vector<void (*)(int)> before;
    for (const int signal : QuitSignals::handled) before.push_back(currentHandler(signal));
    {
        QuitSignals quitSignals;
        for (std::size_t i = 0; i < before.size(); ++i) EXPECT_NE(currentHandler(QuitSignals::handled[i]), before[i]);
        EXPECT_THROW(QuitSignals second, std::logic_error);
    }
    for (std::size_t i = 0; i < before.size(); ++i) EXPECT_EQ(currentHandler(QuitSignals::handled[i]), before[i]);
    // And another may be made afterwards.
    EXPECT_NO_THROW(QuitSignals again);
}

} // namespace
} // namespace tolvo::app
