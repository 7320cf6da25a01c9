#pragma once
// Time sources. Objects take a Clock so tests can move time by hand.

#include <QtGlobal>

namespace tarvex {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall time: UTC milliseconds since the epoch (immune to time-zone changes).
    virtual qint64 wallMs() const = 0;
    // Monotonic milliseconds from an arbitrary origin; never goes back.
    virtual qint64 monotonicMs() const = 0;
    // Monotonic microseconds, for measuring short round trips; as fine as
    // the source allows.
    virtual qint64 monotonicUs() const { return monotonicMs() * 1000; }
};

class SystemClock final : public Clock {
public:
    qint64 wallMs() const override;
    qint64 monotonicMs() const override;
    qint64 monotonicUs() const override;
    // A process-wide instance for objects built without a clock.
    static Clock& instance();
};

} // namespace tarvex
