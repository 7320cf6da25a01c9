// The parts of the stand-in's state that the catalogue, the account
// configuration and the announcements are built from.

#include "BackendState.h"

#include <QCryptographicHash>
#include <QDateTime>

#include <algorithm>
#include <map>
#include <vector>

namespace tarvex::standin {

namespace {

// Zero is tested first so that an empty group, 0 of 0, reads "none" rather than "all". One of
// three gives "mixed".
QString trafficLogStatus(int withLog, int total)
{
    if (withLog == 0)
        return QStringLiteral("none");
    return withLog == total ? QStringLiteral("all") : QStringLiteral("mixed");
}

} // namespace

// Works on its own copy and walks down through objects and arrays, so the stored JSON keeps its
// placeholder and a later change of webOrigin still takes effect. Object keys are left alone.
Json BackendState::withOrigin(Json value) const
{
    if (value.is_object() || value.is_array()) {
        for (auto& element : value)
            element = withOrigin(element);
    } else if (value.is_string()) {
        QString text = QString::fromStdString(value.get<std::string>());
        if (text.contains(QLatin1String("{origin}")))
            value = text.replace(QLatin1String("{origin}"), webOrigin).toStdString();
    }
    return value;
}

// Runs in two passes: the first groups the servers by country and city, the second builds the JSON
// and adds city figures up into country figures.
Json BackendState::locationsJson() const
{
    // Countries and cities in the order of their first server.
    std::vector<std::string> countryOrder;
    // A map sorts by key, which would lose the seed's order, so the order is kept in vectors and
    // the maps serve only for lookup.
    std::map<std::string, std::vector<std::string>> cityOrder;
    // Holds pointers into servers, which stay good because this const method does not change that
    // list.
    std::map<std::pair<std::string, std::string>, std::vector<const Json*>> byCity;
    for (const Json& server : servers) {
        const std::string country = server.value("country", std::string());
        const std::string city = server.value("city", std::string());
        if (std::find(countryOrder.begin(), countryOrder.end(), country) == countryOrder.end())
            countryOrder.push_back(country);
        auto& cities = cityOrder[country];
        if (std::find(cities.begin(), cities.end(), city) == cities.end())
            cities.push_back(city);
        byCity[{country, city}].push_back(&server);
    }
    Json countries = Json::array();
    for (const std::string& country : countryOrder) {
        Json cities = Json::array();
        int countryNodes = 0, countryLogged = 0, countryBest = 0, countryRetention = 0;
        std::string region;
        for (const std::string& city : cityOrder[country]) {
            Json list = Json::array();
            int logged = 0, best = 0, retention = 0;
            for (const Json* s : byCity[{country, city}]) {
                const bool log = s->value("traffic_log_enabled", false);
                const int days = s->value("traffic_log_retention_days", 0);
                const int score = s->value("score", 0);
                // The value so far is the default, so a server without a region does not wipe one
                // found earlier. If servers of a country disagree, the last one that names a
                // region wins.
                region = s->value("region", region);
                logged += log ? 1 : 0;
                best = std::max(best, score);
                retention = std::max(retention, days);
                list.push_back(Json{{"id", s->value("id", std::string())},
                                    {"host", s->value("host", std::string())},
                                    {"hostname", s->value("hostname", std::string())},
                                    {"score", score},
                                    {"jurisdiction", s->value("jurisdiction", std::string())},
                                    {"traffic_log_enabled", log},
                                    {"traffic_log_retention_days", days}});
            }
            const int n = int(list.size());
            countryNodes += n;
            countryLogged += logged;
            // Best score and longest retention are maxima, not sums: cities with 80 and 95 give
            // the country 95. The node and log counts above are added up.
            countryBest = std::max(countryBest, best);
            countryRetention = std::max(countryRetention, retention);
            cities.push_back(Json{{"name", city},
                                  {"node_count", n},
                                  {"best_score", best},
                                  {"servers", list},
                                  {"traffic_log_status", trafficLogStatus(logged, n).toStdString()},
                                  {"traffic_log_max_retention_days", retention}});
        }
        // The status is worked out again from the country's totals, so one city with "all" and
        // another with "none" make the country "mixed".
        countries.push_back(Json{{"code", country},
                                 {"region", region},
                                 {"node_count", countryNodes},
                                 {"best_score", countryBest},
                                 {"cities", cities},
                                 {"traffic_log_status", trafficLogStatus(countryLogged, countryNodes).toStdString()},
                                 {"traffic_log_max_retention_days", countryRetention}});
    }
    return Json{{"countries", countries}};
}

// Turns the request's query into exit nodes and, if asked for, entry nodes, gathers the strategies
// of both, and lays the account's own patch over the result.
Json BackendState::configFor(const Account& account, const RecordedRequest& request) const
{
    // An empty filter lets everything through, so three empty ones return all servers. Given
    // filters must all match, the id exactly and the country and city in any case.
    auto pick = [&](const QString& country, const QString& city, const QString& server) {
        Json chosen = Json::array();
        for (const Json& s : servers) {
            if (!server.isEmpty() && QString::fromStdString(s.value("id", std::string())) != server)
                continue;
            if (!country.isEmpty() && QString::fromStdString(s.value("country", std::string())).compare(country, Qt::CaseInsensitive) != 0)
                continue;
            if (!city.isEmpty() && QString::fromStdString(s.value("city", std::string())).compare(city, Qt::CaseInsensitive) != 0)
                continue;
            chosen.push_back(s);
        }
        return chosen;
    };
    auto q = [&](const char* key) { return request.queryValue(QString::fromLatin1(key)).value_or(QString()); };
    Json exits = pick(q("country"), q("city"), q("server_id"));
    // A choice that matches nothing falls back to the automatic one.
    if (exits.empty())
        exits = servers;

    Json nodes = Json::array();
    Json strategies = Json::array();
    // Appends the node to the list it is given, but its strategies go to the one list shared by
    // exits and entries, where node_id tells whose they are.
    auto addNode = [&](const Json& s, Json& into) {
        Json node{{"id", s.value("id", std::string())}, {"host", s.value("host", std::string())}};
        // Optional fields are copied only when the server has them, so the client sees them
        // missing rather than null.
        if (s.contains("address"))
            node["address"] = s["address"];
        if (s.contains("listen_addr"))
            node["listen_addr"] = s["listen_addr"];
        if (s.contains("hostname"))
            node["hostname"] = s["hostname"];
        node["country"] = s.value("country", std::string());
        node["city"] = s.value("city", std::string());
        into.push_back(node);
        if (s.contains("strategies") && s["strategies"].is_array()) {
            // Each strategy is taken by value, so adding node_id does not touch the stored server.
            for (Json st : s["strategies"]) {
                st["node_id"] = node["id"];
                strategies.push_back(st);
            }
        } else {
            // This default is for a server without a strategies array. A server with an empty
            // array lands in the branch above and gets no strategy at all.
            strategies.push_back(Json{{"node_id", node["id"]}, {"transport", "tls"}, {"fingerprint", "chrome"}, {"priority", 1}});
        }
    };
    for (const Json& s : exits)
        addNode(s, nodes);

    // Both times derive from the stored issue time, not from the current clock, so repeated
    // requests with nothing changed build the same config and therefore the same ETag.
    Json config{{"version", account.configVersion},
                {"issued_at", iso(account.configIssuedMs).toStdString()},
                {"expires_at", iso(account.configIssuedMs + kDayMs).toStdString()},
                {"tunnel", account.tunnel},
                {"nodes", nodes},
                {"strategies", Json::array()},
                {"policy_disabled", account.policy.value("disabled", false)},
                {"policy_overlay", account.policy.value("overlay", Json::array())}};
    // entry_nodes appears only when the request names an entry. Unlike the exits, an entry choice
    // that matches nothing stays an empty list and does not fall back to all servers.
    if (!q("entry_country").isEmpty() || !q("entry_city").isEmpty() || !q("entry_server_id").isEmpty()) {
        Json entries = Json::array();
        for (const Json& s : pick(q("entry_country"), q("entry_city"), q("entry_server_id")))
            addNode(s, entries);
        config["entry_nodes"] = entries;
    }
    // Filled in only now, because addNode may have added strategies for the entry nodes after the
    // config was first put together.
    config["strategies"] = strategies;
    // Applied last so that the patch can override any field above. Under merge-patch rules a null
    // removes a key, objects are merged, and an array replaces the old one whole.
    config.merge_patch(account.configPatch);
    return config;
}

// The hash covers the whole dumped config, so a change in any field changes the tag. The first 20
// of the 40 hex digits are used, and the quotes belong to the value, as HTTP writes entity tags.
QByteArray BackendState::etagOf(const Json& config)
{
    const QByteArray text = QByteArray::fromStdString(config.dump());
    return '"' + QCryptographicHash::hash(text, QCryptographicHash::Sha1).toHex().left(20) + '"';
}

void BackendState::bumpConfig(Account& account)
{
    ++account.configVersion;
    // iso() prints whole seconds, so the time moves on by at least one second to make two quick
    // bumps differ. Issued at 10000 with the clock at 10200, the new time is 11000.
    account.configIssuedMs = std::max(nowMs(), account.configIssuedMs + 1000);
    // Called after both fields are updated, so a listener that builds the config at once sees the
    // new version. The hook may be unset.
    if (onConfigChanged)
        onConfigChanged(account.id);
}

Json BackendState::announcementsFor(const Account& account, const QString& lang) const
{
    const std::string want = lang.isEmpty() ? std::string("en") : lang.toLower().toStdString();
    // One item per id: the wanted language, else English, else the first one.
    std::vector<std::string> order;
    std::map<std::string, const Json*> chosen;
    // A lower rank is better. With "de" wanted, "de" ranks 0, "en" 1 and "fr" or a missing locale
    // 2.
    auto rank = [&](const Json& a) {
        const std::string locale = a.value("locale", std::string());
        return locale == want ? 0 : locale == "en" ? 1 : 2;
    };
    for (const Json& a : announcements) {
        const std::string id = a.value("id", std::string());
        // Dismissal goes by id, so it hides the announcement in all its languages.
        if (account.dismissedAnnouncements.contains(QString::fromStdString(id)))
            continue;
        auto it = chosen.find(id);
        if (it == chosen.end()) {
            order.push_back(id);
            chosen[id] = &a;
        } else if (rank(a) < rank(*it->second)) {
            // Only a strictly better rank replaces the choice, so among equals the first stays.
            // The place in the output is still that of the id's first appearance.
            it->second = &a;
        }
    }
    Json out = Json::array();
    for (const std::string& id : order)
        out.push_back(*chosen[id]);
    return withOrigin(out);
}

} // namespace tarvex::standin
