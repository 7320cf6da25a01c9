#pragma once
// Why the tunnel's last connect, stop or autostart change failed.
//
// Two sources speak here. The engine's own replies (and the codes it or the
// lock answers with) are kept as they come and shown as they stand. What the
// client says itself (no server, a start that did not return, a call that
// could not be made) is kept as a kind with its detail, so that the screens
// say it from the messages in the interface language; text() gives the one
// English form for the log and the error report.

#include <QString>

#include <chrono>

namespace tarvex {

struct TunnelError {
    enum class Kind {
        EngineText,   // the engine's reply or code, shown unchanged
        NoServer,     // no active server to connect to
        StartTimedOut, // the engine's start did not return within the limit
        StartFailed,  // the engine could not be asked to start (detail: the failure)
        StopFailed,   // the engine could not be asked to stop (detail: the failure)
    };

    Kind kind = Kind::EngineText;
    // EngineText: the text. StartFailed, StopFailed: the failure's own text.
    // StartTimedOut: the text form (which start, which limit).
    QString detail;

    TunnelError() = default;
    // An engine's reply: what most failures are.
    TunnelError(QString engineText) : detail(std::move(engineText)) {}
    TunnelError(Kind k, QString d) : kind(k), detail(std::move(d)) {}

    static TunnelError noServer() { return {Kind::NoServer, {}}; }
    // "TIMEOUT: <call> did not return in <limit>s", the limit in seconds.
    static QString timeoutText(const char* call, std::chrono::milliseconds limit)
    {
        const qint64 ms = limit.count();
        const QString amount =
            ms % 1000 == 0 ? QString::number(ms / 1000) : QString::number(double(ms) / 1000.0, 'g', 6);
        return QStringLiteral("TIMEOUT: ") + QString::fromLatin1(call) + QStringLiteral(" did not return in ") + amount
            + QStringLiteral("s");
    }
    static TunnelError startTimedOut(bool desktop, std::chrono::milliseconds limit)
    {
        return {Kind::StartTimedOut, timeoutText(desktop ? "startDesktopVPN" : "startTunnel", limit)};
    }
    static TunnelError startFailed(QString failure) { return {Kind::StartFailed, std::move(failure)}; }
    static TunnelError stopFailed(QString failure) { return {Kind::StopFailed, std::move(failure)}; }

    // The form the log and the client's error report carry.
    QString text() const
    {
        switch (kind) {
        case Kind::NoServer:
            return QStringLiteral("No server selected");
        case Kind::StartFailed:
            return QStringLiteral("EXCEPTION: ") + detail;
        case Kind::EngineText:
        case Kind::StopFailed:
        case Kind::StartTimedOut:
            break;
        }
        return detail;
    }

    bool operator==(const TunnelError&) const = default;
};

} // namespace tarvex
