#include "platform/AppsThemeReader.h"

#include <QDir>

#include <windows.h>

namespace tarvex {

namespace {
// reg.exe in the system folder, never found through the search path.
QString systemRegPath()
{
    wchar_t dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    if (n == 0 || n >= MAX_PATH)
        return {};
    return QDir::toNativeSeparators(QDir(QString::fromWCharArray(dir, static_cast<int>(n))).filePath(QStringLiteral("reg.exe")));
}
} // namespace

std::unique_ptr<AppsThemeReader> makePlatformAppsThemeReader()
{
    return std::make_unique<RegQueryAppsThemeReader>(systemRegPath());
}

} // namespace tarvex
