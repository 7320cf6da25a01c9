#pragma once
// One large value kept alone in a secret store of its own (the server list,
// the account's configuration): every call on it runs on a worker thread,
// one at a time, in the order it was asked for, so that the last value asked
// for is the one that stays and the UI thread never waits on the disk.
//
// The store given here must be used by nothing else. The destructor waits
// for the calls still running, so the store may go right after it.

#include "core/SerialWorker.h"
#include "platform/SecretStore.h"

#include <QFuture>
#include <QString>

#include <type_traits>
#include <utility>

namespace tarvex {

class StoredValue final {
public:
    StoredValue(SecretStore& store, QString key) : store_(store), key_(std::move(key)) {}
    Q_DISABLE_COPY_MOVE(StoredValue)

    // Runs `call(store, key)` on a worker in its turn.
    template<typename F>
    auto run(F call) -> QFuture<std::invoke_result_t<F&, SecretStore&, const QString&>>
    {
        SecretStore* store = &store_;
        return worker_.run([store, key = key_, call = std::move(call)]() mutable { return call(*store, key); });
    }

    // True once removed.
    QFuture<bool> clear()
    {
        return run([](SecretStore& store, const QString& key) { return store.remove(key); });
    }
    // Resolves when every call asked for so far has ended.
    QFuture<void> idle() const { return worker_.idle(); }

private:
    SecretStore& store_;
    const QString key_;
    SerialWorker worker_; // last: waits for the calls that use the store
};

} // namespace tarvex
