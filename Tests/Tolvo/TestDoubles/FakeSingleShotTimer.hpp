#pragma once

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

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

// Makes fake timers for a service that starts one timer per call and lets each go when it likes
// (the share folder's wipes): the test keeps every one and may look at or fire any of them later. A
// timer the service has let go is stopped, as a Qt timer that is destroyed never fires.
class FakeTimerFactory {
public:
    std::vector<std::shared_ptr<FakeSingleShotTimer>> timers; // in the order made

    std::function<std::unique_ptr<SingleShotTimer>()> maker() {
        return [this]() -> std::unique_ptr<SingleShotTimer> {
            timers.push_back(std::make_shared<FakeSingleShotTimer>());
            return std::make_unique<Handle>(timers.back());
        };
    }
    std::size_t activeCount() const {
        return static_cast<std::size_t>(std::count_if(timers.begin(), timers.end(), [](const auto& t) { return t->isActive(); }));
    }

private:
    class Handle final : public SingleShotTimer {
    public:
        explicit Handle(std::shared_ptr<FakeSingleShotTimer> timer) : timer_(std::move(timer)) {}
        ~Handle() override { timer_->stop(); }
        void start(std::chrono::milliseconds delay, std::function<void()> timeout) override {
            timer_->start(delay, std::move(timeout));
        }
        void stop() override { timer_->stop(); }
        bool isActive() const override { return timer_->isActive(); }

    private:
        std::shared_ptr<FakeSingleShotTimer> timer_;
    };
};

} // namespace tolvo::app::testing
