/*
 * Returns the last lines of a log while reading a large file only near its end. readLogTail drops
 * the bytes up to the first line break, decodes the rest, splits it with splitLogLines and joins
 * the last lines again. The cut comes before the decoding, so a character split by the window's
 * edge does not reach the decoder.
 */
#include "support/LogTail.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>

namespace tarvex {

QStringList splitLogLines(const QString& text)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c != QLatin1Char('\n') && c != QLatin1Char('\r'))
            continue;
        lines.append(text.mid(start, i - start));
        // CR LF is one break: "a\r\nb" gives "a" and "b" with no empty line between.
        if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
            ++i;
        start = i + 1;
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

namespace {

// Index just past the first line break of `bytes`; -1 when it holds none.
qsizetype pastFirstLineBreak(const QByteArray& bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\n')
            return i + 1;
        if (bytes.at(i) == '\r')
            return (i + 1 < bytes.size() && bytes.at(i + 1) == '\n') ? i + 2 : i + 1;
    }
    return -1;
}

} // namespace

std::optional<QString> readLogTail(const QString& path, int maxLines, qint64 windowBytes)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LogReadError(file.errorString().toStdString());

    const qint64 size = file.size();
    QByteArray bytes;
    if (size > windowBytes) {
        // One byte more than the window: it tells whether the window starts
        // at the beginning of a line, which is then kept.
        if (!file.seek(size - windowBytes - 1))
            throw LogReadError(file.errorString().toStdString());
        // With a size of 10 and a window of 4 this reads 5 bytes from offset 5; if the first is
        // LF, the cut falls at 1 and the whole window stays.
        bytes = file.read(windowBytes + 1);
        const qsizetype from = pastFirstLineBreak(bytes);
        // A window without a break lies inside one long line and gives an empty text.
        bytes = from < 0 ? QByteArray() : bytes.mid(from);
    } else {
        bytes = file.readAll();
    }
    // A failed read just returns less data, so the error has to be asked for.
    if (file.error() != QFileDevice::NoError)
        throw LogReadError(file.errorString().toStdString());

    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    if (decoder.hasError())
        throw LogReadError("the log is not valid UTF-8");

    QStringList lines = splitLogLines(text);
    // A negative maxLines keeps every line; 0 keeps none.
    if (maxLines >= 0 && lines.size() > maxLines)
        lines = lines.mid(lines.size() - maxLines);
    return lines.join(QLatin1Char('\n'));
}

} // namespace tarvex
