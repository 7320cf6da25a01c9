#pragma once
// Runs calls on worker threads one at a time, in the order they were asked
// for: the calls on one store, so that the last value asked for is the one
// that stays and no read overtakes a write asked for before it.
//
// Each call runs on a short-lived thread of its own (runOnWorker) that waits
// for its turn. The destructor waits for the calls still running, so what
// they use may be destroyed right after it.

#include "core/Worker.h"

#include <QFuture>

#include <memory>
#include <type_traits>
#include <utility>

namespace tarvex {

class SerialWorker final {
public:
    SerialWorker();
    ~SerialWorker();
    Q_DISABLE_COPY_MOVE(SerialWorker)

    template<typename F>
    auto run(F call) -> QFuture<std::invoke_result_t<F&>>
    {
        std::shared_ptr<Queue> queue = queue_;
        const quint64 ticket = enter(*queue);
        return runOnWorker([queue, ticket, call = std::move(call)]() mutable {
            struct Leave {
                Queue& q;
                ~Leave() { leave(q); }
            } leaving{*queue};
            waitForTurn(*queue, ticket);
            return call();
        });
    }

    // Resolves when every call asked for so far has ended.
    QFuture<void> idle() const;

private:
    struct Queue;
    static quint64 enter(Queue& queue);
    static void waitForTurn(Queue& queue, quint64 ticket);
    static void leave(Queue& queue);

    std::shared_ptr<Queue> queue_;
};

} // namespace tarvex
