/*
 * Reads and deletes a session kept as one JSON file. Only the path is held, so each call looks at
 * the disk anew. A bad expiry costs just that field, while a missing token voids the record.
 */
#include "account/SessionFileStore.h"

#include "backend/WireReaders.h"
#include "core/Json.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>

namespace tarvex {

SessionFileStore::SessionFileStore(const QString& folder)
    : path_(folder + QLatin1Char('/') + QLatin1String(kFileName))
{
    makePrivateFolder(folder);
}

bool SessionFileStore::exists() const
{
    return QFile::exists(path_);
}

std::optional<SessionFileStore::Record> SessionFileStore::read() const
{
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    const std::optional<Json> parsed = json::tryParse(std::string_view(bytes.constData(), size_t(bytes.size())));
    if (!parsed || !parsed->is_object())
        return std::nullopt;
    const Json& value = *parsed;
    // A number or null under the key counts as missing; get<std::string>() would throw on it.
    auto textOf = [&](const char* key) -> std::optional<QString> {
        const auto it = value.find(key);
        if (it == value.end() || !it->is_string())
            return std::nullopt;
        return QString::fromStdString(it->get<std::string>());
    };
    const auto access = textOf("access");
    const auto refresh = textOf("refresh");
    // Empty texts pass this test; SessionStorage turns them down itself.
    if (!access || !refresh)
        return std::nullopt;
    Record record{*access, *refresh, std::nullopt};
    if (const auto expires = textOf("expires"))
        record.expiresAt = wire::parseIsoTime(*expires);
    return record;
}

bool SessionFileStore::remove() const
{
    // QFile::remove() reports failure for a file that does not exist, so an absent one is answered
    // first as success.
    if (!QFile::exists(path_))
        return true;
    return QFile::remove(path_);
}

} // namespace tarvex
