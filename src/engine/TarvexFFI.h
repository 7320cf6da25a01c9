#pragma once
// The lowest layer between the client and the native tunnel engine: opens the
// library, looks each export up by name, converts texts to and from
// NUL-terminated UTF-8 and hands every reply back to TarvexFreeString.
//
// Each thread keeps its own library handle and export table, opened at its
// first use; all handles point to the same loaded engine. Every operation
// blocks for as long as the export runs and throws TarvexFFIError when the
// library or the export cannot be found, or when the engine answers NULL.

#include <QString>

#include <stdexcept>

namespace tarvex {

class TarvexFFIError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TarvexFFI final {
public:
    TarvexFFI() = delete;

    // Where the library is looked for: the file `fileName` in `folder` first
    // (skipped when `folder` is empty), then `name` through the system's
    // library search (skipped when `name` is empty).
    struct Location {
        QString folder;
        QString fileName;
        QString name;
    };
    // The program's folder, then by name.
    static Location defaultLocation();
    // The engine's file name on this platform ("tarvex.dll", "libtarvex.so").
    static QString platformFileName();
    // Replaces the location; every thread opens the library again at its next use.
    static void setLocation(const Location& location);
    static Location location();

    // Opens the library and logs the outcome; never fails.
    static void init();
    // The file of the library this thread has open (opening it if needed).
    static QString libraryPath();
    // Whether the open library is the project's stand-in engine, which
    // tunnels nothing (it exports TarvexStandinControl); false when none opens.
    static bool isStandin();

    static QString startTunnel(const QString& configJson);
    static QString startDesktopVPN(const QString& configJson);
    static QString stopTunnel();
    static QString getStats();
    static QString getConnectionState();
    static QString getListenAddr();
    static QString setKillSwitch(bool enabled);
    static QString setDnsUpstream(const QString& upstream);
    static QString testConnection(const QString& server, const QString& sni, const QString& fingerprint);
    static QString testConnectionFull(const QString& server, const QString& sni, const QString& fingerprint,
                                      const QString& transport, const QString& psk);
    static QString getPolicyStatus();
    static QString setPolicyCategoryEnabled(const QString& code, bool enabled);
    static QString setUserPolicyOverlay(bool disabled, const QString& overlayJson);
    static QString recoverNetworking();
    static QString installAutostart();
    static QString uninstallAutostart();
    static bool isAutostartInstalled();
};

} // namespace tarvex
