#pragma once
// Drives the stand-in engine through its control export. It talks to the very
// library TarvexFFI has open on this thread, so scripts, the call log and the
// state are those the client's calls see.
//
//   EngineStandin::reset();
//   EngineStandin::script("TarvexStartTunnel", {{"delay_ms", 200}, {"reply", "boom"}});
//   Json calls = EngineStandin::calls("TarvexStartTunnel");
//
// The commands are listed in standins/engine/README.md.

#include "core/Json.h"

#include <QString>

namespace tarvex::test {

class EngineStandin final {
public:
    EngineStandin() = delete;

    // Sends one command; throws std::runtime_error when it is refused.
    static Json control(const Json& command);

    // Stops the tunnel and forgets scripts, the call log and every setting.
    static void reset();
    // Merges `settings` (delay_ms, hang, hold, reply, queue) into the export's script.
    static void script(const char* exportName, Json settings);
    static void unscript(const char* exportName = nullptr);
    // Ends the hang and the holds of one export (or of all) and lets those calls go on.
    static void release(const char* exportName = nullptr);
    // The calls so far, oldest first, optionally of one export only.
    static Json calls(const char* exportName = nullptr, bool clear = false);
    static Json state();
    // Stand-in settings: conn_state, connected, test_timeout_ms, socks_greeting, ...
    static void set(Json settings);
};

} // namespace tarvex::test
