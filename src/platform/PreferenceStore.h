#pragma once
// The per-user preference store: one JSON object in a file. A change takes
// effect in memory at once; the file is rewritten whole and atomically on a
// writer thread of the store's own, changes that arrive together in one write,
// so a setter never waits on the disk and a crash mid-write keeps the old
// file. The last state is written before the store goes.
//
// One thread (the UI thread) reads and changes it.

#include "core/Json.h"
#include "platform/BackgroundFileWriter.h"

#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace tarvex {

class PreferenceStore final {
public:
    // File name inside the application-support folder.
    static constexpr const char* kFileName = "preferences.json";

    // A store backed by `filePath`; an empty path keeps everything in memory.
    // `writer` sets how the file is written (tests slow it down or fail it).
    explicit PreferenceStore(QString filePath = {}, BackgroundFileWriter::Options writer = {});
    // Writes what is still owed, then returns.
    ~PreferenceStore();
    Q_DISABLE_COPY_MOVE(PreferenceStore)

    // A value of another type than asked for reads as absent.
    std::optional<bool> getBool(const QString& key) const;
    std::optional<qint64> getInt(const QString& key) const;
    std::optional<QString> getString(const QString& key) const;
    std::optional<QStringList> getStringList(const QString& key) const;
    bool contains(const QString& key) const;

    // Each setter changes the value at once and has the file rewritten
    // later (not when the value is the one already held). False while the
    // file cannot be written: the last write failed (and was logged); the
    // value is kept for this run and the next change tries again.
    bool setBool(const QString& key, bool value);
    bool setInt(const QString& key, qint64 value);
    bool setString(const QString& key, const QString& value);
    bool setStringList(const QString& key, const QStringList& value);
    bool remove(const QString& key);

    const QString& filePath() const { return path_; }

    // Waits until every change so far is in the file or its write failed;
    // true when the file holds them. For tests and tools: nothing on the UI
    // thread needs it.
    bool flush();

private:
    void load();
    bool set(const QString& key, Json value);
    bool changed();

    QString path_;
    // The writer thread copies them under the lock and renders the copy
    // outside it; this thread changes them under the lock and reads them
    // without.
    mutable std::mutex mutex_;
    Json data_ = Json::object();
    // Lists of texts, kept as they were given (or read) and turned into JSON
    // only by the writer, so that a list of thousands of texts (the account's
    // server keys) costs a setter a comparison and the writer's copy a
    // reference. Their keys hold null in data_, which keeps their place.
    std::map<std::string, QStringList> lists_;
    std::unique_ptr<BackgroundFileWriter> writer_;
};

} // namespace tarvex
