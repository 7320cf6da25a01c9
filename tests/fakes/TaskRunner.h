#pragma once
// Runs a coroutine to its end in a test, spinning the event loop, and keeps
// its value or its failure (QCoro::waitFor would hang on a failure).

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QString>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace tarvex::test {

// The outcome of a task run to its end: its value or its failure.
template<typename T>
struct Outcome {
    using Value = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::optional<Value> value;
    std::exception_ptr error;
    bool finished = false;

    bool ok() const { return finished && !error; }
    // The failure when it is of type E.
    template<typename E>
    std::optional<E> failure() const
    {
        if (!error)
            return std::nullopt;
        try {
            std::rethrow_exception(error);
        } catch (const E& e) {
            return e;
        } catch (...) {
        }
        return std::nullopt;
    }
    // A readable text of the failure, for test messages.
    QString describe() const
    {
        if (!finished)
            return QStringLiteral("did not finish");
        if (!error)
            return QStringLiteral("succeeded");
        try {
            std::rethrow_exception(error);
        } catch (const std::exception& e) {
            return QString::fromUtf8(e.what());
        } catch (...) {
        }
        return QStringLiteral("unknown failure");
    }
};

// Starts `task` without waiting; its outcome is kept once it ends.
template<typename T>
std::shared_ptr<Outcome<T>> launch(QCoro::Task<T> task)
{
    auto out = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> o) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                o->value.emplace();
            } else {
                // Awaited into a local first (the rule of core/Async.h).
                T v = co_await std::move(t);
                o->value.emplace(std::move(v));
            }
        } catch (...) {
            o->error = std::current_exception();
        }
        o->finished = true;
    }(std::move(task), out);
    return out;
}

// Runs `task` while spinning the event loop, for at most `limitMs`.
template<typename T>
Outcome<T> run(QCoro::Task<T> task, int limitMs = 10000)
{
    std::shared_ptr<Outcome<T>> out = launch(std::move(task));
    QDeadlineTimer deadline(limitMs);
    while (!out->finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return std::move(*out);
}

} // namespace tarvex::test
