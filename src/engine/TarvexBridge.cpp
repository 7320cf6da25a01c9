/*
 * Turns engine calls into awaitable tasks or plain results. A worker operation starts its
 * TarvexFFI call on another thread, awaits the future and passes the reply through mapReply, or
 * through ConnectionTestResult::fromReply for a test. Direct operations make the call on the
 * caller's thread. Failures are handled per method: the two starts, the connection test and
 * setUserPolicyOverlay return the text, recoverNetworking logs it, getStats and getListenAddr give
 * an empty result, and the other engine calls let the exception reach the caller. StatsStream
 * polls getStats from a timer once listen() is called.
 */
#include "engine/TarvexBridge.h"

#include "core/Worker.h"
#include "engine/Log.h"
#include "engine/ProbeWorkers.h"
#include "engine/TarvexFFI.h"

#include <QCoroFuture>

namespace tarvex {

namespace {

// An exception_ptr cannot be inspected directly, so it is rethrown and caught by type; anything
// not derived from std::exception has no text to read and gets the fixed one.
QString failureText(std::exception_ptr failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown failure");
    }
}

// The worker entry points: each runs on a thread other than the caller's,
// which opens the library again for itself (a reused thread keeps it open).
QString _ffiStartTunnel(const QString& json) { return TarvexFFI::startTunnel(json); }
QString _ffiStartDesktopVPN(const QString& json) { return TarvexFFI::startDesktopVPN(json); }
QString _ffiStopTunnel() { return TarvexFFI::stopTunnel(); }
QString _ffiSetKillSwitch(bool on) { return TarvexFFI::setKillSwitch(on); }
QString _ffiSetDnsUpstream(const QString& upstream) { return TarvexFFI::setDnsUpstream(upstream); }
QString _ffiTestConnection(const QString& server, const QString& sni, const QString& fingerprint)
{
    return TarvexFFI::testConnection(server, sni, fingerprint);
}
QString _ffiTestConnectionFull(const QString& server, const QString& sni, const QString& fingerprint,
                               const QString& transport, const QString& psk)
{
    return TarvexFFI::testConnectionFull(server, sni, fingerprint, transport, psk);
}
QString _ffiInstallAutostart() { return TarvexFFI::installAutostart(); }
QString _ffiUninstallAutostart() { return TarvexFFI::uninstallAutostart(); }
QString _ffiRecoverNetworking() { return TarvexFFI::recoverNetworking(); }

// The coroutines below follow the naming rule of core/Async.h.

} // namespace

std::optional<QString> TarvexBridge::mapReply(const QString& reply)
{
    if (reply.isEmpty())
        return std::nullopt;
    return reply;
}

// ---- worker operations ----------------------------------------------------

QCoro::Task<std::optional<QString>> TarvexBridge::startTunnel(TunnelConfig config)
{
    // Carries the exception out of the handler, so that the logging and the co_return below run
    // after the handler has ended.
    std::exception_ptr failure;
    try {
        // Serialised inside the try, so that a throw here also comes back as error text.
        const QString json = config.toJson();
        qCInfo(lcEngine).noquote() << "[tarvex-ffi] startTunnel called with: " + config.server + " transport="
                + config.transport;
        QFuture<QString> work = runOnWorker([json] { return _ffiStartTunnel(json); });
        const QString reply = co_await work;
        qCInfo(lcEngine).noquote() << "[tarvex-ffi] startTunnel result: \"" + reply + "\"";
        co_return mapReply(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    // This text bypasses mapReply on purpose of the result type: even an empty what() gives an
    // engaged optional, which callers read as a failure and not as success.
    const QString text = failureText(failure);
    qCWarning(lcEngine).noquote() << "[tarvex-ffi] startTunnel EXCEPTION: " + text;
    co_return text;
}

// Works like startTunnel but logs nothing, so the returned text is the only trace of a failure.
QCoro::Task<std::optional<QString>> TarvexBridge::startDesktopVPN(TunnelConfig config)
{
    std::exception_ptr failure;
    try {
        const QString json = config.toJson();
        QFuture<QString> work = runOnWorker([json] { return _ffiStartDesktopVPN(json); });
        const QString reply = co_await work;
        co_return mapReply(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return failureText(failure);
}

QCoro::Task<std::optional<QString>> TarvexBridge::stopTunnel()
{
    // No try here: an exception thrown on the worker is stored in the future, rethrown by the
    // co_await and passed on to whoever awaits this task. The same holds for the other worker
    // operations without a catch.
    QFuture<QString> work = runOnWorker([] { return _ffiStopTunnel(); });
    const QString reply = co_await work;
    co_return mapReply(reply);
}

QCoro::Task<std::optional<QString>> TarvexBridge::setKillSwitch(bool enabled)
{
    QFuture<QString> work = runOnWorker([enabled] { return _ffiSetKillSwitch(enabled); });
    const QString reply = co_await work;
    co_return mapReply(reply);
}

QCoro::Task<std::optional<QString>> TarvexBridge::setDnsUpstream(QString upstream)
{
    QFuture<QString> work = runOnWorker([upstream] { return _ffiSetDnsUpstream(upstream); });
    const QString reply = co_await work;
    co_return mapReply(reply);
}

QCoro::Task<ConnectionTestResult> TarvexBridge::testConnection(QString server, QString sni, QString fingerprint,
                                                               ConnectionTestOptions options)
{
    std::exception_ptr failure;
    try {
        // Tests share a few reused threads among themselves (a sweep makes
        // thousands); a hung one still holds only its own.
        QFuture<QString> work;
        // Both conditions are needed for the full test. With "obfs" and an empty key the plain
        // test runs, and it is given neither the transport nor the key.
        if (options.transport == QLatin1String("obfs") && !options.psk.isEmpty()) {
            // Captured by value, because the job runs on another thread and must not depend on
            // this coroutine's frame still existing.
            work = ProbeWorkers::shared().run([server, sni, fingerprint, options] {
                return _ffiTestConnectionFull(server, sni, fingerprint, options.transport, options.psk);
            });
        } else {
            work = ProbeWorkers::shared().run(
                [server, sni, fingerprint] { return _ffiTestConnection(server, sni, fingerprint); });
        }
        const QString reply = co_await work;
        // fromReply turns a malformed reply into a result itself, so the catch below mainly serves
        // failures of the engine call or of starting its thread.
        co_return ConnectionTestResult::fromReply(reply);
    } catch (...) {
        failure = std::current_exception();
    }
    co_return ConnectionTestResult{-1, failureText(failure)};
}

QCoro::Task<std::optional<QString>> TarvexBridge::installAutostart()
{
    QFuture<QString> work = runOnWorker([] { return _ffiInstallAutostart(); });
    const QString reply = co_await work;
    co_return mapReply(reply);
}

QCoro::Task<std::optional<QString>> TarvexBridge::uninstallAutostart()
{
    QFuture<QString> work = runOnWorker([] { return _ffiUninstallAutostart(); });
    const QString reply = co_await work;
    co_return mapReply(reply);
}

QCoro::Task<void> TarvexBridge::recoverNetworking()
{
    std::exception_ptr failure;
    try {
        QFuture<QString> work = runOnWorker([] { return _ffiRecoverNetworking(); });
        // The reply is dropped, but the await is still needed: it rethrows a worker's exception
        // here, where it can be logged.
        co_await work;
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    qCWarning(lcEngine).noquote() << "[tarvex-bridge] recoverNetworking failed: " + failureText(failure);
}

// ---- direct operations ----------------------------------------------------

std::optional<TunnelStats> TarvexBridge::getStats()
{
    try {
        // The try covers both steps, the engine call and the parsing of its reply.
        return TunnelStats::fromReply(TarvexFFI::getStats());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::unique_ptr<StatsStream> TarvexBridge::statsStream(std::chrono::milliseconds period)
{
    // Made without a parent, so the unique_ptr is its only owner. Nothing is polled until the
    // caller connects to snapshot and calls listen().
    return std::make_unique<StatsStream>(period);
}

QString TarvexBridge::getConnectionState()
{
    // Not caught, unlike in getListenAddr: a caller must be ready for an exception.
    return TarvexFFI::getConnectionState();
}

QString TarvexBridge::getListenAddr()
{
    try {
        return TarvexFFI::getListenAddr();
    } catch (const std::exception&) {
        return {};
    }
}

QString TarvexBridge::getPolicyStatus()
{
    return TarvexFFI::getPolicyStatus();
}

std::optional<QString> TarvexBridge::setPolicyCategoryEnabled(const QString& code, bool enabled)
{
    // A refusal by the engine comes back as text, while a failing call throws; callers have to
    // handle both.
    return mapReply(TarvexFFI::setPolicyCategoryEnabled(code, enabled));
}

std::optional<QString> TarvexBridge::setUserPolicyOverlay(bool disabled, const QString& overlayJson)
{
    try {
        return mapReply(TarvexFFI::setUserPolicyOverlay(disabled, overlayJson));
    } catch (const std::exception& e) {
        // Gives a thrown failure the same form as an error reply, so callers check one optional
        // for both.
        return QString::fromUtf8(e.what());
    }
}

bool TarvexBridge::isAutostartInstalled()
{
    return TarvexFFI::isAutostartInstalled();
}

// ---- statistics stream ----------------------------------------------------

StatsStream::StatsStream(std::chrono::milliseconds period, QObject* parent)
    : QObject(parent)
{
    // Sets the period only; the timer stays stopped until listen().
    timer_.setInterval(period);
    // With this as the context object, the connection ends when the stream is destroyed, so the
    // lambda cannot run on a dead stream.
    connect(&timer_, &QTimer::timeout, this, [this] {
        if (auto stats = TarvexBridge::getStats())
            Q_EMIT snapshot(*stats);
    });
}

void StatsStream::listen()
{
    if (used_)
        return;
    // Never reset, so listen() after cancel() does nothing and polling again takes a new stream.
    used_ = true;
    timer_.start();
}

void StatsStream::cancel()
{
    // Leaves used_ alone: cancelling before the first listen() does not use the stream up, and
    // stopping an inactive timer has no effect.
    timer_.stop();
}

} // namespace tarvex

#include "moc_TarvexBridge.cpp"
