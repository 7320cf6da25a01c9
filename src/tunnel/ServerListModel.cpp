#include "tunnel/ServerListModel.h"

#include <QHash>

#include <algorithm>

namespace tarvex {

namespace {

// The identity of a row: its server and how many rows of the same server
// come before it in the stretch looked at (a list may hold a server twice).
template<typename ServerAt>
std::vector<QString> identities(ServerAt serverAt, std::size_t from, std::size_t to)
{
    QHash<QString, int> seen;
    std::vector<QString> out;
    out.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        const QString& server = serverAt(i);
        const int n = seen[server]++;
        out.push_back(n == 0 ? server : server + QLatin1Char('#') + QString::number(n));
    }
    return out;
}

// Rows already built, as a source for assign().
struct BuiltRows {
    const std::vector<ServerListModel::Row>& rows;
    std::size_t size() const { return rows.size(); }
    const QString& server(std::size_t at) const { return rows[at].server; }
    ServerListModel::Row row(std::size_t at) const { return rows[at]; }
    bool matches(const ServerListModel::Row& row, std::size_t at) const { return row == rows[at]; }
};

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
        return labelOf(row.server);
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

QString ServerListModel::labelOf(const QString& server)
{
    const qsizetype colon = server.indexOf(QLatin1Char(':'));
    return colon < 0 ? server : server.left(colon);
}

ServerListModel::ConfigRows::ConfigRows(const std::vector<TunnelConfig>& configs, int activeIndex,
                                        const QMap<int, int>& latencies, const QSet<QString>& managed,
                                        const QSet<QString>& favorites)
    : configs_(configs), activeIndex_(activeIndex), latencies_(latencies), managed_(managed), favorites_(favorites),
      cursor_(latencies.constBegin())
{
}

std::optional<int> ServerListModel::ConfigRows::latency(std::size_t at) const
{
    if (latencies_.isEmpty())
        return std::nullopt;
    const int position = static_cast<int>(at);
    // Rows are mostly read in order, one after the other: the cursor then
    // moves a step. A row read on its own (one server's latency changed)
    // finds its place in the map instead of walking to it from the start.
    if (position < lastAsked_ || position - lastAsked_ > kCursorWalk) {
        cursor_ = latencies_.lowerBound(position);
    } else {
        while (cursor_ != latencies_.constEnd() && cursor_.key() < position)
            ++cursor_;
    }
    lastAsked_ = position;
    if (cursor_ != latencies_.constEnd() && cursor_.key() == position)
        return cursor_.value();
    return std::nullopt;
}

ServerListModel::Row ServerListModel::ConfigRows::row(std::size_t at) const
{
    const TunnelConfig& c = configs_[at];
    Row row;
    row.server = c.server;
    row.sni = c.sni;
    row.transport = c.transport;
    row.managed = managed_.contains(c.server);
    row.favorite = !favorites_.isEmpty() && favorites_.contains(c.server);
    row.active = static_cast<int>(at) == activeIndex_;
    row.latency = latency(at);
    return row;
}

bool ServerListModel::ConfigRows::matches(const Row& row, std::size_t at) const
{
    const TunnelConfig& c = configs_[at];
    return row.active == (static_cast<int>(at) == activeIndex_) && row.latency == latency(at)
        && row.server == c.server && row.sni == c.sni && row.transport == c.transport
        && row.favorite == (!favorites_.isEmpty() && favorites_.contains(c.server))
        && row.managed == managed_.contains(c.server);
}

void ServerListModel::setRow(int row, Row value)
{
    if (row < 0 || row >= count())
        return;
    Row& mine = rows_[static_cast<std::size_t>(row)];
    Q_ASSERT(mine.server == value.server);
    if (mine == value)
        return;
    mine = std::move(value);
    Q_EMIT dataChanged(index(row), index(row));
}

void ServerListModel::assign(const ConfigRows& next)
{
    assignFrom(next);
}

void ServerListModel::assign(std::vector<Row> next)
{
    assignFrom(BuiltRows{next});
}

template<typename Source>
void ServerListModel::insertFrom(const Source& next, std::size_t from, std::size_t to)
{
    std::vector<Row> run;
    run.reserve(to - from);
    for (std::size_t i = from; i < to; ++i)
        run.push_back(next.row(i));
    beginInsertRows({}, static_cast<int>(from), static_cast<int>(to) - 1);
    rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(from), std::make_move_iterator(run.begin()),
                 std::make_move_iterator(run.end()));
    endInsertRows();
}

template<typename Source>
void ServerListModel::assignFrom(const Source& next)
{
    const int before = count();
    // The first list after the load, and the list emptied at a sign-out.
    if (rows_.empty() || next.size() == 0) {
        if (!rows_.empty()) {
            beginRemoveRows({}, 0, before - 1);
            rows_.clear();
            endRemoveRows();
        } else if (next.size() != 0) {
            insertFrom(next, 0, next.size());
        }
        if (count() != before)
            Q_EMIT countChanged();
        return;
    }
    // The rows of the same servers at both ends stay where they are: after a
    // latency, a new active server or an account sync that changed a few
    // servers, that is nearly the whole list.
    const std::size_t oldCount = rows_.size(), newCount = next.size();
    std::size_t head = 0;
    while (head < oldCount && head < newCount && rows_[head].server == next.server(head))
        ++head;
    std::size_t tail = 0;
    while (tail < oldCount - head && tail < newCount - head
           && rows_[oldCount - 1 - tail].server == next.server(newCount - 1 - tail))
        ++tail;
    if ((head + tail < oldCount || head + tail < newCount) && !placeInOrder(next, head, tail))
        placeBetween(next, head, tail);
    Q_ASSERT(rows_.size() == next.size());
    takeValues(next);
    if (count() != before)
        Q_EMIT countChanged();
}

template<typename Source>
bool ServerListModel::placeInOrder(const Source& next, std::size_t from, std::size_t keptTail)
{
    const std::size_t newEnd = next.size() - keptTail;
    const std::size_t oldEnd = rows_.size() - keptTail;
    // The place of each server in `next`, plus one; a server listed twice
    // needs the general match.
    QHash<QStringView, std::size_t> newPlace;
    newPlace.reserve(static_cast<qsizetype>(newEnd - from));
    for (std::size_t i = from; i < newEnd; ++i) {
        std::size_t& place = newPlace[QStringView(next.server(i))];
        if (place != 0)
            return false;
        place = i + 1;
    }
    // Where each old row goes (0: it goes away), rising or it is not this case.
    std::vector<std::size_t> goesTo(oldEnd - from);
    std::vector<bool> isOld(newEnd - from, false);
    std::size_t last = 0;
    for (std::size_t i = from; i < oldEnd; ++i) {
        const std::size_t place = newPlace.value(QStringView(rows_[i].server), 0);
        if (place != 0) {
            if (place <= last)
                return false;
            last = place;
            isOld[place - 1 - from] = true;
        }
        goesTo[i - from] = place;
    }

    // Runs of rows that go, from the end so positions hold.
    for (std::size_t i = oldEnd; i-- > from;) {
        if (goesTo[i - from] != 0)
            continue;
        std::size_t first = i;
        while (first > from && goesTo[first - 1 - from] == 0)
            --first;
        beginRemoveRows({}, static_cast<int>(first), static_cast<int>(i));
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first), rows_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        endRemoveRows();
        i = first;
    }
    // The rows left are in the order of `next`: runs of new rows go in between.
    for (std::size_t pos = from; pos < newEnd;) {
        if (isOld[pos - from]) {
            ++pos;
            continue;
        }
        std::size_t end = pos + 1;
        while (end < newEnd && !isOld[end - from])
            ++end;
        insertFrom(next, pos, end);
        pos = end;
    }
    return true;
}

template<typename Source>
void ServerListModel::placeBetween(const Source& next, std::size_t from, std::size_t keptTail)
{
    const std::size_t newEnd = next.size() - keptTail;
    const std::vector<QString> wanted =
        identities([&next](std::size_t i) -> const QString& { return next.server(i); }, from, newEnd);
    const QSet<QString> wantedSet(wanted.begin(), wanted.end());
    std::vector<QString> have =
        identities([this](std::size_t i) -> const QString& { return rows_[i].server; }, from, rows_.size() - keptTail);
    const auto at = [from](std::size_t i) { return static_cast<int>(from + i); };

    // 1. Rows whose server is gone, from the end so positions hold; a run of
    //    them goes in one removal.
    for (std::size_t i = have.size(); i-- > 0;) {
        if (wantedSet.contains(have[i]))
            continue;
        std::size_t first = i;
        while (first > 0 && !wantedSet.contains(have[first - 1]))
            --first;
        beginRemoveRows({}, at(first), at(i));
        rows_.erase(rows_.begin() + at(first), rows_.begin() + at(i) + 1);
        have.erase(have.begin() + static_cast<std::ptrdiff_t>(first), have.begin() + static_cast<std::ptrdiff_t>(i) + 1);
        endRemoveRows();
        i = first;
    }
    QSet<QString> haveSet(have.begin(), have.end());

    // 2. Position by position: keep, move up from further down, or insert;
    //    new rows that come together go in one insertion.
    for (std::size_t pos = 0; pos < wanted.size();) {
        if (pos < have.size() && have[pos] == wanted[pos]) {
            ++pos;
            continue;
        }
        if (haveSet.contains(wanted[pos])) {
            const auto found = std::find(have.begin() + static_cast<std::ptrdiff_t>(pos), have.end(), wanted[pos]);
            Q_ASSERT(found != have.end());
            const int fromRow = at(static_cast<std::size_t>(found - have.begin()));
            beginMoveRows({}, fromRow, fromRow, {}, at(pos));
            Row moved = std::move(rows_[static_cast<std::size_t>(fromRow)]);
            rows_.erase(rows_.begin() + fromRow);
            rows_.insert(rows_.begin() + at(pos), std::move(moved));
            have.erase(found);
            have.insert(have.begin() + static_cast<std::ptrdiff_t>(pos), wanted[pos]);
            endMoveRows();
            ++pos;
            continue;
        }
        std::size_t end = pos + 1;
        while (end < wanted.size() && !haveSet.contains(wanted[end]))
            ++end;
        insertFrom(next, from + pos, from + end);
        have.insert(have.begin() + static_cast<std::ptrdiff_t>(pos), wanted.begin() + static_cast<std::ptrdiff_t>(pos),
                    wanted.begin() + static_cast<std::ptrdiff_t>(end));
        pos = end;
    }
    // Every remaining row was placed above: none is left over.
    Q_ASSERT(have.size() == wanted.size());
}

template<typename Source>
void ServerListModel::takeValues(const Source& next)
{
    for (std::size_t i = 0; i < next.size();) {
        if (next.matches(rows_[i], i)) {
            ++i;
            continue;
        }
        const std::size_t first = i;
        while (i < next.size() && !next.matches(rows_[i], i)) {
            rows_[i] = next.row(i);
            ++i;
        }
        Q_EMIT dataChanged(index(static_cast<int>(first)), index(static_cast<int>(i) - 1));
    }
}

} // namespace tarvex

#include "moc_ServerListModel.cpp"
