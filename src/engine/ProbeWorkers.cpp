#include "engine/ProbeWorkers.h"

#include "core/DetachedThread.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace tarvex {

struct ProbeWorkers::State {
    // One idle thread: it waits until a job is handed to it.
    struct Waiting {
        std::condition_variable wake;
        std::unique_ptr<Job> job;
    };

    explicit State(Limits l) : limits(l) {}

    const Limits limits;
    mutable std::mutex mutex;
    bool closed = false;
    int threads = 0;
    // The most recently idle last: it is handed the next job, so that the
    // others reach their idle limit and end when fewer are needed.
    std::vector<std::shared_ptr<Waiting>> waiting;

    // A thread's life: its first job, then each job handed to it while it
    // waits. It is back among the idle ones before its caller hears the
    // answer, so that a caller asking again at once gets the same thread.
    static void serve(std::shared_ptr<State> state, std::unique_ptr<Job> job)
    {
        const auto me = std::make_shared<Waiting>();
        for (;;) {
            job->run();
            std::unique_lock lock(state->mutex);
            const bool stay = !state->closed && static_cast<int>(state->waiting.size()) < state->limits.keep;
            if (stay)
                state->waiting.push_back(me);
            else
                --state->threads;
            lock.unlock();
            job->finish();
            // What the job holds goes before the thread waits.
            job.reset();
            if (!stay)
                return;
            lock.lock();
            me->wake.wait_for(lock, state->limits.idleFor, [&] { return me->job || state->closed; });
            if (!me->job) {
                // Idle too long, or closed: whoever hands out jobs no longer finds it.
                std::erase(state->waiting, me);
                --state->threads;
                return;
            }
            job = std::move(me->job);
        }
    }
};

ProbeWorkers::ProbeWorkers(Limits limits)
    : state_(std::make_shared<State>(limits))
{
}

ProbeWorkers::~ProbeWorkers()
{
    std::lock_guard lock(state_->mutex);
    state_->closed = true;
    for (const auto& w : state_->waiting)
        w->wake.notify_one();
}

ProbeWorkers& ProbeWorkers::shared()
{
    // Never destroyed: its threads may still be in a test while the process ends.
    static ProbeWorkers* workers = new ProbeWorkers(Limits{});
    return *workers;
}

void ProbeWorkers::post(std::unique_ptr<Job> job)
{
    std::unique_lock lock(state_->mutex);
    if (!state_->waiting.empty()) {
        const std::shared_ptr<State::Waiting> w = std::move(state_->waiting.back());
        state_->waiting.pop_back();
        w->job = std::move(job);
        w->wake.notify_one();
        return;
    }
    ++state_->threads;
    lock.unlock();
    try {
        startDetachedThread([state = state_, job = std::move(job)]() mutable { State::serve(std::move(state), std::move(job)); });
    } catch (...) {
        // No thread to be had: the caller hears of it as of a failed call.
        lock.lock();
        --state_->threads;
        throw;
    }
}

int ProbeWorkers::threads() const
{
    std::lock_guard lock(state_->mutex);
    return state_->threads;
}

int ProbeWorkers::idle() const
{
    std::lock_guard lock(state_->mutex);
    return static_cast<int>(state_->waiting.size());
}

} // namespace tarvex
