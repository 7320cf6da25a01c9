/*
 * Looks a host up with QHostInfo and turns its callback into an awaitable yes or no.
 */
#include "platform/NameResolver.h"

#include <QCoroFuture>
#include <QHostInfo>
#include <QPromise>

#include <memory>

namespace tarvex {

QCoro::Task<bool> SystemNameResolver::resolves(QString host)
{
    // Shared, since QPromise cannot be copied and the callback must keep it until the answer
    // comes.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    QFuture<bool> future = promise->future();
    QHostInfo::lookupHost(host, [promise](const QHostInfo& info) {
        promise->addResult(info.error() == QHostInfo::NoError && !info.addresses().isEmpty());
        promise->finish();
    });
    co_return co_await future;
}

} // namespace tarvex
