#pragma once
// The last ten successful speed-test results, newest first, kept in the
// preference store as one JSON text.

#include "core/Clock.h"
#include "speedtest/SpeedTestResult.h"

#include <QList>

namespace tarvex {

class PreferenceStore;

class SpeedTestHistory final {
public:
    static constexpr const char* kPreferenceKey = "speed_test_history_v1";
    static constexpr qsizetype kLimit = 10;

    explicit SpeedTestHistory(PreferenceStore& prefs, const Clock& clock = SystemClock::instance())
        : prefs_(prefs), clock_(clock) {}

    // The stored results, newest first. An absent or empty preference gives
    // an empty list, and so does any entry that cannot be read: the whole
    // history then reads as empty.
    QList<SpeedTestResult> load() const;
    void clear();
    // Puts a successful result in front and keeps the first ten; a failed
    // result (one with an error) is never stored.
    void add(const SpeedTestResult& result);

private:
    PreferenceStore& prefs_;
    const Clock& clock_;
};

} // namespace tarvex
