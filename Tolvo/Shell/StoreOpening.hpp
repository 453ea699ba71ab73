#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

#include <QObject>
#include <QString>

#include "TolvoCore/Common/WaitLimits.hpp"
#include "TolvoCore/Persistence/StoreLocation.hpp"
#include "Tolvo/Shell/SharedModelContainer.hpp"

namespace tolvo::app {

class BackgroundWork;

// Opens the application's store at start-up without the GUI thread ever waiting for another
// program's lock. Each attempt opens without waiting; when another program keeps the store from
// opening (tolvo-mcp setting a new store up, or a program holding it exclusively), a worker waits on a
// connection of its own (ModelContainer::waitUntilOpenable) in short slices, so that quitting never
// waits long for it, and the GUI thread tries again after each slice. Past the limit, or when the
// store cannot be opened at all, the opening fails with the reason; open() again tries anew.
// GUI thread only.
class StoreOpening : public QObject {
    Q_OBJECT

public:
    enum class State { notStarted, waiting, failed, opened };

    struct Dependencies {
        // Runs the waits; must outlive the opening. Required.
        BackgroundWork* background = nullptr;
        // How long one open() waits for another program before it fails.
        std::chrono::milliseconds limit = writerWaitLimit;
        // How long one worker's wait lasts before the GUI thread tries again.
        std::chrono::milliseconds waitSlice{200};
        // None: the steady clock.
        std::function<std::chrono::steady_clock::time_point()> now;
        // Waits until the store could open, at most the duration given; none: ModelContainer::waitUntilOpenable.
        std::function<bool(const ModelConfiguration&, std::chrono::milliseconds)> wait;
    };

    StoreOpening(std::vector<StoreCandidate> candidates, Dependencies dependencies, QObject* parent = nullptr);
    ~StoreOpening() override;

    // Tries to open the store now, and keeps trying (waiting on a worker) while another program holds
    // it, up to the limit. Does nothing while it waits or once the store is open.
    void open();

    State state() const { return state_; }
    // Why the last attempt failed: the reason a failed opening shows, and while waiting what keeps it.
    const QString& failure() const { return failure_; }
    // The last attempt failed because another program kept the store from opening.
    bool isBusy() const { return busy_; }
    // The opened store, handed over once (none before it opened, or once taken).
    std::optional<SharedModelContainer> takeStore();

signals:
    void stateChanged(tolvo::app::StoreOpening::State state);

private:
    void attempt();
    void setState(State state);
    std::chrono::steady_clock::time_point now() const;

    std::vector<StoreCandidate> candidates_;
    Dependencies dependencies_;
    State state_ = State::notStarted;
    QString failure_;
    bool busy_ = false;
    std::chrono::steady_clock::time_point deadline_{};
    std::optional<SharedModelContainer> store_;
};

} // namespace tolvo::app
