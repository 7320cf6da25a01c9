// Scripting, the call log, reply memory and the log file of the stand-in
// engine, and the control export that tests drive them with.

#include "Engine.h"

#ifdef _WIN32
#include <direct.h>
#else
#include <sys/stat.h>
#endif

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <thread>

namespace standin {

namespace {

// Upper limit of the call log. Beyond it enter() drops the oldest record and counts it, so a long
// run cannot grow without end and "calls" can report how many are missing.
constexpr std::size_t kMaxCalls = 10000;

// Turns one scripted reply from its JSON form into a Reply. A fraction such as 1.5 is refused, and
// so is a plain null: the null reply is written {"null":true}, because "reply": null already means
// "no fixed reply" in the script command.
std::optional<Reply> readReply(const Json& v, std::string& error)
{
    if (v.is_string())
        return Reply{Reply::Text, v.get<std::string>(), 0};
    if (v.is_number_integer())
        return Reply{Reply::Int, {}, v.get<std::int32_t>()};
    if (v.is_object() && v.value("null", false))
        return Reply{Reply::Null, {}, 0};
    error = "a reply is a text, an integer or {\"null\":true}";
    return std::nullopt;
}

// The reverse of readReply, so the script command can show a reply in the form it was given.
Json replyJson(const Reply& r)
{
    switch (r.kind) {
    case Reply::Text: return r.text;
    case Reply::Int: return r.value;
    case Reply::Null: return Json{{"null", true}};
    }
    return nullptr;
}

bool isSeparator(char c)
{
#ifdef _WIN32
    return c == '/' || c == '\\';
#else
    return c == '/';
#endif
}

// Makes every folder above the file; ones that exist are left as they are.
void makeDirs(const std::string& path)
{
    // Starts at 1 so that the leading separator of an absolute path does not ask for an empty
    // name. For "/a/b/x.log" it makes "/a" and "/a/b"; the last part has no separator after it and
    // is left to be the file.
    for (std::size_t i = 1; i < path.size(); ++i) {
        if (!isSeparator(path[i]))
            continue;
        const std::string part = path.substr(0, i);
#ifdef _WIN32
        if (part.size() == 2 && part[1] == ':')
            continue; // a drive, not a folder
        ::_mkdir(part.c_str());
#else
        ::mkdir(part.c_str(), 0700);
#endif
    }
}

} // namespace

// ---- replies --------------------------------------------------------------

char* Engine::allocate(const std::string& text)
{
    // malloc, because freeString() gives the memory back with std::free. The extra byte is the
    // closing zero. When there is no memory the caller gets null and nothing is recorded as
    // outstanding.
    char* p = static_cast<char*>(std::malloc(text.size() + 1));
    if (!p)
        return nullptr;
    std::memcpy(p, text.c_str(), text.size() + 1);
    // Recorded before the pointer leaves this method, so freeString() can recognise it as soon as
    // a caller has it.
    std::lock_guard lock(allocMutex_);
    outstanding_.insert(p);
    return p;
}

// Takes back a reply made by allocate(). Null and unknown pointers are only counted, and the state
// command reports both counts for tests to check.
void Engine::freeString(char* reply)
{
    if (!reply) {
        std::lock_guard lock(allocMutex_);
        ++nullFrees_;
        return;
    }
    {
        // The pointer is taken out of the set before the memory is freed. The other way round,
        // another thread could be given the same address by malloc in between, and its new entry
        // would be erased here.
        std::lock_guard lock(allocMutex_);
        if (outstanding_.erase(reply) == 0) {
            // Not ours, or freed twice: counting it is all that is safe.
            ++badFrees_;
            return;
        }
    }
    std::free(reply);
}

// ---- calls ----------------------------------------------------------------

std::optional<Reply> Engine::enter(const char* name, Json args, std::uint64_t& seq)
{
    // One lock covers the number, the record and the choice of the reply, so records lie in order
    // of seq, and queued replies go out in the order the calls arrived.
    std::unique_lock lock(scriptMutex_);
    seq = ++sequence_;
    calls_.push_back(CallRecord{seq, name, std::move(args), std::hash<std::thread::id>{}(std::this_thread::get_id()), 0});
    if (calls_.size() > kMaxCalls) {
        calls_.pop_front();
        ++droppedCalls_;
    }
    // Without a script the caller goes on to the real behaviour.
    auto it = scripts_.find(name);
    if (it == scripts_.end())
        return std::nullopt;
    std::optional<Reply> reply;
    // The queue goes first, then the fixed reply for every later call: with queue [A, B] and reply
    // C, four calls get A, B, C, C. If neither is set the result stays empty, so a script with
    // only a delay or a hang slows the call down and then lets the real behaviour run.
    if (!it->second.queue.empty()) {
        reply = it->second.queue.front();
        it->second.queue.pop_front();
    } else {
        reply = it->second.fixed;
    }
    const std::uint64_t gen = generation_;
    // hold is a number of calls, used up on arrival: with hold 2 the next two calls wait and the
    // third passes. hang, in contrast, stops calls until it is cleared.
    const bool held = it->second.hold > 0;
    if (held)
        --it->second.hold;
    // Remembered before the delay, so a release during the delay counts as well. A counter also
    // lets this call go when a new hold is set before its thread wakes up.
    const std::uint64_t releases = it->second.releases;
    if (it->second.delayMs > 0) {
        // Only a reset cuts the delay short. A release or unscript wakes the thread too, but the
        // condition is still false and it waits out the rest.
        scriptCv_.wait_for(lock, std::chrono::milliseconds(it->second.delayMs), [&] { return generation_ != gen; });
    }
    // Looks the script up by name each time, because the lock is given up while waiting and
    // unscript may have erased the entry that the iterator pointed to.
    auto hanging = [&] {
        if (generation_ != gen)
            return false;
        auto s = scripts_.find(name);
        if (s == scripts_.end())
            return false;
        return s->second.hang || (held && s->second.releases == releases);
    };
    if (hanging()) {
        // hung_ is changed under scriptMutex_, and wait() gives that mutex up while it sleeps. So
        // a test can poll "hung" in the state until its call is really stuck, and then release it.
        ++hung_;
        scriptCv_.wait(lock, [&] { return !hanging(); });
        --hung_;
    }
    // A call held across a reset must not act on the clean engine that the
    // reset left behind (it would start a tunnel nobody asked for).
    if (generation_ != gen)
        return Reply{Reply::Text, "engine reset", 0};
    return reply;
}

// Marks a call as finished, with a number from the same counter that gives out seq, so overlaps
// can be read off. If A gets 1, B gets 2, B ends with 3 and A with 4, then B ran entirely within
// A.
void Engine::leave(std::uint64_t seq)
{
    std::lock_guard lock(scriptMutex_);
    const std::uint64_t done = ++sequence_;
    // Records are in order of their sequence numbers.
    auto it = std::lower_bound(calls_.begin(), calls_.end(), seq,
                               [](const CallRecord& r, std::uint64_t s) { return r.seq < s; });
    // The record may be gone by now, dropped at the limit or cleared by a command; then there is
    // nothing to mark.
    if (it != calls_.end() && it->seq == seq)
        it->done = done;
}

// Runs one export that answers with text. real() is called only when enter() has no scripted
// reply. An integer reply is written out as text, and for a null reply out simply stays null. The
// caller owns the result and returns it through freeString().
char* Engine::callText(const char* name, Json args, const std::function<std::string()>& real)
{
    std::uint64_t seq = 0;
    const std::optional<Reply> scripted = enter(name, std::move(args), seq);
    char* out = nullptr;
    if (!scripted)
        out = allocate(real());
    else if (scripted->kind == Reply::Text)
        out = allocate(scripted->text);
    else if (scripted->kind == Reply::Int)
        out = allocate(std::to_string(scripted->value));
    leave(seq);
    return out;
}

// The integer counterpart of callText. A null reply gives 0, and a text is read with atoi: "12"
// gives 12, while a text without a leading number, such as the "engine reset" of enter(), gives 0.
std::int32_t Engine::callInt(const char* name, Json args, const std::function<std::int32_t()>& real)
{
    std::uint64_t seq = 0;
    const std::optional<Reply> scripted = enter(name, std::move(args), seq);
    std::int32_t out = 0;
    if (!scripted)
        out = real();
    else if (scripted->kind == Reply::Int)
        out = scripted->value;
    else if (scripted->kind == Reply::Text)
        out = std::atoi(scripted->text.c_str());
    leave(seq);
    return out;
}

// ---- the log file ---------------------------------------------------------

std::string Engine::logPath()
{
    std::lock_guard lock(logMutex_);
    return logPathLocked();
}

// The caller must hold logMutex_, which is why log() uses this and not logPath(), which would lock
// it a second time. An empty result means that nothing is logged, and a test can get that by
// setting log_path to "".
std::string Engine::logPathLocked()
{
    if (logPathOverride_)
        return *logPathOverride_;
#ifdef _WIN32
    const char* base = std::getenv("LOCALAPPDATA");
    if (!base || !base[0])
        return {};
    return std::string(base) + "\\tarvex\\tarvex.log";
#else
    // The same folder the client reads: the XDG data home.
    const char* xdg = std::getenv("XDG_DATA_HOME");
    // Only an absolute path is accepted; a relative one would depend on the current folder. An
    // unset or relative value falls back to the home folder.
    if (xdg && xdg[0] == '/')
        return std::string(xdg) + "/tarvex/tarvex.log";
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/')
        return std::string(home) + "/.local/share/tarvex/tarvex.log";
    return {};
#endif
}

// Appends one line, stamped in UTC. The file is opened and closed for every line, so the text is
// there for a reader once the method returns, and a changed log_path applies from the next line
// on.
void Engine::log(const std::string& line)
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    // Only the part below a whole second is kept, since strftime has no milliseconds: 5007 ms
    // gives 7, written as ".007Z".
    const long ms = static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
    tm utc{};
#ifdef _WIN32
    ::gmtime_s(&utc, &seconds);
#else
    ::gmtime_r(&seconds, &utc);
#endif
    char stamp[40];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &utc);
    char millis[24];
    std::snprintf(millis, sizeof millis, ".%03ldZ", ms);
    // Keeps lines of different threads from mixing. The time is taken before the lock, so two
    // lines may be in the file slightly out of time order.
    std::lock_guard lock(logMutex_);
    const std::string path = logPathLocked();
    if (path.empty())
        return;
    // The folder is made only when the file cannot be opened: a sweep over
    // thousands of servers logs a line for each.
    std::ofstream out(path, std::ios::app | std::ios::binary);
    if (!out) {
        makeDirs(path);
        out.open(path, std::ios::app | std::ios::binary);
    }
    // If the second open failed too, the stream is in an error state and this writes nothing;
    // logging does not make a call fail.
    out << stamp << millis << " INFO " << line << '\n';
}

// ---- control --------------------------------------------------------------

char* Engine::control(const char* command)
{
    Json reply;
    try {
        // A null command becomes an empty text, which is not JSON and ends in the catch below. So
        // does a member of the wrong type, since get<>() throws. What a command changed before the
        // throw stays changed.
        reply = handleControl(Json::parse(command ? command : ""));
    } catch (const std::exception& e) {
        reply = Json{{"ok", false}, {"error", std::string("bad command: ") + e.what()}};
    }
    return allocate(reply.dump());
}

// Brings the engine back to its starting settings. sequence_ is kept, so a call that began earlier
// cannot mark a new record as its own in leave(). The counts of outstanding and wrongly freed
// replies are kept as well, because callers may still hold replies from before.
void Engine::reset()
{
    // Has to run before mutex_ is taken below, because stop() locks it itself.
    stop();
    {
        std::lock_guard lock(scriptMutex_);
        scripts_.clear();
        calls_.clear();
        droppedCalls_ = 0;
        // The new generation is what tells waiting calls to give up. The notify after the block
        // wakes them once the lock is free.
        ++generation_;
    }
    scriptCv_.notify_all();
    std::lock_guard lock(mutex_);
    killSwitch_ = false;
    dnsUpstream_ = "1.1.1.1:53";
    autostart_ = false;
    recoveries_ = starts_ = stops_ = 0;
    connStateOverride_.reset();
    connectedOverride_.reset();
    categories_ = defaultCategories();
    overlay_ = Json::array();
    overlayDisabled_ = false;
    bundleRev_ = 1;
    testTimeoutMs_ = 5000;
    socks_ = SocksOptions{};
    // mutex_ first, then logMutex_, as in the set command and in start(), which logs while holding
    // mutex_. Taking them the other way round somewhere could deadlock.
    std::lock_guard logLock(logMutex_);
    logPathOverride_.reset();
}

// Collects the state in separate steps, each under its own lock, so the parts may be from slightly
// different moments. No two of these locks are held together here.
Json Engine::stateJson()
{
    Json j = Json::object();
    {
        std::lock_guard lock(mutex_);
        j["running"] = tunnel_ != nullptr;
        j["mode"] = tunnel_ ? Json(tunnel_->desktop ? "desktop" : "proxy") : Json(nullptr);
        j["listen"] = tunnel_ ? tunnel_->socks->address() : std::string();
        j["config"] = tunnel_ ? tunnel_->config : Json(nullptr);
        j["kill_switch"] = killSwitch_;
        j["dns_upstream"] = dnsUpstream_;
        j["autostart"] = autostart_;
        j["recoveries"] = recoveries_;
        j["starts"] = starts_;
        j["stops"] = stops_;
        j["conn_state"] = connStateOverride_.value_or(tunnel_ ? "connected" : "disconnected");
        if (tunnel_) {
            const SocksShared& c = tunnel_->socks->counters();
            j["bytes_up"] = c.bytesUp.load();
            j["bytes_down"] = c.bytesDown.load();
            j["active_streams"] = c.activeStreams.load();
            j["connection_count"] = c.connectionCount.load();
        }
        Json cats = Json::object();
        for (const PolicyCategory& c : categories_)
            cats[c.code] = c.userOverride ? Json(*c.userOverride) : Json(nullptr);
        j["policy"] = Json{{"categories", cats}, {"overlay_disabled", overlayDisabled_}, {"overlay", overlay_}};
    }
    j["log_path"] = logPath();
    {
        std::lock_guard lock(scriptMutex_);
        j["hung"] = hung_;
    }
    {
        std::lock_guard lock(allocMutex_);
        // control() allocates its own reply after this, so the count leaves out the reply that
        // carries it, and 0 means that callers have given everything back.
        j["replies_outstanding"] = outstanding_.size();
        j["bad_frees"] = badFrees_;
        j["null_frees"] = nullFrees_;
    }
    return j;
}

// Carries out one parsed command. state and calls answer their data without an "ok" member; the
// other commands answer "ok", with an "error" text when it is false. Wrong types are left to the
// catch in control().
Json Engine::handleControl(const Json& command)
{
    const Json ok = Json{{"ok", true}};
    if (!command.is_object() || !command.contains("cmd") || !command["cmd"].is_string())
        return Json{{"ok", false}, {"error", "expected {\"cmd\": ...}"}};
    const std::string cmd = command["cmd"].get<std::string>();
    const std::string exportName = command.value("export", std::string());

    if (cmd == "reset") {
        reset();
        return ok;
    }
    if (cmd == "state")
        return stateJson();
    if (cmd == "calls") {
        std::lock_guard lock(scriptMutex_);
        Json list = Json::array();
        for (const CallRecord& r : calls_) {
            if (!exportName.empty() && r.name != exportName)
                continue;
            list.push_back(Json{{"seq", r.seq}, {"export", r.name}, {"args", r.args}, {"thread", r.thread},
                                {"done", r.done ? Json(r.done) : Json(nullptr)}});
        }
        Json out = Json{{"calls", std::move(list)}, {"dropped", droppedCalls_}};
        // Reading and clearing happen under one lock, so no call gets lost between them. clear
        // empties the whole log, even when "export" limited the list.
        if (command.value("clear", false)) {
            calls_.clear();
            droppedCalls_ = 0;
        }
        return out;
    }
    if (cmd == "script") {
        if (exportName.empty())
            return Json{{"ok", false}, {"error", "script needs \"export\""}};
        std::string error;
        std::lock_guard lock(scriptMutex_);
        // Creates the script on first use. Members left out of the command keep their earlier
        // values, so a delay and a reply can be set by two commands.
        Script& s = scripts_[exportName];
        if (command.contains("delay_ms"))
            s.delayMs = command["delay_ms"].get<int>();
        if (command.contains("hang"))
            s.hang = command["hang"].get<bool>();
        if (command.contains("hold"))
            s.hold = command["hold"].get<int>();
        if (command.contains("reply")) {
            if (command["reply"].is_null()) {
                // null removes the fixed reply, and once the queue is empty calls reach the real
                // behaviour again. {"null":true} is different: it makes the export return a null
                // pointer.
                s.fixed.reset();
            } else if (auto r = readReply(command["reply"], error)) {
                s.fixed = *r;
            } else {
                return Json{{"ok", false}, {"error", error}};
            }
        }
        if (command.contains("queue")) {
            s.queue.clear();
            for (const Json& v : command["queue"]) {
                auto r = readReply(v, error);
                if (!r)
                    return Json{{"ok", false}, {"error", error}};
                s.queue.push_back(*r);
            }
        }
        Json shown = Json{{"delay_ms", s.delayMs}, {"hang", s.hang}, {"hold", s.hold},
                          {"reply", s.fixed ? replyJson(*s.fixed) : Json(nullptr)}, {"queued", s.queue.size()}};
        return Json{{"ok", true}, {"script", shown}};
    }
    if (cmd == "unscript" || cmd == "release") {
        {
            std::lock_guard lock(scriptMutex_);
            // Without "export" this goes over all scripts. release lets waiting calls go and keeps
            // replies and delays for later calls, while unscript removes the entry. In both cases
            // a waiting call still returns the reply it had already taken.
            for (auto it = scripts_.begin(); it != scripts_.end();) {
                if (!exportName.empty() && it->first != exportName) {
                    ++it;
                    continue;
                }
                if (cmd == "release") {
                    it->second.hang = false;
                    it->second.hold = 0;
                    ++it->second.releases;
                    ++it;
                } else {
                    it = scripts_.erase(it);
                }
            }
        }
        scriptCv_.notify_all();
        return ok;
    }
    if (cmd == "set") {
        std::lock_guard lock(mutex_);
        for (const auto& [key, v] : command.items()) {
            if (key == "cmd")
                continue;
            if (key == "conn_state") {
                // null takes the override away. start() and stop() do the same, so an override
                // lasts only until the tunnel next changes.
                connStateOverride_ = v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
            } else if (key == "connected") {
                connectedOverride_ = v.is_null() ? std::nullopt : std::optional<bool>(v.get<bool>());
            } else if (key == "test_timeout_ms") {
                testTimeoutMs_ = v.get<int>();
            } else if (key == "dial_timeout_ms") {
                socks_.dialTimeoutMs = v.get<int>();
            } else if (key == "log_path") {
                std::lock_guard logLock(logMutex_);
                logPathOverride_ = v.is_null() ? std::nullopt : std::optional<std::string>(v.get<std::string>());
            } else if (key == "socks_greeting") {
                socks_.greeting.clear();
                if (!v.is_null())
                    for (const Json& b : v)
                        socks_.greeting.push_back(b.get<std::uint8_t>());
            } else if (key == "socks_reply") {
                socks_.connectReply = v.is_null() ? -1 : v.get<int>();
            } else if (key == "speed") {
                // Each missing member falls back to its current value, so one of them can be
                // changed alone.
                socks_.speed.secondMs = v.value("second_ms", socks_.speed.secondMs);
                socks_.speed.latency = v.value("latency", socks_.speed.latency);
                socks_.speed.download = v.value("download", socks_.speed.download);
                socks_.speed.upload = v.value("upload", socks_.speed.upload);
            } else if (key == "categories") {
                // Built aside and moved in at the end, so a wrong type in the middle of the list
                // throws and leaves the old categories in place. The new entries start without a
                // user override.
                std::vector<PolicyCategory> cats;
                for (const Json& c : v)
                    cats.push_back(PolicyCategory{c.value("code", ""), c.value("name", ""), c.value("description", ""),
                                                  c.value("default_action", "tunnel"), c.value("server_enabled", false),
                                                  c.value("rule_count", 0), std::nullopt});
                categories_ = std::move(cats);
            } else {
                return Json{{"ok", false}, {"error", "unknown setting \"" + key + "\""}};
            }
        }
        return ok;
    }
    return Json{{"ok", false}, {"error", "unknown command \"" + cmd + "\""}};
}

} // namespace standin
