#pragma once
#include "platform/SecretStore.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>

namespace tarvex::test {

// An in-memory secret store whose reads, writes and deletes can be made to
// fail, per key or for all keys. Its calls may come from worker threads: the
// test sets its fields while no worker uses it, and reads what is stored
// meanwhile through stored(). `beforeCall` runs on the calling thread before
// each call (a test holds a worker there).
class MemorySecretStore final : public SecretStore {
public:
    std::optional<QString> read(const QString& key) override
    {
        if (beforeCall)
            beforeCall(key);
        std::lock_guard lock(mutex);
        log.push_back("read:" + key);
        if (failReads || failingKeys.contains(key))
            return std::nullopt;
        auto it = values.find(key);
        if (it == values.end())
            return std::nullopt;
        return it->second;
    }
    bool write(const QString& key, const QString& value) override
    {
        if (beforeCall)
            beforeCall(key);
        std::lock_guard lock(mutex);
        log.push_back("write:" + key);
        if (failWrites || failingKeys.contains(key))
            return false;
        values[key] = value;
        return true;
    }
    bool remove(const QString& key) override
    {
        if (beforeCall)
            beforeCall(key);
        std::lock_guard lock(mutex);
        log.push_back("remove:" + key);
        if (failRemoves || failingKeys.contains(key))
            return false;
        values.erase(key);
        return true;
    }

    std::optional<QString> stored(const QString& key)
    {
        std::lock_guard lock(mutex);
        auto it = values.find(key);
        return it == values.end() ? std::nullopt : std::optional<QString>(it->second);
    }

    // The calls so far, as "read:key", "write:key", "remove:key".
    QStringList calls()
    {
        std::lock_guard lock(mutex);
        return log;
    }

    std::map<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;
    QSet<QString> failingKeys;
    QStringList log;
    std::function<void(const QString& key)> beforeCall;

private:
    std::mutex mutex;
};

} // namespace tarvex::test
