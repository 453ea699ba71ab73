#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QObject>

namespace tolvo::app {

// Runs blocking work (keyring calls, secrets-file writes, long parses) away from the GUI thread and
// continues on the GUI thread with the result. The continuation is dropped when `context` is
// destroyed first, so a page that closed while its work ran is never called back.
//
// Screens receive it injected: the application uses a thread pool, tests a ManualBackgroundWork
// that runs each job only when the test says so (to see busy states) or at once.
class BackgroundWork {
public:
    virtual ~BackgroundWork() = default;

    // `work` runs on a worker; `done` runs afterwards on the thread of `context`, unless `context`
    // is gone by then.
    virtual void start(QObject* context, std::function<void()> work, std::function<void()> done) = 0;

    // The same with a value handed from `work` to `done`.
    template <class T>
    void run(QObject* context, std::function<T()> work, std::function<void(T)> done) {
        auto result = std::make_shared<std::optional<T>>();
        start(
            context, [result, work = std::move(work)] { result->emplace(work()); },
            [result, done = std::move(done)] {
                if (done && result->has_value()) done(std::move(**result));
            });
    }
};

// A global thread pool (QtConcurrent) with a QFutureWatcher owned by `context`.
class ThreadPoolBackgroundWork final : public BackgroundWork {
public:
    void start(QObject* context, std::function<void()> work, std::function<void()> done) override;
};

// For tests: jobs wait until runNext()/runAll(), which run the work and the continuation on the
// calling thread. With runImmediately set, start() runs both at once.
class ManualBackgroundWork final : public BackgroundWork {
public:
    explicit ManualBackgroundWork(bool runImmediately = false) : runImmediately_(runImmediately) {}
    void start(QObject* context, std::function<void()> work, std::function<void()> done) override;
    int pending() const { return static_cast<int>(jobs_.size()); }
    bool runNext();
    void runAll();
    // Runs only the work of the pending job at `index` (0: the oldest), as a pool would while the
    // continuation waits: workers that finish in another order than they started. Its continuation
    // runs at its turn in runNext(), without the work again. False when there is no such job.
    bool runWorkOf(int index);
    // Runs the pending job at `index` whole (its work unless already run, then its continuation)
    // ahead of older ones. False when there is no such job.
    bool runJob(int index);

private:
    struct Job;
    bool runImmediately_;
    std::deque<std::shared_ptr<Job>> jobs_;
};

} // namespace tolvo::app
