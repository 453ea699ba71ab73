#include "Tolvo/Shell/StoreOpening.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "TolvoCore/Persistence/ModelContainer.hpp"
#include "TolvoCore/Persistence/PersistenceError.hpp"
#include "Tolvo/Services/BackgroundWork.hpp"

namespace tolvo::app {

StoreOpening::StoreOpening(std::vector<StoreCandidate> candidates, Dependencies dependencies, QObject* parent)
    : QObject(parent), candidates_(std::move(candidates)), dependencies_(std::move(dependencies)) {
    if (dependencies_.background == nullptr) throw std::invalid_argument("StoreOpening needs background work");
    if (!dependencies_.wait) dependencies_.wait = &ModelContainer::waitUntilOpenable;
}

StoreOpening::~StoreOpening() = default;

std::chrono::steady_clock::time_point StoreOpening::now() const {
    return dependencies_.now ? dependencies_.now() : std::chrono::steady_clock::now();
}

void StoreOpening::open() {
    if (state_ == State::waiting || state_ == State::opened) return;
    deadline_ = now() + dependencies_.limit;
    attempt();
}

std::optional<SharedModelContainer> StoreOpening::takeStore() { return std::exchange(store_, std::nullopt); }

void StoreOpening::attempt() {
    std::optional<std::size_t> busy;
    try {
        store_.emplace(SharedModelContainer::openWithoutWaiting(candidates_, busy));
        failure_.clear();
        busy_ = false;
        setState(State::opened);
        return;
    } catch (const std::exception& error) {
        failure_ = QString::fromStdString(error.what());
    }
    busy_ = busy.has_value();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - now());
    if (!busy || left.count() <= 0) {
        setState(State::failed);
        return;
    }
    const std::chrono::milliseconds slice = std::min(left, dependencies_.waitSlice);
    dependencies_.background->start(
        this,
        [configuration = *candidates_[*busy].configuration, slice, wait = dependencies_.wait] { wait(configuration, slice); },
        [this] { attempt(); });
    setState(State::waiting);
}

void StoreOpening::setState(State state) {
    if (state_ == state) return;
    state_ = state;
    emit stateChanged(state);
}

} // namespace tolvo::app
