#pragma once
#include "platform/SecretStore.h"

#include <QSet>
#include <QStringList>

#include <map>

namespace tarvex::test {

// An in-memory secret store whose reads, writes and deletes can be made to
// fail, per key or for all keys.
class MemorySecretStore final : public SecretStore {
public:
    std::optional<QString> read(const QString& key) override
    {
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
        log.push_back("write:" + key);
        if (failWrites || failingKeys.contains(key))
            return false;
        values[key] = value;
        return true;
    }
    bool remove(const QString& key) override
    {
        log.push_back("remove:" + key);
        if (failRemoves || failingKeys.contains(key))
            return false;
        values.erase(key);
        return true;
    }

    std::map<QString, QString> values;
    bool failReads = false;
    bool failWrites = false;
    bool failRemoves = false;
    QSet<QString> failingKeys;
    QStringList log;
};

} // namespace tarvex::test
