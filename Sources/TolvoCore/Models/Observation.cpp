#include "TolvoCore/Models/Observation.hpp"

#include <algorithm>

namespace tolvo {

namespace detail {

struct ObservationState {
    std::function<void()> onChange;
    bool active = true;
};

} // namespace detail

namespace {

// The observations whose `apply` is running on this thread, innermost last.
thread_local std::vector<std::shared_ptr<detail::ObservationState>>* runningObservations = nullptr;

} // namespace

void Observation::cancel() {
    if (state_) {
        state_->active = false;
        state_->onChange = nullptr;
    }
}

bool Observation::isActive() const { return state_ && state_->active; }

Observation withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange) {
    auto state = std::make_shared<detail::ObservationState>();
    state->onChange = std::move(onChange);

    std::vector<std::shared_ptr<detail::ObservationState>> stack;
    auto* outer = runningObservations;
    if (outer != nullptr) stack = *outer;
    stack.push_back(state);
    runningObservations = &stack;
    struct Restore {
        std::vector<std::shared_ptr<detail::ObservationState>>* previous;
        ~Restore() { runningObservations = previous; }
    } restore{outer};
    apply();
    return Observation(state);
}

void ObservationRegistrar::access(Property property) const {
    auto* running = runningObservations;
    if (running == nullptr) return;
    for (const auto& observation : *running) {
        // A property read again and again by one observation (a loop, a sort) needs one entry.
        const bool known = std::any_of(entries_.rbegin(), entries_.rend(),
                                       [&](const Entry& e) { return e.property == property && e.observation == observation; });
        if (!known) entries_.push_back({property, observation});
    }
    if (entries_.size() > pruneThreshold_) prune();
}

void ObservationRegistrar::prune() const {
    std::erase_if(entries_, [](const Entry& e) { return !e.observation->active; });
    pruneThreshold_ = std::max<std::size_t>(16, entries_.size() * 2);
}

void ObservationRegistrar::didMutate(Property property) {
    if (entries_.empty()) return;
    std::vector<std::shared_ptr<detail::ObservationState>> firing;
    std::erase_if(entries_, [&](const Entry& e) {
        if (!e.observation->active) return true;
        if (e.property != property) return false;
        e.observation->active = false;
        firing.push_back(e.observation);
        return true;
    });
    // Callbacks run after the bookkeeping is done: they may read, write or re-arm freely.
    for (auto& observation : firing) {
        auto onChange = std::move(observation->onChange);
        observation->onChange = nullptr;
        if (onChange) onChange();
    }
}

bool ObservationRegistrar::hasObservers() const {
    return std::any_of(entries_.begin(), entries_.end(), [](const Entry& e) { return e.observation->active; });
}

} // namespace tolvo
