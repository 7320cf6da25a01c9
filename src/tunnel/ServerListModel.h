#pragma once
// The server list as the screens show it: one row per configured server,
// without credentials. The tunnel controller brings it in step after each
// change of the list, so rows are updated, moved, inserted and removed in
// place and a view keeps its delegates and its scroll position.

#include "engine/TunnelConfig.h"

#include <QAbstractListModel>
#include <QMap>
#include <QSet>
#include <QVariant>

#include <optional>
#include <vector>

namespace tarvex {

class ServerListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role {
        LabelRole = Qt::UserRole + 1, // "label": the host, the server text up to its colon
        ServerRole,                   // "server": host and port, the server's key
        SniRole,                      // "sni"
        TransportRole,                // "transport"
        ManagedRole,                  // "managed": sent by the account, not added by the user
        FavoriteRole,                 // "favorite"
        ActiveRole,                   // "active": the server a connect uses
        LatencyRole,                  // "latency": milliseconds, -1 for a failed probe, undefined before one
        HasLatencyRole,               // "hasLatency"
    };
    Q_ENUM(Role)

    // What a row shows.
    struct Row {
        QString server;
        QString label;
        QString sni;
        QString transport;
        bool managed = false;
        bool favorite = false;
        bool active = false;
        std::optional<int> latency;
        bool operator==(const Row&) const = default;
    };

    explicit ServerListModel(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ServerListModel)

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return static_cast<int>(rows_.size()); }
    const std::vector<Row>& rows() const { return rows_; }

    // Makes the rows equal to `next` with the fewest changes: rows of the
    // same server (and the same repeat of it) keep their place in the
    // views, only what differs is reported.
    void assign(std::vector<Row> next);

    static std::vector<Row> rowsOf(const std::vector<TunnelConfig>& configs, int activeIndex,
                                   const QMap<int, int>& latencies, const QSet<QString>& managed,
                                   const QSet<QString>& favorites);

Q_SIGNALS:
    void countChanged();

private:
    std::vector<Row> rows_;
};

} // namespace tarvex
