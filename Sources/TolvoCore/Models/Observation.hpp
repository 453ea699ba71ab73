#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

namespace tolvo {

namespace detail {
struct ObservationState;
}

// One observation started by withObservationTracking. It ends by itself after its change fires;
// cancel() ends it earlier. Dropping the handle does not end it.
class Observation {
public:
    Observation() = default;
    explicit Observation(std::shared_ptr<detail::ObservationState> state) : state_(std::move(state)) {}

    void cancel();
    // True until the change fired or the observation was cancelled.
    bool isActive() const;

private:
    std::shared_ptr<detail::ObservationState> state_;
};

// Runs `apply`; every observable property read during it (on this thread) is remembered. The first
// later write of any of those properties, even of an equal value, calls `onChange` once, after the
// new value is stored; then the observation ends. Re-arm from inside `onChange` to keep observing.
// Reads inside a nested tracking count for the outer one as well.
Observation withObservationTracking(const std::function<void()>& apply, std::function<void()> onChange);

// The per-object bookkeeping behind observation: which observations read which property.
// Properties are identified by their index in the owner's property table.
class ObservationRegistrar {
public:
    using Property = std::size_t;

    ObservationRegistrar() = default;
    // A registrar belongs to one object; a copy starts without observers.
    ObservationRegistrar(const ObservationRegistrar&) {}
    ObservationRegistrar& operator=(const ObservationRegistrar&) { return *this; }

    // Registers the observations running on this thread as readers of `property`.
    void access(Property property) const;

    // Runs a write and then tells the readers of `property`.
    template <typename Write>
    void withMutation(Property property, Write&& write) {
        std::forward<Write>(write)();
        didMutate(property);
    }

    // Tells the readers of `property` that it was written; each observation fires at most once.
    void didMutate(Property property);

    bool hasObservers() const;

private:
    struct Entry {
        Property property;
        std::shared_ptr<detail::ObservationState> observation;
    };
    void prune() const;

    mutable std::vector<Entry> entries_;
    mutable std::size_t pruneThreshold_ = 16;
};

} // namespace tolvo
