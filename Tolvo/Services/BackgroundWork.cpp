/*
 * Two ways to run a job's work and then its continuation. The pool version hands the work to
 * QtConcurrent. A QFutureWatcher parented to the context then calls done on the watcher's thread
 * and deletes itself. The manual version queues each job as a shared Job record in jobs_. runJob
 * removes a job before running it, and runNext and runAll drain the queue from the front.
 * runWorkOf runs only the work and marks it, so a later runJob skips it.
 */
#include "Tolvo/Services/BackgroundWork.hpp"

#include <QFutureWatcher>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

namespace tolvo::app {

void ThreadPoolBackgroundWork::start(QObject* context, std::function<void()> work, std::function<void()> done) {
    // The watcher lives and dies with the context: once the context is destroyed nobody is told.
    auto* watcher = new QFutureWatcher<void>(context);
    // The connection's receiver is the watcher itself, so deleting the context deletes the watcher
    // and drops the connection. done is moved into the lambda so it lives exactly as long as that
    // connection.
    QObject::connect(watcher, &QFutureWatcher<void>::finished, watcher, [watcher, done = std::move(done)] {
        watcher->deleteLater();
        if (done) done();
    });
    watcher->setFuture(QtConcurrent::run(std::move(work)));
}

struct ManualBackgroundWork::Job {
    QPointer<QObject> context;
    bool hadContext = false;
    std::function<void()> work;
    std::function<void()> done;
    bool worked = false;
};

void ManualBackgroundWork::start(QObject* context, std::function<void()> work, std::function<void()> done) {
    // hadContext records whether a context was given at all. A null context therefore still gets
    // its continuation, while a context destroyed since (the QPointer now null) does not.
    auto job = std::make_shared<Job>(Job{context, context != nullptr, std::move(work), std::move(done)});
    jobs_.push_back(job);
    if (runImmediately_) runAll();
}

bool ManualBackgroundWork::runNext() { return runJob(0); }

bool ManualBackgroundWork::runJob(int index) {
    if (index < 0 || index >= pending()) return false;
    const std::shared_ptr<Job> job = jobs_[static_cast<std::size_t>(index)];
    // The job is erased before it runs, so a continuation that starts or runs jobs sees a queue
    // without this one. The local shared_ptr keeps the Job alive meanwhile.
    jobs_.erase(jobs_.begin() + index);
    if (job->work && !job->worked) job->work();
    if (job->done && (!job->hadContext || job->context != nullptr)) job->done();
    return true;
}

bool ManualBackgroundWork::runWorkOf(int index) {
    if (index < 0 || index >= pending()) return false;
    const std::shared_ptr<Job> job = jobs_[static_cast<std::size_t>(index)];
    if (job->work && !job->worked) job->work();
    // The flag is set after the call, so a later runJob skips the work, and repeated runWorkOf
    // calls run it only once.
    job->worked = true;
    return true;
}

void ManualBackgroundWork::runAll() {
    // runNext returns false once jobs_ is empty. Jobs started by continuations are picked up too,
    // because the loop checks again each turn.
    while (runNext()) {}
}

} // namespace tolvo::app
