/*
 * Keeps a map of secrets in memory and in one sealed file. Reads and changes first go through
 * ensureLoaded(), which reads the file, unseals it and parses the JSON into values_; saving runs
 * the other way, from map to JSON to sealed bytes to an atomic write. With a writer_, a change
 * alters the map under mutex_ and the writer thread seals a copy later; without one, the change is
 * made on a copy, saved, and kept only if the save succeeded. forget() then drops the map in
 * Uncached mode.
 */
#include "platform/SecretStore.h"

#include "core/Json.h"
#include "platform/BackgroundFileWriter.h"
#include "platform/Log.h"
#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace tarvex {

StoredText readTakingOver(SecretStore& store, const QString& key, const std::optional<QString>& olderCopy)
{
    StoredText out;
    out.text = store.read(key);
    if (!olderCopy)
        return out;
    // A stored value wins: with "B" in the store and "A" as the older copy, "B" is returned and
    // "A" still counts as moved, so the caller may drop it.
    if (out.text)
        out.olderCopyMoved = true;
    else {
        out.olderCopyMoved = store.write(key, *olderCopy);
        out.text = olderCopy;
    }
    return out;
}

FileSecretStore::FileSecretStore(QString filePath, std::unique_ptr<SecretCipher> cipher, Writes writes)
    : path_(std::move(filePath)), uncached_(writes == Writes::Uncached), cipher_(std::move(cipher))
{
    // writer_ stays null for Immediate and Uncached, and the other methods pick their path by
    // that.
    if (writes != Writes::Background)
        return;
    BackgroundFileWriter::Options options;
    options.what = QStringLiteral("secret store");
    writer_ = std::make_unique<BackgroundFileWriter>(
        path_,
        [this]() -> std::optional<QByteArray> {
            std::map<QString, QString> values;
            {
                std::lock_guard lock(mutex_);
                values = values_; // the texts are shared, not copied
            }
            return sealed(values);
        },
        std::move(options));
}

FileSecretStore::~FileSecretStore()
{
    // The last state is sealed and written while the map and the cipher live.
    writer_.reset();
}

bool FileSecretStore::flush()
{
    return writer_ ? writer_->flush() : true;
}

bool FileSecretStore::ensureLoaded()
{
    if (loaded_)
        return true;
    QFile f(path_);
    if (!f.exists()) {
        // No file yet means an empty store, not a failure, so a first write can go ahead.
        loaded_ = true;
        return true;
    }
    if (!f.open(QIODevice::ReadOnly)) {
        qCWarning(lcPlatform) << "secret store: cannot read" << path_;
        // loaded_ stays false, so the next call tries again and a write is refused rather than
        // replacing the unread file with a map of its one key.
        return false;
    }
    const QByteArray sealed = f.readAll();
    f.close();
    std::map<QString, QString> values;
    bool ok = false;
    if (auto plain = cipher_->open(sealed)) {
        // The server list alone runs to megabytes of escaped text: read
        // straight into its pairs, not through a JSON tree.
        if (auto pairs = json::parseStringMap(std::string_view(plain->constData(), static_cast<size_t>(plain->size())))) {
            ok = true;
            for (auto& [k, v] : *pairs)
                values[QString::fromStdString(k)] = QString::fromStdString(v);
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

std::optional<QByteArray> FileSecretStore::sealed(const std::map<QString, QString>& values)
{
    Json map = Json::object();
    for (const auto& [k, v] : values)
        map[k.toStdString()] = v.toStdString();
    auto out = cipher_->seal(QByteArray::fromStdString(json::write(map)));
    if (!out)
        qCWarning(lcPlatform) << "secret store: encryption failed";
    return out;
}

bool FileSecretStore::save(const std::map<QString, QString>& values)
{
    const auto sealed = this->sealed(values);
    if (!sealed)
        return false;
    const QString error = BackgroundFileWriter::writeAtomically(path_, *sealed);
    if (!error.isEmpty()) {
        qCWarning(lcPlatform).noquote() << "secret store:" << error;
        return false;
    }
    return true;
}

void FileSecretStore::forget()
{
    // Clearing loaded_ with the map makes the next call read the file again; an empty map still
    // marked loaded would pass for an empty store.
    if (!uncached_)
        return;
    values_.clear();
    loaded_ = false;
}

std::optional<QString> FileSecretStore::read(const QString& key)
{
    if (!ensureLoaded())
        return std::nullopt;
    auto it = values_.find(key);
    // Copied out before forget(), which may clear the map and leave `it` dangling.
    std::optional<QString> out = it == values_.end() ? std::nullopt : std::optional<QString>(it->second);
    forget();
    return out;
}

bool FileSecretStore::change(const QString& key, const std::optional<QString>& value)
{
    {
        std::lock_guard lock(mutex_);
        // Erasing an absent key changes nothing, so no write is asked for and the answer is the
        // last write's outcome.
        if (value)
            values_[key] = *value;
        else if (values_.erase(key) == 0)
            return !writer_->lastWriteFailed();
    }
    writer_->changed();
    return !writer_->lastWriteFailed();
}

bool FileSecretStore::write(const QString& key, const QString& value)
{
    if (!ensureLoaded())
        return false;
    if (writer_)
        return change(key, value);
    // Changed on a copy so that a failed save leaves values_ as it was.
    auto next = values_;
    next[key] = value;
    const bool saved = save(next);
    if (saved)
        values_ = std::move(next);
    forget();
    return saved;
}

QFuture<bool> FileSecretStore::writeDurably(const QString& key, const QString& value)
{
    if (!writer_)
        return QtFuture::makeReadyFuture(write(key, value));
    if (!ensureLoaded())
        return QtFuture::makeReadyFuture(false);
    // What change() answers is the previous write's outcome: this one's is
    // that of the write that covers it.
    change(key, value);
    return writer_->whenWritten();
}

QFuture<bool> FileSecretStore::removeDurably(const QString& key)
{
    if (!writer_)
        return QtFuture::makeReadyFuture(remove(key));
    if (!ensureLoaded())
        return QtFuture::makeReadyFuture(false);
    change(key, std::nullopt);
    return writer_->whenWritten();
}

bool FileSecretStore::remove(const QString& key)
{
    if (!ensureLoaded())
        return false;
    if (writer_)
        return change(key, std::nullopt);
    // An absent key is already removed: true, with no sealing or writing.
    if (!values_.count(key)) {
        forget();
        return true;
    }
    auto next = values_;
    next.erase(key);
    const bool saved = save(next);
    if (saved)
        values_ = std::move(next);
    forget();
    return saved;
}

} // namespace tarvex
