/*
 * Converts speed-test results to and from their JSON form, with a timestamp text that survives the
 * round trip to the microsecond. A SpeedTestResult nests its SpeedTestSample under its own key,
 * and each type reads and writes its own part. Reading is lenient about what is absent, filling in
 * zeros, empty text or the clock's time, while the shape checks still reject a value that is not
 * an object. formatLocalTimestamp and parseTimestamp are a pair: the written text carries no zone,
 * and the parser takes text without a zone as local time.
 */
#include "speedtest/SpeedTestResult.h"

#include <QRegularExpression>

namespace tarvex {

namespace {

double number(const Json& obj, std::string_view key) { return json::optNumber(obj, key).value_or(0.0); }

QString twoDigits(int v) { return QString::number(v).rightJustified(2, QLatin1Char('0')); }

} // namespace

SpeedTestSample SpeedTestSample::failed(const QString& error)
{
    SpeedTestSample s;
    s.error = error;
    return s;
}

Json SpeedTestSample::toJson() const
{
    Json j = Json::object();
    j["download_mbps"] = downloadMbps;
    j["download_peak_mbps"] = downloadPeakMbps;
    j["upload_mbps"] = uploadMbps;
    j["upload_peak_mbps"] = uploadPeakMbps;
    j["latency_ms"] = latencyMs;
    j["jitter_ms"] = jitterMs;
    if (error)
        j["error"] = json::s(*error);
    return j;
}

SpeedTestSample SpeedTestSample::fromJson(const Json& j)
{
    json::requireObject(j, "sample");
    SpeedTestSample s;
    s.downloadMbps = number(j, "download_mbps");
    s.downloadPeakMbps = number(j, "download_peak_mbps");
    s.uploadMbps = number(j, "upload_mbps");
    s.uploadPeakMbps = number(j, "upload_peak_mbps");
    s.latencyMs = number(j, "latency_ms");
    s.jitterMs = number(j, "jitter_ms");
    s.error = json::optQString(j, "error");
    return s;
}

Json SpeedTestResult::toJson() const
{
    Json j = Json::object();
    j["timestamp"] = json::s(formatLocalTimestamp(timestamp, timestampMicros));
    j["server_label"] = json::s(serverLabel);
    j["server_address"] = json::s(serverAddress);
    j["sample"] = sample.toJson();
    return j;
}

SpeedTestResult SpeedTestResult::fromJson(const Json& j, const Clock& clock)
{
    json::requireObject(j, "result");
    SpeedTestResult r;
    // Text that is absent and text that does not parse both end here as an empty optional, so one
    // fallback below serves both.
    const std::optional<LocalTimestamp> parsed = [&]() -> std::optional<LocalTimestamp> {
        const std::optional<QString> text = json::optQString(j, "timestamp");
        return text ? parseTimestamp(*text) : std::nullopt;
    }();
    if (parsed) {
        r.timestamp = parsed->time;
        r.timestampMicros = parsed->micros;
    } else {
        // The clock counts whole milliseconds, so timestampMicros keeps its default of 0.
        r.timestamp = QDateTime::fromMSecsSinceEpoch(clock.wallMs(), Qt::LocalTime);
    }
    r.serverLabel = json::optQString(j, "server_label").value_or(QString());
    r.serverAddress = json::optQString(j, "server_address").value_or(QString());
    // Without a sample the result keeps the default one: every number 0 and no error, which
    // differs from a failed run.
    auto sample = j.find("sample");
    if (sample != j.end() && !sample->is_null())
        r.sample = SpeedTestSample::fromJson(*sample);
    return r;
}

QString formatLocalTimestamp(const QDateTime& time, int micros)
{
    // Converted first, so that a time held in UTC or with an offset is also printed with local
    // fields.
    const QDateTime local = time.toLocalTime();
    const QDate d = local.date();
    const QTime t = local.time();
    QString out = QString::number(d.year()).rightJustified(4, QLatin1Char('0')) + QLatin1Char('-') + twoDigits(d.month())
        + QLatin1Char('-') + twoDigits(d.day()) + QLatin1Char('T') + twoDigits(t.hour()) + QLatin1Char(':')
        + twoDigits(t.minute()) + QLatin1Char(':') + twoDigits(t.second()) + QLatin1Char('.')
        + QString::number(t.msec()).rightJustified(3, QLatin1Char('0'));
    // The padding keeps the digits in place: 123 ms and 45 us give ".123045". Unpadded, ".12345"
    // would be read back as 450 us.
    if (micros > 0)
        out += QString::number(micros).rightJustified(3, QLatin1Char('0'));
    return out;
}

std::optional<LocalTimestamp> parseTimestamp(const QString& text)
{
    // Date, then optionally "T" or a space, the time, a fraction and a zone.
    static const QRegularExpression re(QStringLiteral(
        R"(^([+-]?\d{4,6})-?(\d{2})-?(\d{2})(?:[T ](\d{2})(?::?(\d{2})(?::?(\d{2})(?:[.,](\d+))?)?)?)?)"
        R"(\s*(Z|z|[+-]\d{2}(?::?\d{2})?)?$)"));
    // The pattern checks only the number of digits; ranges such as month 13 or hour 24 are caught
    // by the validity check of date and time below.
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Groups the text leaves out are empty and convert to 0, so a date alone means midnight.
    const int hour = m.captured(4).toInt();
    const int minute = m.captured(5).toInt();
    const int second = m.captured(6).toInt();
    // Padding on the right and cutting to six digits gives whole microseconds: "5" becomes
    // "500000", so 500 ms and 0 us, and "1234567" becomes "123456", so 123 ms and 456 us. Further
    // digits are dropped, not rounded.
    const QString fraction = (m.captured(7) + QStringLiteral("000000")).left(6);
    const int ms = fraction.left(3).toInt();
    const int micros = fraction.mid(3, 3).toInt();
    const QTime time(hour, minute, second, ms);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;

    QDateTime when;
    const QString zone = m.captured(8);
    if (zone.isEmpty()) {
        when = QDateTime(date, time, Qt::LocalTime);
    } else {
        int offset = 0;
        if (zone != QLatin1String("Z") && zone != QLatin1String("z")) {
            // Without the colon, hours and minutes sit at fixed places: "+05:30" gives "0530" and
            // 19800 seconds. For "-08" the minutes are empty and count as 0, giving -28800 once
            // the sign is applied.
            const QString digits = QString(zone.mid(1)).remove(QLatin1Char(':'));
            offset = digits.left(2).toInt() * 3600 + digits.mid(2, 2).toInt() * 60;
            if (zone.startsWith(QLatin1Char('-')))
                offset = -offset;
        }
        when = QDateTime(date, time, Qt::OffsetFromUTC, offset).toLocalTime();
    }
    if (!when.isValid())
        return std::nullopt;
    return LocalTimestamp{when, micros};
}

} // namespace tarvex
