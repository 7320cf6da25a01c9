#include "app/Startup.h"

#include "backend/UserAgent.h"
#include "core/TimeLimit.h"
#include "engine/Log.h"
#include "engine/TarvexBridge.h"
#include "engine/TarvexFFI.h"

namespace tarvex {

QCoro::Task<void> prepareProcess(std::chrono::milliseconds repairLimit)
{
    // 2. The client's identification for every backend request.
    UserAgent::init();
    // 3. The native engine: logs whether the library opened; never fails.
    TarvexFFI::init();
    // 4. Repair network state left by an earlier run; failures are only logged.
    QCoro::Task<bool> repairing = []() -> QCoro::Task<bool> {
        QCoro::Task<void> repair = TarvexBridge::recoverNetworking();
        co_await repair;
        co_return true;
    }();
    QCoro::Task<std::optional<bool>> limited = awaitWithin(std::move(repairing), repairLimit);
    const std::optional<bool> repaired = co_await limited;
    if (!repaired)
        qCWarning(lcEngine).noquote() << "[startup] network repair did not answer within "
                + QString::number(repairLimit.count()) + " ms; starting without it";
}

} // namespace tarvex
