// The real behaviours of the stand-in engine's exports.

#include "Engine.h"

#include "Net.h"

#include <algorithm>
#include <cstdlib>
#include <cmath>

namespace standin {

namespace {

// The exports receive C strings that may be null; here null becomes an empty text, which the
// parsers and checks then treat like any other bad input.
std::string str(const char* p)
{
    return p ? std::string(p) : std::string();
}

std::string quoted(const std::string& s)
{
    return "\"" + s + "\"";
}

// Reads an optional member of the configuration; a wrong type is an error.
template<typename T>
bool optionalMember(const Json& cfg, const char* key, const char* typeName, std::optional<T>& out, std::string& error)
{
    // A missing member and an explicit null are the same: both succeed and leave out empty, so the
    // caller can apply its default.
    const auto it = cfg.find(key);
    if (it == cfg.end() || it->is_null())
        return true;
    // Only text and boolean have a check. With another T ok stays false and every value would be
    // refused, so a new type needs its own branch here.
    bool ok = false;
    if constexpr (std::is_same_v<T, std::string>)
        ok = it->is_string();
    else if constexpr (std::is_same_v<T, bool>)
        ok = it->is_boolean();
    if (!ok) {
        error = "invalid configuration: \"" + std::string(key) + "\" must be a " + typeName;
        return false;
    }
    out = it->get<T>();
    return true;
}

} // namespace

Engine& Engine::instance()
{
    // Never destroyed: connection threads may still run while the process exits.
    static Engine* engine = new Engine;
    return *engine;
}

Engine::Engine()
    : categories_(defaultCategories())
{
}

// Used by the constructor and by reset(), so both start from the same list. The last member is the
// user's override, empty at first; until it is set, the flag before the rule count decides whether
// a category is on.
std::vector<PolicyCategory> Engine::defaultCategories()
{
    return {
        {"ads", "Ads and trackers", "Blocks advertising and tracking domains", "block", true, 1200, std::nullopt},
        {"local", "Local services", "Sends local banking and government sites past the tunnel", "direct", false, 300,
         std::nullopt},
        {"streaming", "Streaming", "Keeps streaming services inside the tunnel", "tunnel", true, 85, std::nullopt},
    };
}

// Returns a copy made under the lock. start() hands the server a callback to this, not a fixed set
// of options, so values changed by the set command can be fetched while a tunnel is up.
SocksOptions Engine::socksOptions()
{
    std::lock_guard lock(mutex_);
    return socks_;
}

// Starts the tunnel and returns an empty text, or returns the reason as text. The configuration is
// checked completely before any setting is touched, so a refused start leaves the kill switch, the
// DNS upstream and the overrides as they were.
std::string Engine::start(const char* configJson, bool desktop)
{
    const char* mode = desktop ? "desktop VPN" : "proxy";
    Json cfg;
    try {
        cfg = Json::parse(str(configJson));
    } catch (const std::exception&) {
        log(std::string("start refused (") + mode + "): the configuration is not JSON");
        return "invalid configuration: not JSON";
    }
    std::string error;
    std::optional<std::string> server, listen, transport, dns;
    std::optional<bool> killSwitch;
    if (!cfg.is_object())
        error = "invalid configuration: expected a JSON object";
    else if (!optionalMember(cfg, "server", "text", server, error) || !optionalMember(cfg, "listen", "text", listen, error)
             || !optionalMember(cfg, "transport", "text", transport, error)
             || !optionalMember(cfg, "dns_upstream", "text", dns, error)
             || !optionalMember(cfg, "kill_switch", "boolean", killSwitch, error)) {
        // error is set
    } else if (!server || !splitHostPort(*server, false)) {
        error = "invalid configuration: \"server\" must be host:port, got " + quoted(server.value_or(""));
    }
    std::optional<HostPort> listenAt;
    if (error.empty()) {
        listenAt = splitHostPort(listen.value_or("127.0.0.1:10800"), true);
        if (!listenAt)
            error = "invalid configuration: \"listen\" must be host:port, got " + quoted(listen.value_or(""));
        // Test programs of several checkouts share this machine's loopback:
        // there the fixed port of the account's servers becomes any free
        // port, which the listen-address export reports as usual.
        else if (listenAt->port == 10800 && std::getenv("TARVEX_STANDIN_ENGINE_ANY_PORT"))
            listenAt->port = 0;
    }
    // Past this return both server and listenAt hold a value, which the code below relies on when
    // it dereferences them.
    if (!error.empty()) {
        log(std::string("start refused (") + mode + "): " + error);
        return error;
    }

    // Held to the end, so another start or stop cannot come between the check for a running tunnel
    // and the new one being stored. It is taken before mutex_, in stop() as well; keep that order.
    std::lock_guard life(lifecycle_);
    {
        std::lock_guard lock(mutex_);
        if (tunnel_) {
            log(std::string("start refused (") + mode + "): tunnel already running");
            return "tunnel already running";
        }
    }
    std::string listenError;
    // Opened without holding mutex_, because the options callback locks it, and so that state
    // queries are not blocked meanwhile.
    auto socks = SocksServer::open(
        listenAt->host, listenAt->port, [this] { return socksOptions(); }, [this](const std::string& l) { log(l); },
        listenError);
    if (!socks) {
        log(std::string("start failed (") + mode + "): " + listenError);
        return listenError;
    }
    auto tunnel = std::make_unique<Tunnel>();
    tunnel->desktop = desktop;
    // The stored configuration is what the state command shows, so the key is replaced before it
    // is kept.
    tunnel->config = redactConfig(configJson);
    tunnel->transport = transport.value_or("tls");
    tunnel->since = std::chrono::steady_clock::now();
    tunnel->socks = std::move(socks);
    // Copied now, because tunnel is moved away below and the log line still needs the address. It
    // is the server's own address, which matters when port 0 was asked for.
    const std::string address = tunnel->socks->address();
    {
        std::lock_guard lock(mutex_);
        // Only members that were given change anything; otherwise the values from earlier calls
        // stay in force.
        if (killSwitch)
            killSwitch_ = *killSwitch;
        if (dns)
            dnsUpstream_ = *dns;
        connStateOverride_.reset();
        connectedOverride_.reset();
        ++starts_;
        tunnel_ = std::move(tunnel);
    }
    log(std::string("tunnel up (") + mode + "): server=" + *server + " transport=" + transport.value_or("tls")
        + " listen=" + address);
    return {};
}

// Takes the tunnel down. Without one it still succeeds and only clears the overrides; stops_
// counts real stops.
std::string Engine::stop()
{
    std::lock_guard life(lifecycle_);
    std::unique_ptr<Tunnel> tunnel;
    {
        std::lock_guard lock(mutex_);
        // Moved out under the lock but closed after it. Queries see "no tunnel" at once, and a
        // connection thread that asks for the socket options is not blocked on mutex_ during the
        // close.
        tunnel = std::move(tunnel_);
        connStateOverride_.reset();
        connectedOverride_.reset();
        if (tunnel)
            ++stops_;
    }
    if (tunnel) {
        tunnel->socks->close();
        log("tunnel down");
    }
    return {};
}

// Reports "{}" while no tunnel runs. The lock is kept throughout, since stop() needs it to take
// the tunnel away and the counters belong to the tunnel. The overrides replace only what is
// reported here, not the tunnel itself.
std::string Engine::stats()
{
    std::lock_guard lock(mutex_);
    if (!tunnel_)
        return "{}";
    const SocksShared& c = tunnel_->socks->counters();
    const auto uptime = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - tunnel_->since);
    Json j = Json::object();
    // The counters are independent numbers, so relaxed loads are enough; they need not all be from
    // the same instant.
    j["bytes_up"] = c.bytesUp.load(std::memory_order_relaxed);
    j["bytes_down"] = c.bytesDown.load(std::memory_order_relaxed);
    j["connected"] = connectedOverride_.value_or(true);
    j["conn_state"] = connStateOverride_.value_or("connected");
    j["transport"] = tunnel_->transport;
    j["active_streams"] = c.activeStreams.load(std::memory_order_relaxed);
    j["connection_count"] = c.connectionCount.load(std::memory_order_relaxed);
    j["uptime_seconds"] = uptime.count();
    j["strategy_switches"] = 0;
    j["kill_switch"] = killSwitch_;
    j["active_strategy"] = tunnel_->transport;
    return j.dump();
}

std::string Engine::connectionState()
{
    std::lock_guard lock(mutex_);
    if (connStateOverride_)
        return *connStateOverride_;
    return tunnel_ ? "connected" : "disconnected";
}

std::string Engine::listenAddr()
{
    std::lock_guard lock(mutex_);
    return tunnel_ ? tunnel_->socks->address() : std::string();
}

std::string Engine::setKillSwitch(std::int32_t enabled)
{
    {
        std::lock_guard lock(mutex_);
        killSwitch_ = enabled != 0;
    }
    log(std::string("kill switch ") + (enabled ? "on" : "off"));
    return {};
}

std::string Engine::setDnsUpstream(const char* upstream)
{
    const std::string text = str(upstream);
    // Checked before the lock is taken, so a bad address leaves the earlier upstream in place.
    if (!splitHostPort(text, false))
        return "invalid DNS upstream " + quoted(text);
    {
        std::lock_guard lock(mutex_);
        dnsUpstream_ = text;
    }
    log("DNS upstream " + text);
    return {};
}

// Measures how long a TCP connection to the server takes and closes it without sending anything. A
// failure is reported in the JSON, with latency_ms -1 and an error text.
std::string Engine::testConnection(const char* serverText)
{
    const std::string server = str(serverText);
    auto failed = [&](const std::string& error) {
        log("connection test " + server + " failed: " + error);
        Json j = Json::object();
        j["latency_ms"] = -1;
        j["error"] = error;
        return j.dump();
    };
    const auto hp = splitHostPort(server, false);
    if (!hp)
        return failed("invalid server address " + quoted(server));
    // Only addresses of this machine are dialled; any other host is refused before a connection is
    // tried.
    const auto addr = loopbackAddress(hp->host, hp->port);
    if (!addr)
        return failed("refusing to dial " + hp->host + ": not an address of this machine");
    int timeoutMs;
    {
        std::lock_guard lock(mutex_);
        // Copied so that the lock is not held during the connection attempt, which may take up to
        // the timeout (5000 ms after a reset).
        timeoutMs = testTimeoutMs_;
    }
    const auto t0 = std::chrono::steady_clock::now();
    int err = 0;
    const Socket fd = connectWithin(*addr, timeoutMs, err);
    const auto elapsed = std::chrono::steady_clock::now() - t0;
    if (fd == kNoSocket)
        return failed(errorText(err));
    closeSocket(fd);
    // Whole milliseconds, rounded up: a server that answered never shows 0.
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
    // 250 µs gives (250 + 999) / 1000 = 1, and 1001 µs gives 2. The max() covers a measured time
    // of 0.
    const long long ms = std::max<long long>(1, (us + 999) / 1000);
    log("connection test " + server + ": " + std::to_string(ms) + " ms");
    Json j = Json::object();
    j["latency_ms"] = ms;
    return j.dump();
}

std::string Engine::policyStatus()
{
    std::lock_guard lock(mutex_);
    Json j = Json::object();
    j["active"] = tunnel_ != nullptr;
    j["reason"] = tunnel_ ? "" : "tunnel_not_running";
    j["bundle_rev"] = bundleRev_;
    int rules = 0;
    Json cats = Json::array();
    for (const PolicyCategory& c : categories_) {
        // The user's choice wins over the server's flag. With the default list, ads (1200) and
        // streaming (85) count, which makes 1285; switching local on adds 300 and gives 1585.
        if (c.userOverride.value_or(c.serverEnabled))
            rules += c.ruleCount;
        Json cj = Json::object();
        cj["code"] = c.code;
        cj["name"] = c.name;
        cj["description"] = c.description;
        cj["default_action"] = c.defaultAction;
        cj["server_enabled"] = c.serverEnabled;
        if (c.userOverride)
            cj["user_override"] = *c.userOverride;
        cj["rule_count"] = c.ruleCount;
        cats.push_back(std::move(cj));
    }
    // Each overlay item counts as one rule. A disabled overlay is kept but adds nothing.
    if (!overlayDisabled_)
        rules += static_cast<int>(overlay_.size());
    // No rules are active without a tunnel, though the categories are still listed.
    j["active_rule_count"] = tunnel_ ? rules : 0;
    j["categories"] = std::move(cats);
    return j.dump();
}

std::string Engine::setPolicyCategoryEnabled(const char* codeText, std::int32_t enabled)
{
    const std::string code = str(codeText);
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(categories_.begin(), categories_.end(), [&](const PolicyCategory& c) { return c.code == code; });
        if (it == categories_.end())
            return "unknown category: " + code;
        // Stored even when it equals the server's flag, and the revision goes up each time, so a
        // repeated call also shows as a change. An unknown code changes neither.
        it->userOverride = enabled != 0;
        ++bundleRev_;
    }
    log("policy category " + code + (enabled ? " on" : " off"));
    return {};
}

std::string Engine::setUserPolicyOverlay(std::int32_t disabled, const char* overlayJson)
{
    Json items;
    try {
        items = Json::parse(str(overlayJson));
    } catch (const std::exception&) {
        return "invalid overlay: not JSON";
    }
    if (!items.is_array())
        return "invalid overlay: expected a JSON list";
    // Taken before the list is moved into overlay_, because items can no longer be relied on for
    // the log line after that.
    const std::size_t count = items.size();
    {
        std::lock_guard lock(mutex_);
        overlay_ = std::move(items);
        overlayDisabled_ = disabled != 0;
        ++bundleRev_;
    }
    log("user policy overlay: " + std::to_string(count) + " items" + (disabled ? " (disabled)" : ""));
    return {};
}

// Only counts and logs the call; the count appears as "recoveries" in the state.
std::string Engine::recoverNetworking()
{
    {
        std::lock_guard lock(mutex_);
        ++recoveries_;
    }
    log("networking recovered");
    return {};
}

// Autostart is just a flag in memory here. Nothing is registered with the system, and reset()
// clears it.
std::string Engine::installAutostart()
{
    {
        std::lock_guard lock(mutex_);
        autostart_ = true;
    }
    log("autostart installed");
    return {};
}

std::string Engine::uninstallAutostart()
{
    {
        std::lock_guard lock(mutex_);
        autostart_ = false;
    }
    log("autostart removed");
    return {};
}

std::int32_t Engine::isAutostartInstalled()
{
    std::lock_guard lock(mutex_);
    return autostart_ ? 1 : 0;
}

// Replaces a non-empty "psk" text at the top level of the configuration. An empty one stays as it
// is, so a test can tell "no key" from "key given".
Json Engine::redactConfig(const char* configJson)
{
    try {
        Json cfg = Json::parse(str(configJson));
        if (cfg.is_object()) {
            auto it = cfg.find("psk");
            if (it != cfg.end() && it->is_string() && !it->get<std::string>().empty())
                *it = "<redacted>";
        }
        return cfg;
    } catch (const std::exception&) {
        // Text that cannot be parsed might still contain the key, so only its length is kept.
        return "<not JSON, " + std::to_string(str(configJson).size()) + " bytes>";
    }
}

// Shows whether a secret was given without showing it: null and empty give an empty text, anything
// else the fixed marker.
std::string Engine::redactSecret(const char* secret)
{
    return str(secret).empty() ? std::string() : std::string("<redacted>");
}

} // namespace standin
