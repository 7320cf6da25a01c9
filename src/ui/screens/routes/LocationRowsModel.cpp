/*
 * Builds the flat list of country and server rows and answers what each row shows. setCountries
 * rebuilds the list from a catalogue, while toggle adds or removes one country's server rows in
 * place. Both take server rows from serverRows, so a list opened either way has the same order.
 * The selection and the pings are kept beside the rows and read by valueOf on request, which is
 * why setSelection and setPing only announce changed roles and leave the rows alone.
 */
#include "ui/screens/routes/LocationRowsModel.h"

#include "l10n/AppLocalizations.h"
#include "ui/screens/routes/CountryNames.h"
#include "ui/screens/routes/RoutesFormat.h"
#include "ui/Messages.h"

#include <QFile>

namespace tarvex {

namespace {
// The names QML reads, by role.
const QList<std::pair<int, const char*>>& locationRoleNames()
{
    static const QList<std::pair<int, const char*>> names{
        {LocationRowsModel::IsServerRole, "isServer"},     {LocationRowsModel::CodeRole, "code"},
        {LocationRowsModel::TitleRole, "title"},           {LocationRowsModel::SubtitleRole, "subtitle"},
        {LocationRowsModel::CodeLabelRole, "codeLabel"},   {LocationRowsModel::NodeTextRole, "nodeText"},
        {LocationRowsModel::ScoreToneRole, "scoreTone"},   {LocationRowsModel::HasPingRole, "hasPing"},
        {LocationRowsModel::PingTextRole, "pingText"},     {LocationRowsModel::PingToneRole, "pingTone"},
        {LocationRowsModel::CheckedRole, "picked"},        {LocationRowsModel::HighlightedRole, "highlighted"},
        {LocationRowsModel::ExpandableRole, "expandable"}, {LocationRowsModel::ExpandedRole, "expanded"},
        {LocationRowsModel::FlagRole, "flag"},
    };
    return names;
}
} // namespace

// What a row shows depends on the selection and the pings beside it, so
// every role asks valueOf.
LocationRowsModel::LocationRowsModel(QObject* parent) : RowListModel({}, parent)
{
    Roles roles;
    // Each role's reader gets its own copy of the role number and the model's pointer; the readers
    // are stored in the model itself.
    for (const auto& [id, name] : locationRoleNames())
        roles.append({id, name, [this, id = id](const Row& row) { return valueOf(row, id); }});
    setRoles(std::move(roles));
}

bool LocationRowsModel::expandable(const LocationCountry& country) const { return routes::serverCount(country) > 1; }

// Roles that both kinds of row share are answered first, then the server row and the country row
// each have their own switch. A role that does not fit the kind of row, such as the subtitle of a
// country, gives an empty string or false, so QML can bind every role on every row.
QVariant LocationRowsModel::valueOf(const Row& row, int role) const
{
    const routes::SelectionMarks marks = routes::marksFor(selection_, row.code);
    const bool isServer = row.city >= 0;
    if (role == IsServerRole)
        return isServer;
    if (role == CodeRole)
        return row.code;
    if (role == FlagRole)
        return isServer ? QString() : flagSource(row.code);
    if (isServer) {
        const LocationServer& server = row.shownServer;
        const auto ping = pings_.constFind(server.id);
        switch (role) {
        case TitleRole:
            return routes::serverTitle(server);
        case SubtitleRole:
            return routes::serverSubtitle(row.cityName, server, row.code, currentMessages());
        case ScoreToneRole:
            return int(routes::scoreTone(server.score));
        case HasPingRole:
            // A probe that failed is stored as -1 and still counts as a ping here; only a server
            // that was never probed has none.
            return ping != pings_.constEnd();
        case PingTextRole:
            return ping != pings_.constEnd() ? routes::pingText(*ping, currentMessages()) : QString();
        case PingToneRole:
            // A server without a ping gets the same tone as one whose probe failed, as both pass
            // -1.
            return int(routes::pingTone(ping != pings_.constEnd() ? *ping : -1));
        case CheckedRole:
            // Without the empty check, a server with an empty id would look picked whenever no
            // server is chosen.
            return !marks.serverId.isEmpty() && marks.serverId == server.id;
        case HighlightedRole:
        case ExpandableRole:
        case ExpandedRole:
            return false;
        default:
            return QString();
        }
    }
    const LocationCountry& country = row.shownCountry;
    const std::optional<int> best = routes::bestPing(country, pings_);
    switch (role) {
    case TitleRole:
        return countryDisplayName(country.code, currentMessages());
    case CodeLabelRole:
        return country.code.toUpper();
    case NodeTextRole:
        return currentMessages().rtNodeCount(int(country.nodeCount));
    case ScoreToneRole:
        return int(routes::scoreTone(country.bestScore));
    case HasPingRole:
        return best.has_value();
    case PingTextRole:
        return best ? routes::pingText(*best, currentMessages()) : QString();
    case PingToneRole:
        return int(routes::pingTone(best.value_or(-1)));
    case CheckedRole:
        return marks.wholeCountry;
    // A country is highlighted also when just one of its servers is chosen, so the choice can be
    // seen while its list is closed.
    case HighlightedRole:
        return marks.wholeCountry || !marks.serverId.isEmpty();
    case ExpandableRole:
        return expandable(country);
    case ExpandedRole:
        return row.expanded;
    default:
        return QString();
    }
}

// The first pass indexes the servers and settles which countries stay open; the second builds the
// rows. They cannot be merged as they stand, because countryRow reads expanded_, which is replaced
// between them. Pings are kept, so a server that is still listed shows its last latency.
void LocationRowsModel::setCountries(QList<LocationCountry> countries)
{
    countries_ = std::move(countries);
    // The values are positions in the previous list of countries and would point at the wrong ones
    // now.
    countryOfServer_.clear();
    QSet<QString> stillOpen;
    QList<Row> next;
    next.reserve(countries_.size());
    for (int i = 0; i < int(countries_.size()); ++i) {
        const LocationCountry& country = countries_[i];
        for (const LocationCity& city : country.cities) {
            for (const LocationServer& server : city.servers)
                countryOfServer_.insert(server.id, i);
        }
        // A country that left the catalogue, or has a single server left, drops out of the open
        // set and will not reopen by itself if it grows again.
        if (expanded_.contains(country.code) && expandable(country))
            stillOpen.insert(country.code);
    }
    expanded_ = std::move(stillOpen);
    for (int i = 0; i < int(countries_.size()); ++i) {
        next.push_back(countryRow(i));
        if (next.last().expanded)
            next.append(serverRows(i));
    }
    setRows(next);
}

void LocationRowsModel::setSelection(const LocationSelection& selection)
{
    selection_ = selection;
    // These two are the only roles that valueOf derives from the selection.
    allRowsChanged({CheckedRole, HighlightedRole});
}

// The latency is stored even for a server outside the current catalogue; it shows if a later
// catalogue lists that server.
void LocationRowsModel::setPing(const QString& serverId, int latencyMs)
{
    pings_.insert(serverId, latencyMs);
    // The server's row, when its country is open, and its country's best ping.
    const auto owner = countryOfServer_.constFind(serverId);
    if (owner == countryOfServer_.constEnd())
        return;
    for (int i = 0; i < int(rows().size()); ++i) {
        const Row& row = rows()[i];
        if (row.country != *owner)
            continue;
        // With the country closed only its own row matches; with it open, the server's row is
        // announced as well.
        if (row.city < 0 || row.shownServer.id == serverId)
            Q_EMIT dataChanged(index(i), index(i), {HasPingRole, PingTextRole, PingToneRole});
    }
}

// Leaves city at -1, the mark of a country row, and copies the country so that comparing two rows
// also compares what they show.
LocationRowsModel::Row LocationRowsModel::countryRow(int country) const
{
    Row row;
    row.country = country;
    row.code = countries_[country].code;
    row.shownCountry = countries_[country];
    row.expanded = expanded_.contains(row.code);
    return row;
}

// Goes city by city, keeping the catalogue's order. The city and server positions stored here are
// what a later choice uses to find the server again.
QList<LocationRowsModel::Row> LocationRowsModel::serverRows(int country) const
{
    QList<Row> out;
    const LocationCountry& c = countries_[country];
    for (int ci = 0; ci < int(c.cities.size()); ++ci) {
        for (int si = 0; si < int(c.cities[ci].servers.size()); ++si) {
            Row row;
            row.country = country;
            row.city = ci;
            row.server = si;
            row.code = c.code;
            row.cityName = c.cities[ci].name;
            row.shownServer = c.cities[ci].servers[si];
            out.push_back(std::move(row));
        }
    }
    return out;
}

void LocationRowsModel::toggle(int rowIndex)
{
    const Row* row = rowAt(rowIndex);
    if (!row || row->city >= 0)
        return;
    // Refers to countries_, not to the row, so it stays valid below when inserting or removing
    // rows makes the row pointer stale.
    const LocationCountry& country = countries_[row->country];
    if (!expandable(country))
        return;
    const QList<Row> servers = serverRows(row->country);
    // Qt's row ranges include both ends. For a country at row 2 with 3 servers, rows 3 to 5 are
    // announced and 3 rows are removed from position 3.
    const int first = rowIndex + 1;
    if (expanded_.contains(country.code)) {
        expanded_.remove(country.code);
        beginRemoveRows({}, first, rowIndex + int(servers.size()));
        mutableRows().remove(first, servers.size());
        endRemoveRows();
    } else {
        expanded_.insert(country.code);
        beginInsertRows({}, first, rowIndex + int(servers.size()));
        for (qsizetype i = 0; i < servers.size(); ++i)
            mutableRows().insert(first + i, servers[i]);
        endInsertRows();
    }
    // The row carries its own copy of the open state, which valueOf reads, so it has to follow
    // expanded_.
    mutableRows()[rowIndex].expanded = expanded_.contains(country.code);
    Q_EMIT dataChanged(index(rowIndex), index(rowIndex), {ExpandedRole});
}

QString LocationRowsModel::flagSource(const QString& code)
{
    // Shared by all models and kept for the life of the program. Codes without a flag are
    // remembered too, as an empty string, so the resource lookup runs once per code.
    static QHash<QString, QString> known;
    const QString lower = code.toLower();
    auto it = known.constFind(lower);
    if (it == known.constEnd()) {
        // Only two letters may become part of a path; anything else gets no flag.
        const bool plain = lower.size() == 2 && lower[0].isLetter() && lower[1].isLetter();
        const QString path = QStringLiteral(":/tarvex/flags/") + lower + QStringLiteral(".svg");
        // QFile wants ":/tarvex/flags/de.svg", while QML wants the same path as
        // "qrc:/tarvex/flags/de.svg".
        it = known.insert(lower, plain && QFile::exists(path) ? QStringLiteral("qrc") + path : QString());
    }
    return *it;
}

// Texts are read from the current messages on each request, so announcing the rows is enough.
void LocationRowsModel::retranslate() { allRowsChanged(); }

} // namespace tarvex

#include "moc_LocationRowsModel.cpp"
