#pragma once
// Test helpers for code that talks to the stand-in backend in-process.

#include "backend/StandinBackend.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QDeadlineTimer>
#include <QNetworkProxy>

#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <variant>

namespace tarvex::test {

// A stand-in backend on an ephemeral 127.0.0.1 port, seeded with the demo
// seed unless another is given. Proxies are off for the whole process.
class BackendHarness {
public:
    explicit BackendHarness(standin::Mount mount = standin::Mount::Both)
    {
        QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
        QString error;
        seeded_ = backend.seedFromFile(standin::StandinBackend::demoSeedPath(), &error);
        if (!seeded_)
            qWarning("demo seed: %s", qPrintable(error));
        started_ = backend.start(0, mount);
    }
    bool ready() const { return seeded_ && started_; }

    standin::StandinBackend backend;

    static constexpr const char* kDemoEmail = "demo@tarvex.test";
    static constexpr const char* kDemoPassword = "tarvex-demo-2026";

private:
    bool seeded_ = false;
    bool started_ = false;
};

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

// Runs `task` while spinning the event loop, for at most `limitMs`.
template<typename T>
Outcome<T> run(QCoro::Task<T> task, int limitMs = 10'000)
{
    auto out = std::make_shared<Outcome<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<Outcome<T>> o) -> QCoro::Task<void> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await std::move(t);
                o->value.emplace();
            } else {
                o->value.emplace(co_await std::move(t));
            }
        } catch (...) {
            o->error = std::current_exception();
        }
        o->finished = true;
    }(std::move(task), out);
    QDeadlineTimer deadline(limitMs);
    while (!out->finished && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    return std::move(*out);
}

} // namespace tarvex::test
