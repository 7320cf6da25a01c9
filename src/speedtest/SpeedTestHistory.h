#pragma once
// The last ten successful speed-test results, newest first, kept in the
// preference store as one JSON text. They belong to the account that was
// signed in when they were measured: they go with it at its sign-out.

#include "core/Clock.h"
#include "speedtest/SpeedTestResult.h"

#include <QList>
#include <QtGlobal>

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
    // result (one with an error) is never stored, and neither is one whose
    // run began before the last forgetAccountResults() (`startedIn`: the
    // generation() at the run's start).
    void add(const SpeedTestResult& result, quint64 startedIn = generation());

    // Moves on at every forgetAccountResults(); a run notes it when it starts.
    static quint64 generation();
    // At a sign-out: the history goes, and a run still under way keeps its
    // result out of the next account's history.
    static void forgetAccountResults(PreferenceStore& prefs);

private:
    PreferenceStore& prefs_;
    const Clock& clock_;
};

} // namespace tarvex
