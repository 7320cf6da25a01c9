#pragma once
#include "platform/AppLifecycle.h"

namespace tarvex::test {

// A lifecycle the test drives: `moveTo` passes through the states in
// between as the real one does; `send` delivers exactly one notification.
class FakeAppLifecycle final : public AppLifecycle {
public:
    using AppLifecycle::AppLifecycle;
    using AppLifecycle::moveTo;
    void send(State s) { Q_EMIT stateChanged(s); }
};

} // namespace tarvex::test
