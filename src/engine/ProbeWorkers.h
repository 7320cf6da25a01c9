#pragma once
// The threads the engine's connection tests run on. A latency sweep tests
// thousands of servers one after another; starting and ending a thread for
// each of them cost more than the tests themselves. Here a few threads are
// kept after their test and reused by the next ones, and a thread left idle
// for a while ends, so that an idle client keeps none.
//
// A test never waits for a thread: one that finds none idle gets a new one.
// A hung test therefore holds only the thread it runs on, and the tests
// after it go on (the sweep gives up on the hung one at its time limit).
// How many run at once is up to the callers: a sweep has one test under way.
// Only connection tests run here; starts, stops and the other engine calls
// keep a short-lived thread of their own each (core/Worker.h), so no test can
// ever hold them up.
//
// The threads are detached and share their state with this object, so
// neither a hung test nor an idle thread holds up the end of the process.

#include "core/Worker.h"

#include <QFuture>

#include <chrono>
#include <memory>
#include <type_traits>
#include <utility>

namespace tarvex {

class ProbeWorkers final {
public:
    struct Limits {
        // Idle threads kept for the next tests; a thread that ends its test
        // while this many wait ends too.
        int keep = 2;
        // An idle thread ends after this long without a test.
        std::chrono::milliseconds idleFor = std::chrono::seconds(10);
    };

    explicit ProbeWorkers(Limits limits);
    // Idle threads end at once; busy ones after their call.
    ~ProbeWorkers();
    Q_DISABLE_COPY_MOVE(ProbeWorkers)

    // The process's threads for connection tests (never destroyed).
    static ProbeWorkers& shared();

    // Runs `call` on an idle thread, or on a new one when none is idle; its
    // result (or the exception it threw) arrives in the future.
    template<typename F>
    auto run(F&& call) -> QFuture<std::invoke_result_t<std::decay_t<F>>>
    {
        struct Call final : Job {
            explicit Call(F&& f) : call(std::forward<F>(f)) {}
            void run() override { call.run(); }
            void finish() override { call.finish(); }
            detail::PromisedCall<F> call;
        };
        auto job = std::make_unique<Call>(std::forward<F>(call));
        auto future = job->call.future();
        post(std::move(job));
        return future;
    }

    // Threads alive now, busy or idle; of those, the idle ones.
    int threads() const;
    int idle() const;

private:
    struct Job {
        virtual ~Job() = default;
        virtual void run() = 0;
        virtual void finish() = 0;
    };
    struct State;
    void post(std::unique_ptr<Job> job);

    std::shared_ptr<State> state_;
};

} // namespace tarvex
