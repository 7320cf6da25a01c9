#include "platform/SecretStore.h"

#include "core/Json.h"
#include "platform/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tarvex {

FileSecretStore::FileSecretStore(QString filePath, std::unique_ptr<SecretCipher> cipher)
    : path_(std::move(filePath)), cipher_(std::move(cipher))
{
}

bool FileSecretStore::ensureLoaded()
{
    if (loaded_)
        return true;
    QFile f(path_);
    if (!f.exists()) {
        loaded_ = true;
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcPlatform) << "secret store: cannot read" << path_;
        return false;
    }
    const QByteArray sealed = f.readAll();
    f.close();
    std::map<QString, QString> values;
    bool ok = false;
    if (auto plain = cipher_->open(sealed)) {
        try {
            const Json map = json::parseObject(std::string_view(plain->constData(), static_cast<size_t>(plain->size())));
            ok = true;
            for (const auto& [k, v] : map.items()) {
                if (!v.is_string()) {
                    ok = false;
                    break;
                }
                values[QString::fromStdString(k)] = QString::fromStdString(v.get<std::string>());
            }
        } catch (const JsonError&) {
            ok = false;
        }
    }
    if (!ok) {
        qCWarning(lcPlatform) << "secret store: file cannot be decrypted or parsed; deleting it";
        QFile::remove(path_);
        values.clear();
    }
    values_ = std::move(values);
    loaded_ = true;
    return true;
}

bool FileSecretStore::save(const std::map<QString, QString>& values)
{
    Json map = Json::object();
    for (const auto& [k, v] : values)
        map[k.toStdString()] = v.toStdString();
    const auto sealed = cipher_->seal(QByteArray::fromStdString(json::write(map)));
    if (!sealed) {
        qCWarning(lcPlatform) << "secret store: encryption failed";
        return false;
    }
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) {
        qCWarning(lcPlatform) << "secret store: cannot open for writing" << path_;
        return false;
    }
    f.write(*sealed);
    if (!f.commit()) {
        qCWarning(lcPlatform) << "secret store: write failed" << path_;
        return false;
    }
    return true;
}

std::optional<QString> FileSecretStore::read(const QString& key)
{
    if (!ensureLoaded())
        return std::nullopt;
    auto it = values_.find(key);
    if (it == values_.end())
        return std::nullopt;
    return it->second;
}

bool FileSecretStore::write(const QString& key, const QString& value)
{
    if (!ensureLoaded())
        return false;
    auto next = values_;
    next[key] = value;
    if (!save(next))
        return false;
    values_ = std::move(next);
    return true;
}

bool FileSecretStore::remove(const QString& key)
{
    if (!ensureLoaded())
        return false;
    if (!values_.count(key))
        return true;
    auto next = values_;
    next.erase(key);
    if (!save(next))
        return false;
    values_ = std::move(next);
    return true;
}

} // namespace tarvex
