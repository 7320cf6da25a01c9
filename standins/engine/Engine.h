#pragma once
// The state of the stand-in engine: one per process, shared by every library
// handle and every thread. Exports.cpp turns the C exports into calls here.

#include "Socks.h"

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace standin {

using Json = nlohmann::ordered_json;

// One scripted reply: a text, an integer (TarvexIsAutostartInstalled) or NULL.
struct Reply {
    enum Kind { Text, Int, Null } kind = Text;
    std::string text;
    std::int32_t value = 0;
};

// What a test scripted for one export.
struct Script {
    int delayMs = 0;
    bool hang = false;
    // The next `hold` calls are held until the export is released; the
    // calls after them run as the rest of the script says.
    int hold = 0;
    std::uint64_t releases = 0;
    std::optional<Reply> fixed;
    std::deque<Reply> queue;
};

struct CallRecord {
    std::uint64_t seq = 0;
    std::string name;
    Json args;
    std::size_t thread = 0;
    std::uint64_t done = 0; // 0 while the call runs
};

struct PolicyCategory {
    std::string code, name, description, defaultAction;
    bool serverEnabled = false;
    int ruleCount = 0;
    std::optional<bool> userOverride;
};

class Engine {
public:
    static Engine& instance();

    // Runs one export: records it in the call log, applies its script (delay,
    // hang, scripted reply) and otherwise runs the real behaviour.
    char* callText(const char* name, Json args, const std::function<std::string()>& real);
    std::int32_t callInt(const char* name, Json args, const std::function<std::int32_t()>& real);
    void freeString(char* reply);
    char* control(const char* command);

    // The real behaviours.
    std::string start(const char* configJson, bool desktop);
    std::string stop();
    std::string stats();
    std::string connectionState();
    std::string listenAddr();
    std::string setKillSwitch(std::int32_t enabled);
    std::string setDnsUpstream(const char* upstream);
    std::string testConnection(const char* server);
    std::string policyStatus();
    std::string setPolicyCategoryEnabled(const char* code, std::int32_t enabled);
    std::string setUserPolicyOverlay(std::int32_t disabled, const char* overlayJson);
    std::string recoverNetworking();
    std::string installAutostart();
    std::string uninstallAutostart();
    std::int32_t isAutostartInstalled();

    // Appends one line to the engine's log file. Callers never pass secrets.
    void log(const std::string& line);

    // The configuration as the call log and the state show it: the
    // pre-shared key replaced by a marker.
    static Json redactConfig(const char* configJson);
    static std::string redactSecret(const char* secret);

private:
    Engine();
    char* allocate(const std::string& text);
    std::optional<Reply> enter(const char* name, Json args, std::uint64_t& seq);
    void leave(std::uint64_t seq);
    Json handleControl(const Json& command);
    Json stateJson();
    void reset();
    std::string logPath();
    std::string logPathLocked(); // logMutex_ held
    SocksOptions socksOptions();
    static std::vector<PolicyCategory> defaultCategories();

    struct Tunnel {
        bool desktop = false;
        Json config; // redacted
        std::string transport;
        std::unique_ptr<SocksServer> socks;
        std::chrono::steady_clock::time_point since;
    };

    // Start and stop run one at a time, so a listener is closed before the next binds.
    std::mutex lifecycle_;
    // The engine state below.
    std::mutex mutex_;
    std::unique_ptr<Tunnel> tunnel_;
    bool killSwitch_ = false;
    std::string dnsUpstream_ = "1.1.1.1:53";
    bool autostart_ = false;
    int recoveries_ = 0;
    int starts_ = 0;
    int stops_ = 0;
    std::optional<std::string> connStateOverride_;
    std::optional<bool> connectedOverride_;
    std::vector<PolicyCategory> categories_;
    Json overlay_ = Json::array();
    bool overlayDisabled_ = false;
    int bundleRev_ = 1;
    int testTimeoutMs_ = 5000;
    SocksOptions socks_;

    // Scripts and the call log.
    std::mutex scriptMutex_;
    std::condition_variable scriptCv_;
    std::map<std::string, Script> scripts_;
    std::uint64_t generation_ = 0;
    std::uint64_t sequence_ = 0;
    std::deque<CallRecord> calls_;
    std::uint64_t droppedCalls_ = 0;
    int hung_ = 0;

    // Replies handed out and not yet freed.
    std::mutex allocMutex_;
    std::unordered_set<char*> outstanding_;
    std::uint64_t badFrees_ = 0;
    std::uint64_t nullFrees_ = 0;

    // The log file; may be taken while mutex_ is held, never the other way round.
    std::mutex logMutex_;
    std::optional<std::string> logPathOverride_;
};

} // namespace standin
