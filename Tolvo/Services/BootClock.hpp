#pragma once

#include <chrono>
#include <functional>
#include <memory>

#include "Tolvo/Services/SingleShotTimer.hpp"

class QSocketNotifier;

namespace tolvo::app {

// The time on the clock that keeps running while the machine is suspended (CLOCK_BOOTTIME): what a
// delay that must pass in the user's time, whether or not the machine slept meanwhile, is measured on.
// Services take it injected so that tests can make it jump as a suspend does.
using BootClock = std::function<std::chrono::nanoseconds()>;

std::chrono::nanoseconds bootClockNow();

// A SingleShotTimer on that clock (a timerfd): the delay counts the time spent suspended, and a call
// that fell due during a suspend is made as the machine wakes. It does not wake the machine. In the
// thread that created it. Where no such timer can be made, QTimer's monotonic clock, which pauses
// during a suspend, stands in.
class BootClockTimer final : public SingleShotTimer {
public:
    BootClockTimer();
    ~BootClockTimer() override;
    BootClockTimer(const BootClockTimer&) = delete;
    BootClockTimer& operator=(const BootClockTimer&) = delete;

    void start(std::chrono::milliseconds delay, std::function<void()> timeout) override;
    void stop() override;
    bool isActive() const override;

private:
    void disarm();
    void expired();

    int descriptor_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QtSingleShotTimer> fallback_;
    std::function<void()> timeout_;
    bool active_ = false;
};

} // namespace tolvo::app
