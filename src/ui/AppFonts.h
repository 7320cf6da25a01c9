#pragma once
// The window's typefaces: "Inter" carried in the resources, a font with
// Arabic script for Persian carried beside it, and a system font for Chinese
// (Noto Sans CJK on Linux, Microsoft YaHei on Windows), which is too large to
// carry. Register them once before QML loads.

#include <QString>
#include <QStringList>

namespace tarvex {

struct AppFonts {
    // The family the window asks for ("Inter", or the system's default when
    // the embedded faces could not be read).
    QString family;
    // Looked up, in order, for characters the family lacks.
    QStringList fallbacks;
    // The system's family for Chinese, when it has one (also among the fallbacks).
    QString cjk;
};

// Registers the faces carried in the resources (the icon font among them)
// and finds the fallbacks. Any thread may call it (the font database locks
// itself): the start reads the faces on a worker while the process prepares.
AppFonts registerAppFonts();

// Makes `fonts` the application's font; on the UI thread, before QML loads.
// The fonts in effect: without Inter, the system's default family.
AppFonts applyAppFonts(AppFonts fonts);

// Both, on the calling thread.
AppFonts loadAppFonts();

// Registers a face carried in the resources (":/..."); the font database's
// id, or -1 when it could not be read. An uncompressed face is read where
// it lies in the binary, not copied into memory first.
int addResourceFont(const QString& path);

} // namespace tarvex
