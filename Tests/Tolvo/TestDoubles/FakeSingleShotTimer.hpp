#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "Tolvo/Services/BootClock.hpp"
#include "Tolvo/Services/SingleShotTimer.hpp"

namespace tolvo::app::testing {

// A timer the test fires by hand: it records the delay asked for and never waits. It keeps a clock of
// its own, for a service that measures its delay on one (clock()): fire() moves it on to the deadline,
// as if the delay had passed; elapse() moves it on by any time, firing once the deadline is reached, as
// a timer on the clock since boot does (a suspend is a large elapse).
class FakeSingleShotTimer final : public SingleShotTimer {
public:
    std::optional<std::chrono::milliseconds> delay;
    std::function<void()> timeout;
    std::chrono::nanoseconds now = std::chrono::hours(5);
    std::chrono::nanoseconds deadline{};

    void start(std::chrono::milliseconds d, std::function<void()> t) override {
        delay = d;
        deadline = now + d;
        timeout = std::move(t);
    }
    void stop() override {
        delay.reset();
        timeout = nullptr;
    }
    bool isActive() const override { return static_cast<bool>(timeout); }
    void fire() {
        if (timeout && now < deadline) now = deadline;
        wakeEarly();
    }
    // Fires without moving the clock: a timer that wakes before its time.
    void wakeEarly() {
        auto t = std::move(timeout);
        stop();
        if (t) t();
    }
    void elapse(std::chrono::nanoseconds time) {
        now += time;
        if (timeout && now >= deadline) wakeEarly();
    }
    BootClock clock() const {
        return [this] { return now; };
    }
};

} // namespace tolvo::app::testing
