#pragma once
// The encrypted per-user secret store: a JSON map of strings by key.

#include <QByteArray>
#include <QFuture>
#include <QString>

#include <map>
#include <memory>
#include <mutex>
#include <optional>

namespace tarvex {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // nullopt when the key is absent or the store cannot be read.
    virtual std::optional<QString> read(const QString& key) = 0;
    // false when the value could not be stored.
    virtual bool write(const QString& key, const QString& value) = 0;
    // true when the key is gone afterwards (also when it was never there).
    virtual bool remove(const QString& key) = 0;

    // The same, finished only once the change is on disk (or failed to get
    // there): for a change whose outcome the user is told. A store that
    // writes before it returns answers at once.
    virtual QFuture<bool> writeDurably(const QString& key, const QString& value)
    {
        return QtFuture::makeReadyFuture(write(key, value));
    }
    virtual QFuture<bool> removeDurably(const QString& key) { return QtFuture::makeReadyFuture(remove(key)); }
};

// What `store` holds under `key`; when it holds nothing there, an older copy
// kept elsewhere is taken over: written under `key` and read. The older copy
// may be removed where it was once olderCopyMoved is true (also when the
// store held a value of its own). One that cannot be written is still read.
struct StoredText {
    std::optional<QString> text;
    bool olderCopyMoved = false;
};
StoredText readTakingOver(SecretStore& store, const QString& key, const std::optional<QString>& olderCopy);

// Seals and opens the store's bytes for the current user.
class SecretCipher {
public:
    virtual ~SecretCipher() = default;
    virtual std::optional<QByteArray> seal(const QByteArray& plain) = 0;
    // nullopt when the bytes were not sealed for this user (wrong key, damage).
    virtual std::optional<QByteArray> open(const QByteArray& sealed) = 0;
};

// The platform's cipher: DPAPI for the current user on Windows; libsodium
// secretbox with a random key in a 0600 file under `configDir` elsewhere.
std::unique_ptr<SecretCipher> makePlatformCipher(const QString& configDir);

class BackgroundFileWriter;

// The store as a sealed file. A file that cannot be opened or parsed is
// deleted and the store starts empty.
//
// Immediate writes seal and write the file before they return (for a store
// used from worker threads). Background writes change the map at once and
// leave sealing and writing to a writer thread, as the preference store does,
// so the UI thread never waits on the disk; they return false while the file
// cannot be written (the last write failed), and the last state is written
// before the store goes. Uncached is Immediate that keeps nothing in memory
// between calls: each call opens the file again (a store of one large value,
// used from workers, that would otherwise stay in memory for the whole run).
class FileSecretStore final : public SecretStore {
public:
    static constexpr const char* kFileName = "secrets.bin";
    enum class Writes { Immediate, Background, Uncached };

    FileSecretStore(QString filePath, std::unique_ptr<SecretCipher> cipher, Writes writes = Writes::Immediate);
    ~FileSecretStore() override;
    Q_DISABLE_COPY_MOVE(FileSecretStore)

    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& value) override;
    bool remove(const QString& key) override;
    QFuture<bool> writeDurably(const QString& key, const QString& value) override;
    QFuture<bool> removeDurably(const QString& key) override;

    // Background writes: waits until every change so far is written or has
    // failed; true when the file holds them. For tests and tools.
    bool flush();

private:
    bool ensureLoaded();
    std::optional<QByteArray> sealed(const std::map<QString, QString>& values);
    bool save(const std::map<QString, QString>& values);
    bool change(const QString& key, const std::optional<QString>& value);
    void forget();

    QString path_;
    bool uncached_ = false;
    std::unique_ptr<SecretCipher> cipher_;
    bool loaded_ = false;
    // Background writes: the writer reads the map under the lock.
    std::mutex mutex_;
    std::map<QString, QString> values_;
    std::unique_ptr<BackgroundFileWriter> writer_;
};

} // namespace tarvex
