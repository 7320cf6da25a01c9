#include "platform/Log.h"
#include "platform/SecretStore.h"

#include <sodium.h>

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <sys/stat.h>

namespace tarvex {

namespace {

// secretbox over the store's bytes: a random nonce, then the sealed box.
class SodiumCipher final : public SecretCipher {
public:
    explicit SodiumCipher(QString keyPath) : keyPath_(std::move(keyPath)) {}

    std::optional<QByteArray> seal(const QByteArray& plain) override
    {
        if (!loadKey(true))
            return std::nullopt;
        QByteArray out(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + plain.size(), Qt::Uninitialized);
        auto* nonce = reinterpret_cast<unsigned char*>(out.data());
        randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
        crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                              reinterpret_cast<const unsigned char*>(plain.constData()),
                              static_cast<unsigned long long>(plain.size()), nonce,
                              reinterpret_cast<const unsigned char*>(key_.constData()));
        return out;
    }

    std::optional<QByteArray> open(const QByteArray& sealed) override
    {
        if (sealed.size() < static_cast<qsizetype>(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES))
            return std::nullopt;
        if (!loadKey(false))
            return std::nullopt;
        const auto* nonce = reinterpret_cast<const unsigned char*>(sealed.constData());
        const qsizetype boxLen = sealed.size() - crypto_secretbox_NONCEBYTES;
        QByteArray plain(boxLen - crypto_secretbox_MACBYTES, Qt::Uninitialized);
        if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                       nonce + crypto_secretbox_NONCEBYTES,
                                       static_cast<unsigned long long>(boxLen), nonce,
                                       reinterpret_cast<const unsigned char*>(key_.constData()))
            != 0)
            return std::nullopt;
        return plain;
    }

private:
    bool loadKey(bool createIfMissing)
    {
        if (key_.size() == crypto_secretbox_KEYBYTES)
            return true;
        if (sodium_init() < 0)
            return false;
        QFile f(keyPath_);
        if (f.open(QIODevice::ReadOnly)) {
            QByteArray k = f.readAll();
            if (k.size() == crypto_secretbox_KEYBYTES) {
                key_ = k;
                return true;
            }
            qCWarning(lcPlatform) << "secret store: key file has the wrong size";
            if (!createIfMissing)
                return false;
        } else if (!createIfMissing) {
            return false;
        }
        QByteArray k(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
        crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(k.data()));
        QDir().mkpath(QFileInfo(keyPath_).absolutePath());
        QSaveFile out(keyPath_);
        if (!out.open(QIODevice::WriteOnly))
            return false;
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(k);
        if (!out.commit())
            return false;
        ::chmod(QFile::encodeName(keyPath_).constData(), 0600);
        key_ = k;
        return true;
    }

    QString keyPath_;
    QByteArray key_;
};

} // namespace

std::unique_ptr<SecretCipher> makePlatformCipher(const QString& configDir)
{
    return std::make_unique<SodiumCipher>(QDir(configDir).filePath("secret.key"));
}

} // namespace tarvex
