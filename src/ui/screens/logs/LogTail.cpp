/*
 * Reads a bounded piece from the end of a log file and cuts it down to its last lines, or empties
 * the file. Failures come back as values, an error text from the read and false from the clear; a
 * missing file is not a failure for either.
 */
#include "ui/screens/logs/LogTail.h"

#include <QFile>
#include <QFileInfo>
#include <QStringConverter>
#include <QStringList>

namespace tarvex::logs {

LogTail readLogTail(const QString& path, int maxLines, qint64 maxBytes)
{
    LogTail out;
    if (path.isEmpty() || !QFileInfo::exists(path))
        return out;
    out.exists = true;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        out.error = file.errorString();
        return out;
    }
    const qint64 size = file.size();
    const qint64 start = size > maxBytes ? size - maxBytes : 0;
    if (start > 0 && !file.seek(start)) {
        out.error = file.errorString();
        return out;
    }
    // Asks for no more than the size measured above, so lines appended meanwhile stay out.
    QByteArray bytes = file.read(size - start);
    if (start > 0) {
        // The first line may begin before the window: drop it.
        const qsizetype cut = bytes.indexOf('\n');
        bytes = cut < 0 ? QByteArray() : bytes.mid(cut + 1);
    }
    auto decoder = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Storing into a QString runs the decoding, which hasError() below depends on, as decode()
    // alone gives a lazy result. Stateless makes a character cut off at the end an error too.
    const QString text = decoder.decode(bytes);
    if (decoder.hasError()) {
        out.error = QStringLiteral("invalid UTF-8");
        return out;
    }
    QString normalised = text;
    // CR LF goes first: replacing lone CRs first would turn each pair into two line breaks.
    normalised.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    normalised.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    QStringList lines = normalised.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.size() > maxLines)
        lines = lines.mid(lines.size() - maxLines);
    out.text = lines.join(QLatin1Char('\n'));
    return out;
}

bool clearLog(const QString& path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return true;
    QFile file(path);
    return file.resize(0);
}

QString noLogText(const QString& path)
{
    return QStringLiteral("No log file found at:\n") + path;
}

} // namespace tarvex::logs
