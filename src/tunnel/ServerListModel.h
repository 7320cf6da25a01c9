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

    // The rows of a list of configurations, read where they are needed:
    // assign() builds only the rows it inserts or that differ from its own.
    // Holds references: it lives while one assign() or one row is read.
    class ConfigRows {
    public:
        ConfigRows(const std::vector<TunnelConfig>& configs, int activeIndex, const QMap<int, int>& latencies,
                   const QSet<QString>& managed, const QSet<QString>& favorites);
        std::size_t size() const { return configs_.size(); }
        const QString& server(std::size_t at) const { return configs_[at].server; }
        Row row(std::size_t at) const;
        // Whether `row` equals row(at), without building it.
        bool matches(const Row& row, std::size_t at) const;

    private:
        // Read in step with rising positions, not looked up for each.
        std::optional<int> latency(std::size_t at) const;

        const std::vector<TunnelConfig>& configs_;
        const int activeIndex_;
        const QMap<int, int>& latencies_;
        const QSet<QString>& managed_;
        const QSet<QString>& favorites_;
        mutable QMap<int, int>::const_iterator cursor_;
        mutable int lastAsked_ = -1;
        static constexpr int kCursorWalk = 8;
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
    void assign(const ConfigRows& next);
    void assign(std::vector<Row> next);
    // Replaces one row of the same server; reported when it differs.
    void setRow(int row, Row value);

    static QString labelOf(const QString& server);

Q_SIGNALS:
    void countChanged();

private:
    // assign() over either kind of rows: a source has size(), server(at),
    // row(at) and matches(row, at).
    template<typename Source>
    void assignFrom(const Source& next);
    // The structural part of assign() when every server is listed once and
    // the servers on both sides keep their order: removals and insertions
    // only, one lookup per row. False, having changed nothing, otherwise.
    template<typename Source>
    bool placeInOrder(const Source& next, std::size_t from, std::size_t keptTail);
    // The structural part of assign() between rows_[from, rows_.size() - keptTail)
    // and next[from, next.size() - keptTail).
    template<typename Source>
    void placeBetween(const Source& next, std::size_t from, std::size_t keptTail);
    // Takes next's values where they differ, reporting each run of changed rows once.
    template<typename Source>
    void takeValues(const Source& next);
    // Inserts next's rows [from, to) at `from`.
    template<typename Source>
    void insertFrom(const Source& next, std::size_t from, std::size_t to);

    std::vector<Row> rows_;
};

} // namespace tarvex
