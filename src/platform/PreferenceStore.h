#pragma once
// The per-user preference store: one JSON object in a file, rewritten whole
// and atomically on each change, so a crash mid-write keeps the old file.

#include "core/Json.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tarvex {

class PreferenceStore final {
public:
    // File name inside the application-support folder.
    static constexpr const char* kFileName = "preferences.json";

    // A store backed by `filePath`; an empty path keeps everything in memory.
    explicit PreferenceStore(QString filePath = {});
    Q_DISABLE_COPY_MOVE(PreferenceStore)

    // A value of another type than asked for reads as absent.
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    bool contains(const QString& key) const;

    // Each setter writes the whole file; false when the write failed (the
    // value is still kept in memory for this run).
    bool setBool(const QString& key, bool value);
    bool setInt(const QString& key, qint64 value);
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);

    const QString& filePath() const { return path_; }

private:
    void load();
    bool set(const QString& key, Json value);
    bool flush();

    QString path_;
    Json data_ = Json::object();
};

} // namespace tarvex
