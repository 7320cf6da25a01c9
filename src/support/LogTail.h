#pragma once
// The end of a text log that another process keeps writing: only the last
// bytes of the file are read (a log can grow without bound), the line cut by
// that window is dropped, and the last lines are kept.

#include <QString>

#include <optional>
#include <stdexcept>

namespace tarvex {

class LogReadError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// How far back from the end of the file a tail looks.
inline constexpr qint64 kLogTailWindowBytes = 2 * 1024 * 1024;

// The last `maxLines` lines of the UTF-8 file at `path`, joined with LF and
// without a final LF; a line ends at CR LF, LF or a lone CR. Only the last
// `windowBytes` bytes are looked at. None when no file exists there; throws
// LogReadError when it cannot be read or is not UTF-8.
std::optional<QString> readLogTail(const QString& path, int maxLines, qint64 windowBytes = kLogTailWindowBytes);

// The lines of a text, as above (a final line break adds no empty line).
QStringList splitLogLines(const QString& text);

} // namespace tarvex
