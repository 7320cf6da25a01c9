#pragma once
// One speed-test run driven to its end for the tests: every progress event
// with its time, and the results handed back.

#include "speedtest/SpeedTestService.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSignalSpy>

namespace tarvex::test {

struct SpeedTestOutcome {
    QList<SpeedTestProgress> events;
    QList<qint64> eventTimesMs;
    QList<SpeedTestResult> results;
    bool closed = false;

    // Each phase as it began.
    QList<SpeedTestPhase> phaseStarts() const
    {
        QList<SpeedTestPhase> out;
        for (const SpeedTestProgress& e : events)
            if (out.isEmpty() || out.last() != e.phase)
                out.push_back(e.phase);
        return out;
    }
    const SpeedTestSample& sample() const { return results.first().sample; }
    // Time from the first event of `phase` to the first event of the next phase.
    qint64 phaseMs(SpeedTestPhase phase) const
    {
        qsizetype first = -1;
        for (qsizetype i = 0; i < events.size(); ++i) {
            if (events[i].phase == phase && first < 0)
                first = i;
            if (first >= 0 && events[i].phase != phase)
                return eventTimesMs[i] - eventTimesMs[first];
        }
        return -1;
    }
};

inline SpeedTestOutcome runSpeedTest(const SpeedTestService& service, const QString& socksListen,
                                     const QString& serverLabel, const QString& serverAddress)
{
    SpeedTestOutcome out;
    QElapsedTimer clock;
    clock.start();
    QPointer<SpeedTestProgressStream> stream = service.run(
        socksListen, serverLabel, serverAddress, [&out](const SpeedTestResult& r) { out.results.push_back(r); });
    QObject::connect(stream, &SpeedTestProgressStream::progress, [&](const SpeedTestProgress& e) {
        out.events.push_back(e);
        out.eventTimesMs.push_back(clock.elapsed());
    });
    QObject::connect(stream, &SpeedTestProgressStream::closed, [&out] { out.closed = true; });
    // A real event loop: QTest::qWaitFor sleeps between its rounds and would
    // throttle the transfers.
    QSignalSpy closed(stream, &SpeedTestProgressStream::closed);
    (void)closed.wait(10'000);
    return out;
}

} // namespace tarvex::test
