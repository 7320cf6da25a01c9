/*
 * Reads the local data folder from LOCALAPPDATA, absent when the variable is unset, empty or
 * relative.
 */
#include <QDir>
#include <QString>

#include <optional>

namespace tarvex {

std::optional<QString> systemLocalAppData()
{
    const QString dir = qEnvironmentVariable("LOCALAPPDATA");
    if (dir.isEmpty() || !QDir::isAbsolutePath(dir))
        return std::nullopt;
    return QDir::cleanPath(dir);
}

} // namespace tarvex
