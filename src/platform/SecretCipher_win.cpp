/*
 * Encrypts and decrypts the secret store's bytes with Windows DPAPI, which manages the key itself,
 * so the config folder passed to the factory goes unused.
 */
#include "platform/SecretStore.h"

#include <windows.h>
#include <dpapi.h>

namespace tarvex {

namespace {

// DPAPI for the current user, no extra entropy.
class DpapiCipher final : public SecretCipher {
public:
    std::optional<QByteArray> seal(const QByteArray& plain) override
    {
        // DATA_BLOB takes a mutable pointer, though DPAPI only reads the input.
        DATA_BLOB in{static_cast<DWORD>(plain.size()), reinterpret_cast<BYTE*>(const_cast<char*>(plain.constData()))};
        DATA_BLOB out{};
        // With CRYPTPROTECT_UI_FORBIDDEN the call fails instead of showing a prompt.
        if (!CryptProtectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::nullopt;
        // DPAPI allocates the output, so it is copied into Qt's memory before LocalFree releases
        // it.
        QByteArray result(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
        LocalFree(out.pbData);
        return result;
    }

    std::optional<QByteArray> open(const QByteArray& sealed) override
    {
        DATA_BLOB in{static_cast<DWORD>(sealed.size()), reinterpret_cast<BYTE*>(const_cast<char*>(sealed.constData()))};
        DATA_BLOB out{};
        if (!CryptUnprotectData(&in, nullptr, nullptr, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
            return std::nullopt;
        QByteArray result(reinterpret_cast<const char*>(out.pbData), static_cast<qsizetype>(out.cbData));
        LocalFree(out.pbData);
        return result;
    }
};

} // namespace

std::unique_ptr<SecretCipher> makePlatformCipher(const QString&) { return std::make_unique<DpapiCipher>(); }

} // namespace tarvex
