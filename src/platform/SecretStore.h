#pragma once
// The encrypted per-user secret store: a JSON map of strings by key.

#include <QByteArray>
#include <QString>

#include <map>
#include <memory>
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
};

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

// The store as a sealed file. A file that cannot be opened or parsed is
// deleted and the store starts empty.
class FileSecretStore final : public SecretStore {
public:
    static constexpr const char* kFileName = "secrets.bin";

    FileSecretStore(QString filePath, std::unique_ptr<SecretCipher> cipher);
    Q_DISABLE_COPY_MOVE(FileSecretStore)

    std::optional<QString> read(const QString& key) override;
    bool write(const QString& key, const QString& value) override;
    bool remove(const QString& key) override;

private:
    bool ensureLoaded();
    bool save(const std::map<QString, QString>& values);

    QString path_;
    std::unique_ptr<SecretCipher> cipher_;
    bool loaded_ = false;
    std::map<QString, QString> values_;
};

} // namespace tarvex
