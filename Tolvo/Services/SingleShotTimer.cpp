/*
 * Keeps one callback beside a single-shot precise QTimer; the timeout slot hands the callback out
 * once and clears it.
 */
#include "Tolvo/Services/SingleShotTimer.hpp"

namespace tolvo::app {

QtSingleShotTimer::QtSingleShotTimer() {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        // Taken out first: the call may start the timer again.
        auto timeout = std::move(timeout_);
        timeout_ = nullptr;
        if (timeout) timeout();
    });
}

void QtSingleShotTimer::start(std::chrono::milliseconds delay, std::function<void()> timeout) {
    // Restarting an active QTimer reschedules it, so the earlier callback is overwritten before it
    // could run.
    timeout_ = std::move(timeout);
    timer_.start(delay);
}

void QtSingleShotTimer::stop() {
    timer_.stop();
    timeout_ = nullptr;
}

} // namespace tolvo::app
