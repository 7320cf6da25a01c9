#pragma once
// One statistics snapshot of the running tunnel, read from the engine's reply.

#include <QMetaType>
#include <QString>

#include <optional>

namespace tarvex {

struct TunnelStats {
    qint64 bytesUp = 0;
    qint64 bytesDown = 0;
    bool connected = false;
    QString connState = QStringLiteral("disconnected"); // "reconnecting" while re-establishing
    QString transport;

    QString formattedUp() const { return formatBytes(bytesUp); }
    QString formattedDown() const { return formatBytes(bytesDown); }

    // "1023 B", "1.0 KB", "1.0 MB", "1.00 GB".
    static QString formatBytes(qint64 n);
    // Reads a statistics reply. The empty text, "{}" and anything that is not
    // an object of the expected types give nothing.
    static std::optional<TunnelStats> fromReply(const QString& reply);
};

} // namespace tarvex

Q_DECLARE_METATYPE(tarvex::TunnelStats)
