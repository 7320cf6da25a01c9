// The C exports of the stand-in engine. Text replies are allocated here and
// handed back through TarvexFreeString; an empty reply means success.

#include "Engine.h"

#include <cstdint>

#if defined(_WIN32)
// extern "C" keeps each name unmangled, so exports can be looked up by their plain names;
// dllexport puts them in the DLL's export table.
#define TARVEX_EXPORT extern "C" __declspec(dllexport)
#else
// Default visibility keeps the exports visible even when the library is built with hidden symbols.
#define TARVEX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using standin::Engine;
using standin::Json;

namespace {

// Turns a C string argument into its entry in the recorded args. A null pointer becomes JSON null,
// because building a string from it would be undefined behaviour; an empty string stays "", so the
// two can be told apart.
Json text(const char* p)
{
    return p ? Json(p) : Json(nullptr);
}

// Being a free function, it can be called from the lambdas below that capture nothing.
Engine& engine()
{
    return Engine::instance();
}

} // namespace

TARVEX_EXPORT char* TarvexStartTunnel(const char* configJson)
{
    // The configuration is redacted before it goes into the recorded args, while the lambda hands
    // the raw text to start. The lambda captures the parameter by reference, so it may run only
    // while this call is still active.
    return engine().callText("TarvexStartTunnel", Json::array({Engine::redactConfig(configJson)}),
                             [&] { return engine().start(configJson, false); });
}

TARVEX_EXPORT char* TarvexStartDesktopVPN(const char* configJson)
{
    return engine().callText("TarvexStartDesktopVPN", Json::array({Engine::redactConfig(configJson)}),
                             [&] { return engine().start(configJson, true); });
}

TARVEX_EXPORT char* TarvexStopTunnel()
{
    return engine().callText("TarvexStopTunnel", Json::array(), [] { return engine().stop(); });
}

TARVEX_EXPORT char* TarvexGetStats()
{
    return engine().callText("TarvexGetStats", Json::array(), [] { return engine().stats(); });
}

TARVEX_EXPORT char* TarvexGetConnectionState()
{
    return engine().callText("TarvexGetConnectionState", Json::array(), [] { return engine().connectionState(); });
}

TARVEX_EXPORT char* TarvexGetListenAddr()
{
    return engine().callText("TarvexGetListenAddr", Json::array(), [] { return engine().listenAddr(); });
}

TARVEX_EXPORT char* TarvexSetKillSwitch(std::int32_t enabled)
{
    // The integer is recorded and forwarded as given, not reduced to 0 or 1: a 2 arrives as 2 in
    // both places.
    return engine().callText("TarvexSetKillSwitch", Json::array({enabled}),
                             [&] { return engine().setKillSwitch(enabled); });
}

TARVEX_EXPORT char* TarvexSetDNSUpstream(const char* upstream)
{
    return engine().callText("TarvexSetDNSUpstream", Json::array({text(upstream)}),
                             [&] { return engine().setDnsUpstream(upstream); });
}

TARVEX_EXPORT char* TarvexTestConnection(const char* server, const char* sni, const char* fingerprint)
{
    // Only server reaches the test itself; sni and fingerprint go no further than the recorded
    // args.
    return engine().callText("TarvexTestConnection", Json::array({text(server), text(sni), text(fingerprint)}),
                             [&] { return engine().testConnection(server); });
}

TARVEX_EXPORT char* TarvexTestConnectionFull(const char* server, const char* sni, const char* fingerprint,
                                             const char* transport, const char* psk)
{
    // psk goes through redactSecret before it enters the args. Like sni and fingerprint, transport
    // and psk have no effect on the test.
    return engine().callText(
        "TarvexTestConnectionFull",
        Json::array({text(server), text(sni), text(fingerprint), text(transport), Engine::redactSecret(psk)}),
        [&] { return engine().testConnection(server); });
}

TARVEX_EXPORT char* TarvexGetPolicyStatus()
{
    return engine().callText("TarvexGetPolicyStatus", Json::array(), [] { return engine().policyStatus(); });
}

TARVEX_EXPORT char* TarvexSetPolicyCategoryEnabled(const char* code, std::int32_t enabled)
{
    return engine().callText("TarvexSetPolicyCategoryEnabled", Json::array({text(code), enabled}),
                             [&] { return engine().setPolicyCategoryEnabled(code, enabled); });
}

TARVEX_EXPORT char* TarvexSetUserPolicyOverlay(std::int32_t disabled, const char* overlayJson)
{
    return engine().callText("TarvexSetUserPolicyOverlay", Json::array({disabled, text(overlayJson)}),
                             [&] { return engine().setUserPolicyOverlay(disabled, overlayJson); });
}

TARVEX_EXPORT char* TarvexRecoverNetworking()
{
    return engine().callText("TarvexRecoverNetworking", Json::array(), [] { return engine().recoverNetworking(); });
}

TARVEX_EXPORT char* TarvexInstallAutostart(const char* args)
{
    // installAutostart takes no parameters, so args ends up in the record only.
    return engine().callText("TarvexInstallAutostart", Json::array({text(args)}),
                             [] { return engine().installAutostart(); });
}

TARVEX_EXPORT char* TarvexUninstallAutostart()
{
    return engine().callText("TarvexUninstallAutostart", Json::array(), [] { return engine().uninstallAutostart(); });
}

TARVEX_EXPORT std::int32_t TarvexIsAutostartInstalled()
{
    // Goes through callInt because the reply is the number itself, which leaves the caller nothing
    // to free.
    return engine().callInt("TarvexIsAutostartInstalled", Json::array(),
                            [] { return engine().isAutostartInstalled(); });
}

TARVEX_EXPORT void TarvexFreeString(char* reply)
{
    // Does not go through callText, so freeing a reply is not handled as a scripted export call.
    engine().freeString(reply);
}

// For tests and the local run: scripts the exports and reads the call log and
// the state. Takes a JSON command, returns a JSON reply (free it with
// TarvexFreeString). See README.md.
TARVEX_EXPORT char* TarvexStandinControl(const char* command)
{
    return engine().control(command);
}
