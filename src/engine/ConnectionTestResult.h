#pragma once
// The outcome of one server probe.

#include <QMetaType>
#include <QString>

#include <optional>

namespace tarvex {

struct ConnectionTestResult {
    int latencyMs = -1; // -1 when the probe failed
    std::optional<QString> error;

    // Reads a test reply: `latency_ms` (an integer, -1 when absent or null)
    // and `error` (its text form, none when absent or null). The empty reply
    // is "No response"; a malformed one gives -1 and the reason.
    static ConnectionTestResult fromReply(const QString& reply);
};

} // namespace tarvex

Q_DECLARE_METATYPE(tarvex::ConnectionTestResult)
