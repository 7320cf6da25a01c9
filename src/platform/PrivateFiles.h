#pragma once
// The files the client writes hold the user's account, addresses and keys:
// on Linux they are the user's alone, whatever the umask says. A file is
// made 0600 before its first byte is written and each replacement is made
// 0600 again (the atomic replacement is a new file, which would otherwise
// take the old one's mode or the umask's); a folder the client makes is
// 0700. Folders that exist already keep their mode. On Windows the
// profile's own permissions hold and nothing is changed.

#include <QDir>
#include <QFileDevice>
#include <QFileInfo>
#include <QString>
#include <QStringList>

namespace tarvex {

inline constexpr QFileDevice::Permissions kPrivateFileMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
inline constexpr QFileDevice::Permissions kPrivateFolderMode =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Makes the folder and the missing folders above it, each 0700; true when
// the folder exists afterwards.
inline bool makePrivateFolder(const QString& path)
{
    QString level = QDir::cleanPath(QDir(path).absolutePath());
    QStringList missing;
    while (!QFileInfo::exists(level)) {
        missing.prepend(level);
        const QString parent = QFileInfo(level).absolutePath();
        if (parent == level)
            break;
        level = parent;
    }
    for (const QString& folder : missing) {
#ifdef Q_OS_WIN
        const bool made = QDir().mkdir(folder);
#else
        const bool made = QDir().mkdir(folder, kPrivateFolderMode);
#endif
        // Another thread or process may have made it meanwhile.
        if (!made && !QFileInfo(folder).isDir())
            return false;
    }
    return QFileInfo(path).isDir();
}

// Makes an open file (a QSaveFile's new file) 0600; true on Windows.
inline bool makeOwnerOnly(QFileDevice& file)
{
#ifdef Q_OS_WIN
    Q_UNUSED(file);
    return true;
#else
    return file.setPermissions(kPrivateFileMode);
#endif
}

} // namespace tarvex
