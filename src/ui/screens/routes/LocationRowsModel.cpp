#include "ui/screens/routes/LocationRowsModel.h"

#include "l10n/AppLocalizations.h"
#include "ui/screens/routes/CountryNames.h"
#include "ui/screens/routes/RoutesFormat.h"
#include "ui/screens/routes/RoutesSupport.h"

#include <QFile>

namespace tarvex {

LocationRowsModel::LocationRowsModel(QObject* parent) : QAbstractListModel(parent) {}

int LocationRowsModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(rows_.size());
}

QHash<int, QByteArray> LocationRowsModel::roleNames() const
{
    return {
        {IsServerRole, "isServer"},     {CodeRole, "code"},           {TitleRole, "title"},
        {SubtitleRole, "subtitle"},     {CodeLabelRole, "codeLabel"}, {NodeTextRole, "nodeText"},
        {ScoreToneRole, "scoreTone"},   {HasPingRole, "hasPing"},     {PingTextRole, "pingText"},
        {PingToneRole, "pingTone"},     {CheckedRole, "picked"},     {HighlightedRole, "highlighted"},
        {ExpandableRole, "expandable"}, {ExpandedRole, "expanded"},   {FlagRole, "flag"},
    };
}

const LocationRowsModel::Row* LocationRowsModel::rowAt(int row) const
{
    return row >= 0 && row < int(rows_.size()) ? &rows_[std::size_t(row)] : nullptr;
}

bool LocationRowsModel::expandable(const LocationCountry& country) const { return routes::serverCount(country) > 1; }

QVariant LocationRowsModel::data(const QModelIndex& index, int role) const
{
    const Row* row = rowAt(index.row());
    if (!row || index.parent().isValid())
        return {};
    const LocationCountry& country = countries_[row->country];
    const routes::SelectionMarks marks = routes::marksFor(selection_, country.code);
    const bool isServer = row->city >= 0;
    if (role == IsServerRole)
        return isServer;
    if (role == CodeRole)
        return country.code;
    if (role == FlagRole)
        return isServer ? QString() : flagSource(country.code);
    if (isServer) {
        const LocationCity& city = country.cities[row->city];
        const LocationServer& server = city.servers[row->server];
        const auto ping = pings_.constFind(server.id);
        switch (role) {
        case TitleRole:
            return routes::serverTitle(server);
        case SubtitleRole:
            return routes::serverSubtitle(city.name, server, country.code, routes::messages().rtLaw());
        case ScoreToneRole:
            return int(routes::scoreTone(server.score));
        case HasPingRole:
            return ping != pings_.constEnd();
        case PingTextRole:
            return ping != pings_.constEnd() ? routes::pingText(*ping, routes::messages()) : QString();
        case PingToneRole:
            return int(routes::pingTone(ping != pings_.constEnd() ? *ping : -1));
        case CheckedRole:
            return !marks.serverId.isEmpty() && marks.serverId == server.id;
        case HighlightedRole:
        case ExpandableRole:
        case ExpandedRole:
            return false;
        default:
            return QString();
        }
    }
    const std::optional<int> best = routes::bestPing(country, pings_);
    switch (role) {
    case TitleRole:
        return countryDisplayName(country.code, routes::messages());
    case CodeLabelRole:
        return country.code.toUpper();
    case NodeTextRole:
        return routes::messages().rtNodeCount(int(country.nodeCount));
    case ScoreToneRole:
        return int(routes::scoreTone(country.bestScore));
    case HasPingRole:
        return best.has_value();
    case PingTextRole:
        return best ? routes::pingText(*best, routes::messages()) : QString();
    case PingToneRole:
        return int(routes::pingTone(best.value_or(-1)));
    case CheckedRole:
        return marks.wholeCountry;
    case HighlightedRole:
        return marks.wholeCountry || !marks.serverId.isEmpty();
    case ExpandableRole:
        return expandable(country);
    case ExpandedRole:
        return expandable(country) && expanded_.contains(country.code);
    default:
        return QString();
    }
}

void LocationRowsModel::setCountries(QList<LocationCountry> countries)
{
    beginResetModel();
    countries_ = std::move(countries);
    expanded_.clear();
    rows_.clear();
    countryOfServer_.clear();
    for (int i = 0; i < int(countries_.size()); ++i) {
        for (const LocationCity& city : countries_[i].cities) {
            for (const LocationServer& server : city.servers)
                countryOfServer_.insert(server.id, i);
        }
    }
    rows_.reserve(std::size_t(countries_.size()));
    for (int i = 0; i < int(countries_.size()); ++i)
        rows_.push_back(Row{i, -1, -1});
    endResetModel();
}

void LocationRowsModel::setSelection(const LocationSelection& selection)
{
    selection_ = selection;
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1), {CheckedRole, HighlightedRole});
}

void LocationRowsModel::setPing(const QString& serverId, int latencyMs)
{
    pings_.insert(serverId, latencyMs);
    // The server's row, when its country is open, and its country's best ping.
    const auto owner = countryOfServer_.constFind(serverId);
    if (owner == countryOfServer_.constEnd())
        return;
    for (int i = 0; i < int(rows_.size()); ++i) {
        const Row& row = rows_[std::size_t(i)];
        if (row.country != *owner)
            continue;
        if (row.city < 0 || countries_[row.country].cities[row.city].servers[row.server].id == serverId)
            Q_EMIT dataChanged(index(i), index(i), {HasPingRole, PingTextRole, PingToneRole});
    }
}

std::vector<LocationRowsModel::Row> LocationRowsModel::serverRows(int country) const
{
    std::vector<Row> out;
    const LocationCountry& c = countries_[country];
    for (int ci = 0; ci < int(c.cities.size()); ++ci) {
        for (int si = 0; si < int(c.cities[ci].servers.size()); ++si)
            out.push_back(Row{country, ci, si});
    }
    return out;
}

void LocationRowsModel::toggle(int rowIndex)
{
    const Row* row = rowAt(rowIndex);
    if (!row || row->city >= 0)
        return;
    const LocationCountry& country = countries_[row->country];
    if (!expandable(country))
        return;
    const std::vector<Row> servers = serverRows(row->country);
    const auto first = rows_.begin() + rowIndex + 1;
    if (expanded_.contains(country.code)) {
        expanded_.remove(country.code);
        beginRemoveRows({}, rowIndex + 1, rowIndex + int(servers.size()));
        rows_.erase(first, first + std::ptrdiff_t(servers.size()));
        endRemoveRows();
    } else {
        expanded_.insert(country.code);
        beginInsertRows({}, rowIndex + 1, rowIndex + int(servers.size()));
        rows_.insert(first, servers.begin(), servers.end());
        endInsertRows();
    }
    Q_EMIT dataChanged(index(rowIndex), index(rowIndex), {ExpandedRole});
}

QString LocationRowsModel::flagSource(const QString& code)
{
    static QHash<QString, QString> known;
    const QString lower = code.toLower();
    auto it = known.constFind(lower);
    if (it == known.constEnd()) {
        const bool plain = lower.size() == 2 && lower[0].isLetter() && lower[1].isLetter();
        const QString path = QStringLiteral(":/tarvex/flags/") + lower + QStringLiteral(".svg");
        it = known.insert(lower, plain && QFile::exists(path) ? QStringLiteral("qrc") + path : QString());
    }
    return *it;
}

void LocationRowsModel::retranslate()
{
    if (!rows_.empty())
        Q_EMIT dataChanged(index(0), index(int(rows_.size()) - 1));
}

} // namespace tarvex
