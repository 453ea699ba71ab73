#pragma once

#include <chrono>
#include <functional>

namespace tolvo::app {

// The monotonic clock and the delayed calls of the GUI thread, injected so that tests move time
// by hand instead of waiting.
class MainThreadScheduler {
public:
    using Clock = std::chrono::steady_clock;

    virtual ~MainThreadScheduler() = default;

    virtual Clock::time_point now() const = 0;
    // Runs `task` on the GUI thread once `delay` has passed (a zero delay: on a later turn of the
    // event loop, never inside this call). Calls already scheduled are independent of each other.
    virtual void schedule(std::chrono::milliseconds delay, std::function<void()> task) = 0;
};

// Over QTimer and std::chrono::steady_clock.
class QtMainThreadScheduler final : public MainThreadScheduler {
public:
    Clock::time_point now() const override { return Clock::now(); }
    void schedule(std::chrono::milliseconds delay, std::function<void()> task) override;
};

} // namespace tolvo::app
