#include <QDir>
#include <QString>

#include <optional>

namespace tarvex {

// The stand-in for LOCALAPPDATA: the XDG data home.
std::optional<QString> systemLocalAppData()
{
    const QString xdg = qEnvironmentVariable("XDG_DATA_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    const QString home = qEnvironmentVariable("HOME");
    if (!home.isEmpty() && QDir::isAbsolutePath(home))
        return QDir::cleanPath(home + "/.local/share");
    return std::nullopt;
}

} // namespace tarvex
