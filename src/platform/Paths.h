#pragma once
// The well-known folders the client writes to. A folder that cannot be
// determined is absent, never a relative path.

#include <QString>

#include <optional>

namespace tarvex {

struct Paths {
    QString applicationSupport;              // preference and secret stores, session.json
    std::optional<QString> downloads;        // saved account credentials
    std::optional<QString> documents;        // fallback for downloads
    std::optional<QString> localAppData;     // the engine's log lives under it
    QString config;                          // per-user config folder (Linux secret key)

    // The folders of the current user on this system.
    static Paths system();
    // Every folder under one root; for tests and the local run.
    static Paths under(const QString& root);
};

// The engine's log file under the local-data folder, or absent when there is none.
std::optional<QString> engineLogPath(const Paths& paths);

} // namespace tarvex
