#include "account/AccountConfigStore.h"

#include "account/Log.h"
#include "platform/SecretStore.h"

namespace tarvex {

AccountConfigStore::AccountConfigStore(SecretStore& store) : store_(store) {}

AccountConfigStore::~AccountConfigStore() = default;

QFuture<AccountConfigStore::Loaded> AccountConfigStore::load(std::optional<QString> olderCopy)
{
    SecretStore* store = &store_;
    return worker_.run([store, olderCopy = std::move(olderCopy)]() {
        Loaded out;
        const StoredText stored = readTakingOver(*store, QString::fromLatin1(kKey), olderCopy);
        out.olderCopyMoved = stored.olderCopyMoved;
        if (olderCopy && !stored.olderCopyMoved)
            qCWarning(lcAccount) << "[account] could not move the configuration cache to its own store";
        if (!stored.text)
            return out;
        try {
            out.config = json::parseObject(*stored.text);
        } catch (const JsonError&) {
            qCInfo(lcAccount) << "[account] the stored configuration is unreadable; it is fetched again";
        }
        return out;
    });
}

QFuture<bool> AccountConfigStore::save(QString text)
{
    SecretStore* store = &store_;
    return worker_.run([store, text = std::move(text)]() { return store->write(QString::fromLatin1(kKey), text); });
}

QFuture<bool> AccountConfigStore::clear()
{
    SecretStore* store = &store_;
    return worker_.run([store]() { return store->remove(QString::fromLatin1(kKey)); });
}

QFuture<void> AccountConfigStore::idle() const
{
    return worker_.idle();
}

} // namespace tarvex
