#pragma once
// The server list as the screens show it: one row per configured server,
// without credentials. The tunnel controller brings it in step after each
// change of the list, so rows are updated, moved, inserted and removed in
// place and a view keeps its delegates and its scroll position. A change of
// one row (a latency, the active server) touches that row only.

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

    // What a row shows (the label is the server text up to its colon).
    struct Row {
        QString server;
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
    // views, only what differs is reported. The rows that keep their place
    // at both ends cost a comparison each; only the stretch between them is
    // matched row by row.
    void assign(std::vector<Row> next);
    // Replaces one row of the same server; reported when it differs.
    void setRow(int row, Row value);

    static QString labelOf(const QString& server);
    static Row rowOf(const std::vector<TunnelConfig>& configs, int at, int activeIndex,
                     const QMap<int, int>& latencies, const QSet<QString>& managed, const QSet<QString>& favorites);
    static std::vector<Row> rowsOf(const std::vector<TunnelConfig>& configs, int activeIndex,
                                   const QMap<int, int>& latencies, const QSet<QString>& managed,
                                   const QSet<QString>& favorites);

Q_SIGNALS:
    void countChanged();

private:
    // The structural part of assign() when every server is listed once and
    // the servers on both sides keep their order: removals and insertions
    // only, one lookup per row. False, having changed nothing, otherwise.
    bool placeInOrder(const std::vector<Row>& next, std::size_t from, std::size_t keptTail);
    // The structural part of assign() between rows_[from, rows_.size() - keptTail)
    // and next[from, next.size() - keptTail).
    void placeBetween(const std::vector<Row>& next, std::size_t from, std::size_t keptTail);
    // Takes next's values where they differ, reporting each run of changed rows once.
    void takeValues(std::vector<Row>& next);

    std::vector<Row> rows_;
};

} // namespace tarvex
