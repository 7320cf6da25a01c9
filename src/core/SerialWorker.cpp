/*
 * Orders calls by ticket: run() in the header calls enter() on the asking thread, then
 * waitForTurn() and leave() on the worker. The workers share the Queue through a shared_ptr, so it
 * outlives whichever side lets go first.
 */
#include "core/SerialWorker.h"

#include <QPromise>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace tarvex {

struct SerialWorker::Queue {
    std::mutex state;                // guards everything below
    std::condition_variable turns;   // signalled when `serving` moves on
    std::condition_variable drained; // signalled when `running` drops to 0
    quint64 tickets = 0;             // numbers the calls as they are asked for
    quint64 serving = 0;             // the ticket whose turn it is
    int running = 0;
    std::vector<std::shared_ptr<QPromise<void>>> waiters;
};

SerialWorker::SerialWorker() : queue_(std::make_shared<Queue>()) {}

SerialWorker::~SerialWorker()
{
    std::unique_lock lock(queue_->state);
    queue_->drained.wait(lock, [this] { return queue_->running == 0; });
}

quint64 SerialWorker::enter(Queue& queue)
{
    std::lock_guard lock(queue.state);
    // Counted when asked for, not when started, so idle() and the destructor also wait for calls
    // still queued.
    ++queue.running;
    return queue.tickets++;
}

void SerialWorker::waitForTurn(Queue& queue, quint64 ticket)
{
    std::unique_lock lock(queue.state);
    queue.turns.wait(lock, [&] { return queue.serving == ticket; });
}

void SerialWorker::leave(Queue& queue)
{
    std::vector<std::shared_ptr<QPromise<void>>> ready;
    {
        std::lock_guard lock(queue.state);
        ++queue.serving;
        // All are woken because they share one condition variable; only the holder of the new
        // ticket passes its test.
        queue.turns.notify_all();
        if (--queue.running == 0) {
            ready.swap(queue.waiters);
            queue.drained.notify_all();
        }
    }
    // Finished outside the lock, since a continuation run by finish() may call back into this
    // queue and its mutex is not recursive.
    for (auto& p : ready)
        p->finish();
}

QFuture<void> SerialWorker::idle() const
{
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    QFuture<void> future = promise->future();
    {
        std::lock_guard lock(queue_->state);
        if (queue_->running > 0) {
            queue_->waiters.push_back(promise);
            return future;
        }
    }
    promise->finish();
    return future;
}

} // namespace tarvex
