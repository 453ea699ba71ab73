/*
 * Reads CLOCK_BOOTTIME and implements a single-shot timer on it: a non-blocking timerfd watched by
 * a QSocketNotifier. start disarms any earlier run, arms the descriptor and enables the notifier.
 * When the descriptor becomes readable, expired reads the expiration count and calls the stored
 * timeout once. If the timerfd cannot be created, every call goes to a QtSingleShotTimer instead.
 */
#include "Tolvo/Services/BootClock.hpp"

#include <algorithm>
#include <cstdint>
#include <ctime>

#include <QSocketNotifier>
#include <sys/timerfd.h>
#include <unistd.h>

namespace tolvo::app {

std::chrono::nanoseconds bootClockNow() {
    timespec now{};
    ::clock_gettime(CLOCK_BOOTTIME, &now);
    // Seconds and nanoseconds are summed into one count, e.g. 12 s and 500000000 ns give
    // 12500000000 ns.
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

// TFD_NONBLOCK lets disarm read a descriptor with nothing pending without blocking.
BootClockTimer::BootClockTimer() : descriptor_(::timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC)) {
    if (descriptor_ < 0) {
        fallback_ = std::make_unique<QtSingleShotTimer>();
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
    // The notifier stays off until start arms the timer, so an idle descriptor raises no
    // activations.
    notifier_->setEnabled(false);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { expired(); });
}

BootClockTimer::~BootClockTimer() {
    // The notifier is destroyed first so it never watches a descriptor that has been closed.
    notifier_.reset();
    if (descriptor_ >= 0) ::close(descriptor_);
}

void BootClockTimer::start(std::chrono::milliseconds delay, std::function<void()> timeout) {
    if (fallback_) {
        fallback_->start(delay, std::move(timeout));
        return;
    }
    disarm();
    // A zero time would disarm the timer rather than fire it at once.
    const auto due = std::max<std::chrono::nanoseconds>(delay, std::chrono::nanoseconds(1));
    itimerspec spec{};
    spec.it_value.tv_sec = static_cast<time_t>(std::chrono::duration_cast<std::chrono::seconds>(due).count());
    // The delay is split into whole seconds and the remainder, e.g. 1500 ms gives 1 s and
    // 500000000 ns. Flags of 0 make this a time relative to now.
    spec.it_value.tv_nsec = static_cast<long>((due % std::chrono::seconds(1)).count());
    // On failure nothing is stored and isActive stays false; the earlier timer is already
    // disarmed.
    if (::timerfd_settime(descriptor_, 0, &spec, nullptr) != 0) return;
    timeout_ = std::move(timeout);
    active_ = true;
    notifier_->setEnabled(true);
}

void BootClockTimer::stop() {
    if (fallback_) {
        fallback_->stop();
        return;
    }
    disarm();
}

bool BootClockTimer::isActive() const { return fallback_ ? fallback_->isActive() : active_; }

void BootClockTimer::disarm() {
    const itimerspec none{};
    ::timerfd_settime(descriptor_, 0, &none, nullptr);
    // An expiry not read yet would otherwise be taken for the next start's.
    std::uint64_t expirations = 0;
    [[maybe_unused]] const auto ignored = ::read(descriptor_, &expirations, sizeof expirations);
    notifier_->setEnabled(false);
    active_ = false;
    timeout_ = nullptr;
}

void BootClockTimer::expired() {
    std::uint64_t expirations = 0;
    if (::read(descriptor_, &expirations, sizeof expirations) != static_cast<ssize_t>(sizeof expirations)) return;
    // If a stop came after the expiry was queued, active_ is false and no call is made.
    if (!active_) return;
    notifier_->setEnabled(false);
    active_ = false;
    // Taken out first: the call may start the timer again.
    auto timeout = std::move(timeout_);
    timeout_ = nullptr;
    if (timeout) timeout();
}

} // namespace tolvo::app
