/*
 * Queues the load, the save and the removal of one text through the same stored value, so that
 * they take effect in the order they were asked for. Parsing belongs to the load call itself: the
 * future resolves with finished JSON, or with none.
 */
#include "account/AccountConfigStore.h"

#include "account/Log.h"
#include "platform/SecretStore.h"

namespace tarvex {

AccountConfigStore::AccountConfigStore(SecretStore& store) : value_(store, QString::fromLatin1(kKey)) {}

AccountConfigStore::~AccountConfigStore() = default;

QFuture<AccountConfigStore::Loaded> AccountConfigStore::load(std::optional<QString> olderCopy)
{
    return value_.run([olderCopy = std::move(olderCopy)](SecretStore& store, const QString& key) {
        Loaded out;
        const StoredText stored = readTakingOver(store, key, olderCopy);
        // Noted before the parse, so a copy that was moved but cannot be parsed still counts as
        // moved, and the cache removes the old one.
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
    return value_.run(
        [text = std::move(text)](SecretStore& store, const QString& key) { return store.write(key, text); });
}

QFuture<bool> AccountConfigStore::clear()
{
    return value_.clear();
}

} // namespace tarvex
