#pragma once
// Reading the end of the engine's log: a bounded tail, never the whole file.

#include <QString>

#include <optional>

namespace tarvex::logs {

struct LogTail {
    bool exists = false;
    QString text;            // the last lines joined with LF
    std::optional<QString> error;
};

// The last `maxLines` lines of the file at `path`, read from at most its
// last `maxBytes` bytes (a line cut by that window is dropped). A line ends
// at CR LF, LF or a lone CR; a final line break adds no empty line. Bytes
// that are not UTF-8 give an error.
LogTail readLogTail(const QString& path, int maxLines = 200, qint64 maxBytes = 512 * 1024);

// Empties the file, keeping it; nothing when there is no file. False on failure.
bool clearLog(const QString& path);

// The text shown where there is no log.
QString noLogText(const QString& path);

} // namespace tarvex::logs
