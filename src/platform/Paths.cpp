/*
 * Builds the set of folders either from the system's standard locations or under a single root,
 * and derives the engine's log path from it. The locations held as optional are checked when read
 * from the system, so an empty or relative path becomes absent. Nothing here creates a folder.
 */
#include "platform/Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace tarvex {

namespace {

std::optional<QString> absoluteOrNone(const QString& path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return std::nullopt;
    // Cleaning works on the text alone: /home/u//x/../Downloads becomes /home/u/Downloads.
    return QDir::cleanPath(path);
}

std::optional<QString> standard(QStandardPaths::StandardLocation loc)
{
    return absoluteOrNone(QStandardPaths::writableLocation(loc));
}

} // namespace

// Defined in Paths_linux.cpp or Paths_win.cpp.
std::optional<QString> systemLocalAppData();

Paths Paths::system()
{
    Paths p;
    p.applicationSupport = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    p.downloads = standard(QStandardPaths::DownloadLocation);
    p.documents = standard(QStandardPaths::DocumentsLocation);
    p.localAppData = systemLocalAppData();
    p.config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    return p;
}

Paths Paths::under(const QString& root)
{
    Paths p;
    p.applicationSupport = root + "/support";
    p.downloads = root + "/downloads";
    p.documents = root + "/documents";
    p.localAppData = root + "/local";
    p.config = root + "/config";
    return p;
}

std::optional<QString> engineLogPath(const Paths& paths)
{
    if (!paths.localAppData)
        return std::nullopt;
    // With Paths::under("/tmp/t") this gives /tmp/t/local/tarvex/tarvex.log.
    return QDir(*paths.localAppData).filePath("tarvex/tarvex.log");
}


} // namespace tarvex
