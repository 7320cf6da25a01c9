#include "platform/Log.h"
#include "platform/PrivateFiles.h"
#include "platform/SecretStore.h"

#include <sodium.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <unistd.h>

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
    // The stores of this process share one key file and may seal from
    // several threads at once; the key is made once, under this lock, and
    // put in place only if no other process made it first.
    static std::mutex& creationLock()
    {
        static std::mutex lock;
        return lock;
    }

    // The key in the file; nullopt when there is none or it has the wrong size.
    std::optional<QByteArray> readKeyFile() const
    {
        QFile f(keyPath_);
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        QByteArray k = f.readAll();
        if (k.size() != crypto_secretbox_KEYBYTES) {
            qCWarning(lcPlatform) << "secret store: key file has the wrong size";
            return std::nullopt;
        }
        return k;
    }

    // Writes a new key beside the key file and links it into place; the
    // link fails when the file exists, and the key already there wins.
    bool createKeyFile() const
    {
        QByteArray k(crypto_secretbox_KEYBYTES, Qt::Uninitialized);
        crypto_secretbox_keygen(reinterpret_cast<unsigned char*>(k.data()));
        makePrivateFolder(QFileInfo(keyPath_).absolutePath());
        const QString temp = keyPath_ + QStringLiteral(".new-") + QString::number(QCoreApplication::applicationPid())
            + QLatin1Char('-') + QString::number(quintptr(this), 16);
        const QByteArray tempName = QFile::encodeName(temp);
        const int fd = ::open(tempName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0)
            return false;
        const bool written = ::write(fd, k.constData(), size_t(k.size())) == k.size() && ::fsync(fd) == 0;
        ::close(fd);
        if (written) {
            const QByteArray target = QFile::encodeName(keyPath_);
            if (::link(tempName.constData(), target.constData()) != 0 && errno == EEXIST && !readKeyFile()) {
                // A damaged key file seals nothing: the new key replaces it.
                ::rename(tempName.constData(), target.constData());
            }
        }
        ::unlink(tempName.constData());
        return written;
    }

    bool loadKey(bool createIfMissing)
    {
        std::lock_guard<std::mutex> guard(creationLock());
        if (key_.size() == crypto_secretbox_KEYBYTES)
            return true;
        if (sodium_init() < 0)
            return false;
        if (auto k = readKeyFile()) {
            key_ = *k;
            return true;
        }
        if (!createIfMissing || !createKeyFile())
            return false;
        // Whichever key was put in place first is the one.
        if (auto k = readKeyFile()) {
            key_ = *k;
            return true;
        }
        return false;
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
