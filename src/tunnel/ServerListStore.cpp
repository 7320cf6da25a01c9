#include "tunnel/ServerListStore.h"

#include "platform/SecretStore.h"

#include <QPromise>

#include <memory>
#include "tunnel/Log.h"

namespace tarvex {

ServerListStore::ServerListStore(SecretStore& store) : value_(store, QString::fromLatin1(kKey)) {}

ServerListStore::~ServerListStore() = default;

QString ServerListStore::serialise(const std::vector<TunnelConfig>& configs)
{
    // The same text as the list written as one JSON value, made one
    // configuration at a time: the JSON values of thousands of servers at
    // once would take several times the text's size.
    std::string text = "[";
    for (std::size_t i = 0; i < configs.size(); ++i) {
        if (i > 0)
            text += ',';
        text += json::write(configs[i].toMap());
    }
    text += ']';
    return QString::fromStdString(text);
}

ServerListStore::Loaded ServerListStore::parse(const QString& text)
{
    // Each element is turned into a configuration as soon as it is read and
    // then dropped, so that the JSON of thousands of servers never exists at
    // once beside the configurations made from it.
    Loaded out;
    std::vector<TunnelConfig> configs;
    bool isList = false;
    int position = 0;
    const auto element = [&](int depth, Json::parse_event_t event, Json& parsed) {
        if (depth == 0 && event == Json::parse_event_t::array_start)
            isList = true;
        const bool ended = event == Json::parse_event_t::object_end || event == Json::parse_event_t::array_end
            || event == Json::parse_event_t::value;
        if (depth != 1 || !ended || !isList)
            return true;
        try {
            configs.push_back(TunnelConfig::fromMap(parsed));
        } catch (const JsonError& e) {
            out.skipped.emplace_back(position, json::q(e.key()));
        }
        ++position;
        return false;
    };
    const QByteArray utf8 = text.toUtf8();
    Json rest;
    try {
        rest = json::parse(std::string_view(utf8.constData(), size_t(utf8.size())), element);
    } catch (const JsonError&) {
        out.skipped.clear();
        out.unreadable = QStringLiteral("not JSON");
        return out;
    }
    if (!isList || !rest.is_array()) {
        out.skipped.clear();
        out.unreadable = QStringLiteral("not a list");
        return out;
    }
    out.configs = std::move(configs);
    return out;
}

std::optional<TunnelConfig> ServerListStore::peek(const QString& text, int position)
{
    // Steps over the list's elements by their brackets, outside strings,
    // and parses only the one asked for: a fraction of the time that
    // parsing thousands of configurations takes.
    if (position < 0)
        return std::nullopt;
    qsizetype start = -1;
    qsizetype firstStart = -1;
    qsizetype firstEnd = -1;
    int depth = 0;
    int index = 0;
    bool inString = false;
    bool escaped = false;
    const QChar* chars = text.constData();
    const auto element = [&](qsizetype from, qsizetype to) -> std::optional<TunnelConfig> {
        try {
            return TunnelConfig::fromMap(json::parse(QStringView(chars + from, to - from).toString()));
        } catch (const std::exception&) {
            // Not a configuration: the full read says what is wrong with it.
            return std::nullopt;
        }
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = chars[i].unicode();
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == u'\\')
                escaped = true;
            else if (c == u'"')
                inString = false;
            continue;
        }
        if (c == u' ' || c == u'\n' || c == u'\r' || c == u'\t')
            continue;
        if (depth == 0 && c != u'[')
            return std::nullopt; // not a list
        if (depth == 1 && start < 0 && c != u',' && c != u']')
            start = i;
        if (c == u'"') {
            inString = true;
        } else if (c == u'[' || c == u'{') {
            ++depth;
        } else if ((c == u',' && depth == 1) || ((c == u']' || c == u'}') && --depth == 0)) {
            if (start >= 0) {
                if (index == position)
                    return element(start, i);
                if (index == 0) {
                    firstStart = start;
                    firstEnd = i;
                }
                ++index;
                start = -1;
            }
            if (depth == 0)
                break;
        }
    }
    if (firstStart >= 0)
        return element(firstStart, firstEnd);
    return std::nullopt;
}

namespace {

// Writes the copy of the active configuration, or removes it when there is
// none; true once done. Without a store there is nothing to keep.
bool keepActiveCopy(SecretStore* store, const std::optional<QString>& entry)
{
    if (!store)
        return true;
    const QString key = QString::fromLatin1(ServerListStore::kActiveKey);
    const bool ok = entry ? store->write(key, *entry) : store->remove(key);
    if (!ok)
        qCInfo(lcTunnel).noquote() << "[tunnel_provider] could not store the active server's copy";
    return ok;
}

} // namespace

QString ServerListStore::activeEntry(const TunnelConfig& config, int position)
{
    Json entry = Json::object();
    entry["position"] = position;
    entry["config"] = config.toMap();
    return json::writeQ(entry);
}

std::optional<TunnelConfig> ServerListStore::readActiveEntry(const QString& text, int position)
{
    try {
        const Json entry = json::parseObject(text);
        if (json::getInt(entry, "position") != position)
            return std::nullopt;
        return TunnelConfig::fromMap(json::getObject(entry, "config"));
    } catch (const std::exception&) {
        // Damaged or from another list: the list's own entry is read instead.
        return std::nullopt;
    }
}

ServerListStore::Loading ServerListStore::load(std::optional<QString> olderCopy, int aheadPosition)
{
    auto ahead = std::make_shared<QPromise<std::optional<TunnelConfig>>>();
    ahead->start();
    Loading out;
    out.ahead = ahead->future();
    out.all = value_.run([olderCopy = std::move(olderCopy), ahead, aheadPosition](SecretStore& store,
                                                                                 const QString& key) {
        const StoredText stored = readTakingOver(store, key, olderCopy);
        if (olderCopy && !stored.olderCopyMoved)
            qCInfo(lcTunnel).noquote() << "[tunnel_provider] could not move the saved servers to the secret store";
        ahead->addResult(stored.text ? peek(*stored.text, aheadPosition) : std::nullopt);
        ahead->finish();
        Loaded out;
        if (stored.text)
            out = parse(*stored.text);
        out.olderCopyMoved = stored.olderCopyMoved;
        return out;
    });
    return out;
}

QFuture<std::optional<TunnelConfig>> ServerListStore::readActive(int position)
{
    return value_.run([position, activeStore = activeStore_](SecretStore&, const QString&) -> std::optional<TunnelConfig> {
        if (!activeStore || position < 0)
            return std::nullopt;
        const std::optional<QString> copy = activeStore->read(QString::fromLatin1(kActiveKey));
        return copy ? readActiveEntry(*copy, position) : std::nullopt;
    });
}

QFuture<bool> ServerListStore::save(std::shared_ptr<const std::vector<TunnelConfig>> configs, int activePosition)
{
    return value_.run([configs = std::move(configs), activePosition,
                       activeStore = activeStore_](SecretStore& store, const QString& key) mutable {
        bool ok = false;
        std::optional<QString> active;
        {
            const QString text = serialise(*configs);
            if (activePosition >= 0 && activePosition < static_cast<int>(configs->size()))
                active = activeEntry((*configs)[static_cast<std::size_t>(activePosition)], activePosition);
            // Let go before the slow part, so the owner can change its list in place.
            configs.reset();
            ok = store.write(key, text);
        }
        if (!ok) {
            qCInfo(lcTunnel).noquote() << "[tunnel_provider] could not store the server list";
            // The copy stays the one of the list still stored.
            return ok;
        }
        keepActiveCopy(activeStore, active);
        return ok;
    });
}

QFuture<bool> ServerListStore::saveActive(TunnelConfig config, int position)
{
    return value_.run([config = std::move(config), position, activeStore = activeStore_](SecretStore&, const QString&) {
        return keepActiveCopy(activeStore, activeEntry(config, position));
    });
}

QFuture<bool> ServerListStore::clear()
{
    return value_.run([activeStore = activeStore_](SecretStore& store, const QString& key) {
        keepActiveCopy(activeStore, std::nullopt);
        return store.remove(key);
    });
}

QFuture<void> ServerListStore::idle() const
{
    return value_.idle();
}

} // namespace tarvex
