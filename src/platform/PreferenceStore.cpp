/*
 * Keeps preferences in memory as JSON and hands each real change to a background writer that saves
 * the whole state. String lists live apart in lists_, with a null under the same name in data_ so
 * that the key still counts as present; the writer's render puts the two together again. Changes
 * to both maps are made under mutex_, because render copies them on the writer thread. The getters
 * take no lock, so they must run on the thread that makes the changes.
 */
#include "platform/PreferenceStore.h"

#include "platform/Log.h"

#include <QDateTime>
#include <QFile>

#include <algorithm>

namespace tarvex {

PreferenceStore::PreferenceStore(QString filePath, BackgroundFileWriter::Options writer) : path_(std::move(filePath))
{
    // Loads before the writer exists, so no other thread can see the maps yet.
    load();
    // Without a path there is no writer: the store lives in memory alone and its changes report
    // success.
    if (path_.isEmpty())
        return;
    writer.what = QStringLiteral("preferences");
    writer_ = std::make_unique<BackgroundFileWriter>(
        path_,
        [this]() -> std::optional<QByteArray> {
            Json data;
            std::map<std::string, QStringList> lists;
            {
                std::lock_guard lock(mutex_);
                data = data_;
                lists = lists_; // shared, not copied
            }
            // Runs outside the lock, so a change on the other thread does not wait for the
            // conversion and the text.
            for (const auto& [name, list] : lists)
                data[name] = json::fromStringList(list);
            return QByteArray::fromStdString(json::write(data));
        },
        std::move(writer));
}

PreferenceStore::~PreferenceStore()
{
    // The writer's destructor writes the last state while data_ still lives.
    writer_.reset();
}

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
    } catch (const JsonError& e) {
        // Keep the damaged file for inspection and start afresh.
        const QString aside = path_ + ".corrupt-" + QString::number(QDateTime::currentMSecsSinceEpoch());
        const bool moved = QFile::rename(path_, aside);
        qCWarning(lcPlatform).noquote() << "preferences: file is not a JSON object (" << e.what() << "); "
                                        << (moved ? "moved aside to " + aside : QStringLiteral("could not move it aside"));
        data_ = Json::object();
        return;
    }
    for (auto& [name, value] : data_.items()) {
        // An empty array passes too and becomes an empty list; a mixed one such as ["a", 1] stays
        // in data_.
        if (!value.is_array() || !std::all_of(value.begin(), value.end(), [](const Json& v) { return v.is_string(); }))
            continue;
        QStringList list;
        list.reserve(static_cast<qsizetype>(value.size()));
        for (const Json& v : value)
            list.push_back(QString::fromStdString(v.get<std::string>()));
        lists_[name] = std::move(list);
        value = nullptr;
    }
}

bool PreferenceStore::flush()
{
    return writer_ ? writer_->flush() : true;
}

bool PreferenceStore::changed()
{
    if (!writer_)
        return true;
    writer_->changed();
    // Reports the last finished write, which need not include the change just made; flush() waits
    // for that.
    return !writer_->lastWriteFailed();
}

bool PreferenceStore::set(const QString& key, Json value)
{
    // A stored list shows as null in data_, so setting null over it would look unchanged without
    // the check of lists_.
    std::string name = key.toStdString();
    // The same value again changes nothing and writes nothing.
    if (auto it = data_.find(name); it != data_.end() && *it == value && !lists_.count(name))
        return !writer_ || !writer_->lastWriteFailed();
    {
        std::lock_guard lock(mutex_);
        // Erased before name is moved from below; a leftover list would override the new value in
        // render.
        lists_.erase(name);
        data_[std::move(name)] = std::move(value);
    }
    return changed();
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
    const std::string name = key.toStdString();
    if (auto list = lists_.find(name); list != lists_.end())
        return list->second;
    // An array given to set(), or left here by load() as mixed, is read from data_; one element
    // that is not a string makes the whole answer none.
    auto it = data_.find(name);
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
    std::string name = key.toStdString();
    if (auto it = lists_.find(name); it != lists_.end() && it->second == value)
        return !writer_ || !writer_->lastWriteFailed();
    {
        std::lock_guard lock(mutex_);
        // The placeholder replaces any earlier value, and is set before name is moved from.
        data_[name] = nullptr;
        lists_[std::move(name)] = value;
    }
    return changed();
}

bool PreferenceStore::remove(const QString& key)
{
    {
        const std::string name = key.toStdString();
        std::lock_guard lock(mutex_);
        lists_.erase(name);
        // A list's placeholder counts as erased, so 0 means the key was not there and there is
        // nothing new to write.
        if (data_.erase(name) == 0)
            return !writer_ || !writer_->lastWriteFailed();
    }
    return changed();
}

} // namespace tarvex
