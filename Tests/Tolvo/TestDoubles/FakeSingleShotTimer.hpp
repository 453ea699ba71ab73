#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "Tolvo/Services/SingleShotTimer.hpp"

namespace tolvo::app::testing {

// A timer the test fires by hand: it records the delay asked for and never waits.
class FakeSingleShotTimer final : public SingleShotTimer {
public:
    std::optional<std::chrono::milliseconds> delay;
    std::function<void()> timeout;

    void start(std::chrono::milliseconds d, std::function<void()> t) override {
        delay = d;
        timeout = std::move(t);
    }
    void stop() override {
        delay.reset();
        timeout = nullptr;
    }
    bool isActive() const override { return static_cast<bool>(timeout); }
    void fire() {
        auto t = std::move(timeout);
        stop();
        if (t) t();
    }
};

} // namespace tolvo::app::testing
