#include "tunnel/ServerListModel.h"

#include <QHash>

#include <algorithm>

namespace tarvex {

namespace {

// The identity of a row: its server and how many rows of the same server
// come before it (a list may hold a server twice).
QString identity(const QString& server, QHash<QString, int>& seen)
{
    const int n = seen[server]++;
    return n == 0 ? server : server + QLatin1Char('#') + QString::number(n);
}

std::vector<QString> identities(const std::vector<ServerListModel::Row>& rows)
{
    QHash<QString, int> seen;
    std::vector<QString> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.push_back(identity(row.server, seen));
    return out;
}

} // namespace

ServerListModel::ServerListModel(QObject* parent) : QAbstractListModel(parent) {}

int ServerListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant ServerListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= count())
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
    case LabelRole:
        return row.label;
    case ServerRole:
        return row.server;
    case SniRole:
        return row.sni;
    case TransportRole:
        return row.transport;
    case ManagedRole:
        return row.managed;
    case FavoriteRole:
        return row.favorite;
    case ActiveRole:
        return row.active;
    case LatencyRole:
        return row.latency ? QVariant(*row.latency) : QVariant();
    case HasLatencyRole:
        return row.latency.has_value();
    default:
        return {};
    }
}

QHash<int, QByteArray> ServerListModel::roleNames() const
{
    return {
        {LabelRole, "label"},         {ServerRole, "server"},   {SniRole, "sni"},
        {TransportRole, "transport"}, {ManagedRole, "managed"}, {FavoriteRole, "favorite"},
        {ActiveRole, "active"},       {LatencyRole, "latency"}, {HasLatencyRole, "hasLatency"},
    };
}

std::vector<ServerListModel::Row> ServerListModel::rowsOf(const std::vector<TunnelConfig>& configs, int activeIndex,
                                                          const QMap<int, int>& latencies,
                                                          const QSet<QString>& managed, const QSet<QString>& favorites)
{
    std::vector<Row> rows;
    rows.reserve(configs.size());
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const TunnelConfig& c = configs[i];
        const int at = static_cast<int>(i);
        const qsizetype colon = c.server.indexOf(QLatin1Char(':'));
        Row row;
        row.server = c.server;
        row.label = colon < 0 ? c.server : c.server.left(colon);
        row.sni = c.sni;
        row.transport = c.transport;
        row.managed = managed.contains(c.server);
        row.favorite = favorites.contains(c.server);
        row.active = at == activeIndex;
        if (auto it = latencies.constFind(at); it != latencies.constEnd())
            row.latency = it.value();
        rows.push_back(std::move(row));
    }
    return rows;
}

void ServerListModel::assign(std::vector<Row> next)
{
    const int before = count();
    const std::vector<QString> wanted = identities(next);
    const QSet<QString> wantedSet(wanted.begin(), wanted.end());

    // 1. Rows whose server is gone, from the end so positions hold.
    std::vector<QString> have = identities(rows_);
    for (int i = count(); i-- > 0;) {
        if (wantedSet.contains(have[static_cast<std::size_t>(i)]))
            continue;
        int first = i;
        while (first > 0 && !wantedSet.contains(have[static_cast<std::size_t>(first - 1)]))
            --first;
        beginRemoveRows({}, first, i);
        rows_.erase(rows_.begin() + first, rows_.begin() + i + 1);
        have.erase(have.begin() + first, have.begin() + i + 1);
        endRemoveRows();
        i = first;
    }

    // 2. Position by position: keep, move up from further down, or insert.
    for (std::size_t pos = 0; pos < next.size(); ++pos) {
        const int at = static_cast<int>(pos);
        if (pos < have.size() && have[pos] == wanted[pos]) {
            if (!(rows_[pos] == next[pos])) {
                rows_[pos] = next[pos];
                Q_EMIT dataChanged(index(at), index(at));
            }
            continue;
        }
        const auto found = std::find(have.begin() + static_cast<std::ptrdiff_t>(pos), have.end(), wanted[pos]);
        if (found != have.end()) {
            const int from = static_cast<int>(found - have.begin());
            beginMoveRows({}, from, from, {}, at);
            Row moved = std::move(rows_[static_cast<std::size_t>(from)]);
            rows_.erase(rows_.begin() + from);
            have.erase(have.begin() + from);
            rows_.insert(rows_.begin() + at, std::move(moved));
            have.insert(have.begin() + at, wanted[pos]);
            endMoveRows();
            if (!(rows_[pos] == next[pos])) {
                rows_[pos] = next[pos];
                Q_EMIT dataChanged(index(at), index(at));
            }
            continue;
        }
        beginInsertRows({}, at, at);
        rows_.insert(rows_.begin() + at, next[pos]);
        have.insert(have.begin() + at, wanted[pos]);
        endInsertRows();
    }

    // 3. Nothing is left over: every remaining row was placed above.
    Q_ASSERT(rows_.size() == next.size());
    if (count() != before)
        Q_EMIT countChanged();
}

} // namespace tarvex
