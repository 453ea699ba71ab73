#pragma once

#include <chrono>
#include <functional>

#include <QTimer>

namespace tolvo::app {

// One pending call after a delay. Services take it injected so that tests fire it by hand instead
// of waiting.
class SingleShotTimer {
public:
    virtual ~SingleShotTimer() = default;
    // Calls `timeout` once after `delay`, replacing any call still pending.
    virtual void start(std::chrono::milliseconds delay, std::function<void()> timeout) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// Over QTimer on the monotonic clock, in the thread that created it.
class QtSingleShotTimer final : public SingleShotTimer {
public:
    QtSingleShotTimer();
    void start(std::chrono::milliseconds delay, std::function<void()> timeout) override;
    void stop() override;
    bool isActive() const override { return timer_.isActive(); }

private:
    QTimer timer_;
    std::function<void()> timeout_;
};

} // namespace tolvo::app
