#pragma once
// Progress of a speed-test run, and the stream that carries it.

#include <QMetaType>
#include <QObject>

namespace tarvex {

namespace SpeedTestPhases {
Q_NAMESPACE
// In the order a run goes through them.
enum class SpeedTestPhase { idle, latency, download, upload, done, error };
Q_ENUM_NS(SpeedTestPhase)
} // namespace SpeedTestPhases
using SpeedTestPhases::SpeedTestPhase;

struct SpeedTestProgress {
    SpeedTestPhase phase = SpeedTestPhase::idle;
    double value = 0;     // rate of the last sampling interval, Mbps; 0 outside download and upload
    double progress = 0;  // fraction 0..1 of the current phase

    bool operator==(const SpeedTestProgress&) const = default;
};

// The progress events of one run. The run owns the stream and deletes it
// (later) once it has closed, so listeners hold it in a QPointer. Leaving
// (`cancel`) stops the events but not the run.
class SpeedTestProgressStream final : public QObject {
    Q_OBJECT
public:
    explicit SpeedTestProgressStream(QObject* parent = nullptr) : QObject(parent) {}
    Q_DISABLE_COPY_MOVE(SpeedTestProgressStream)

    bool isClosed() const { return closed_; }
    // Disconnects every listener; the run goes on to its end.
    void cancel()
    {
        disconnect(this, &SpeedTestProgressStream::progress, nullptr, nullptr);
        disconnect(this, &SpeedTestProgressStream::closed, nullptr, nullptr);
    }

    // Used by the run.
    void emitProgress(const SpeedTestProgress& event)
    {
        if (!closed_)
            Q_EMIT progress(event);
    }
    void close()
    {
        if (closed_)
            return;
        closed_ = true;
        Q_EMIT closed();
        deleteLater();
    }

Q_SIGNALS:
    void progress(const tarvex::SpeedTestProgress& event);
    // The run has ended; no event follows.
    void closed();

private:
    bool closed_ = false;
};

} // namespace tarvex

Q_DECLARE_METATYPE(tarvex::SpeedTestProgress)
