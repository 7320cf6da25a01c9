#pragma once
// The outcome of one speed-test run and its stored JSON form.

#include "core/Clock.h"
#include "core/Json.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace tarvex {

// The measurements of one run. A failed run has every number 0 and `error` set.
struct SpeedTestSample {
    double downloadMbps = 0;
    double downloadPeakMbps = 0;
    double uploadMbps = 0;
    double uploadPeakMbps = 0;
    double latencyMs = 0;
    double jitterMs = 0;
    std::optional<QString> error;

    static SpeedTestSample failed(const QString& error);

    // Keys in a fixed order; `error` only when there is one.
    Json toJson() const;
    // Missing or null numbers read as 0; a value of the wrong type throws JsonError.
    static SpeedTestSample fromJson(const Json& json);

    bool operator==(const SpeedTestSample&) const = default;
};

struct SpeedTestResult {
    QDateTime timestamp;       // local time at which the run finished or failed
    int timestampMicros = 0;   // microseconds below the millisecond, kept from stored entries
    QString serverLabel;       // host part of the tested server's address
    QString serverAddress;     // the tested server's address as configured
    SpeedTestSample sample;

    Json toJson() const;
    // A missing, null or unparsable timestamp reads as the clock's current
    // local time; a value of the wrong type throws JsonError.
    static SpeedTestResult fromJson(const Json& json, const Clock& clock = SystemClock::instance());

    bool operator==(const SpeedTestResult&) const = default;
};

// Local time as "yyyy-MM-ddTHH:mm:ss.zzz", followed by three more digits of
// microseconds only when they are not zero.
QString formatLocalTimestamp(const QDateTime& time, int micros = 0);
// Parses an ISO 8601 date and time; a zone, when given, is converted to local
// time. Empty optional when the text is not such a time.
struct LocalTimestamp {
    QDateTime time;
    int micros = 0;
};
std::optional<LocalTimestamp> parseTimestamp(const QString& text);

} // namespace tarvex
