#pragma once
#include "core/Clock.h"

namespace tarvex::test {

// A clock that moves only when told to.
class FakeClock final : public Clock {
public:
    explicit FakeClock(qint64 wallStartMs = 1'700'000'000'000, qint64 monoStartMs = 1'000)
        : wall_(wallStartMs), mono_(monoStartMs) {}
    qint64 wallMs() const override { return wall_; }
    qint64 monotonicMs() const override { return mono_; }
    // Moves both clocks forward.
    void advance(qint64 ms) { wall_ += ms; mono_ += ms; }
    // Moves only the wall clock (a time change or a sleep that the monotonic clock skipped).
    void setWall(qint64 ms) { wall_ = ms; }
    void advanceWall(qint64 ms) { wall_ += ms; }

private:
    qint64 wall_;
    qint64 mono_;
};

} // namespace tarvex::test
