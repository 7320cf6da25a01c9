#include "platform/PreferenceStore.h"

#include "platform/Log.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tarvex {

PreferenceStore::PreferenceStore(QString filePath) : path_(std::move(filePath)) { load(); }

void PreferenceStore::load()
{
    if (path_.isEmpty())
        return;
    QFile f(path_);
    if (!f.exists())
        return;
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcPlatform) << "preferences: cannot read" << path_;
        return;
    }
    const QByteArray bytes = f.readAll();
    f.close();
    try {
        data_ = json::parseObject(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
        return;
    } catch (const JsonError& e) {
        // Keep the damaged file for inspection and start afresh.
        const QString aside = path_ + ".corrupt-" + QString::number(QDateTime::currentMSecsSinceEpoch());
        const bool moved = QFile::rename(path_, aside);
        qCWarning(lcPlatform).noquote() << "preferences: file is not a JSON object (" << e.what() << "); "
                                        << (moved ? "moved aside to " + aside : QStringLiteral("could not move it aside"));
        data_ = Json::object();
    }
}

bool PreferenceStore::flush()
{
    if (path_.isEmpty())
        return true;
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QSaveFile f(path_);
    if (!f.open(QIODevice::WriteOnly)) {
        qCWarning(lcPlatform) << "preferences: cannot open for writing" << path_;
        return false;
    }
    const std::string text = json::write(data_);
    f.write(text.data(), static_cast<qint64>(text.size()));
    if (!f.commit()) {
        qCWarning(lcPlatform) << "preferences: write failed" << path_;
        return false;
    }
    return true;
}

bool PreferenceStore::set(const QString& key, Json value)
{
    data_[key.toStdString()] = std::move(value);
    return flush();
}

std::optional<bool> PreferenceStore::getBool(const QString& key) const
{
    auto it = data_.find(key.toStdString());
    if (it == data_.end() || !it->is_boolean())
        return std::nullopt;
    return it->get<bool>();
}

std::optional<qint64> PreferenceStore::getInt(const QString& key) const
{
    auto it = data_.find(key.toStdString());
    if (it == data_.end() || !json::isInteger(*it))
        return std::nullopt;
    return it->get<qint64>();
}

std::optional<QString> PreferenceStore::getString(const QString& key) const
{
    auto it = data_.find(key.toStdString());
    if (it == data_.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

std::optional<QStringList> PreferenceStore::getStringList(const QString& key) const
{
    auto it = data_.find(key.toStdString());
    if (it == data_.end() || !it->is_array())
        return std::nullopt;
    QStringList out;
    for (const auto& v : *it) {
        if (!v.is_string())
            return std::nullopt;
        out.push_back(QString::fromStdString(v.get<std::string>()));
    }
    return out;
}

bool PreferenceStore::contains(const QString& key) const { return data_.contains(key.toStdString()); }

bool PreferenceStore::setBool(const QString& key, bool value) { return set(key, value); }
bool PreferenceStore::setInt(const QString& key, qint64 value) { return set(key, value); }
bool PreferenceStore::setString(const QString& key, const QString& value) { return set(key, value.toStdString()); }
bool PreferenceStore::setStringList(const QString& key, const QStringList& value)
{
    return set(key, json::fromStringList(value));
}

bool PreferenceStore::remove(const QString& key)
{
    if (data_.erase(key.toStdString()) == 0)
        return true;
    return flush();
}

} // namespace tarvex
