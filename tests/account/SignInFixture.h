#pragma once
// An AccountProvider against the stand-in backend in-process, with memory
// stores, a hand-moved clock and fixed device information. The stand-in
// engine answers the provider's engine calls.

#include "account/AccountProvider.h"
#include "account/DeviceIdService.h"
#include "engine/TarvexFFI.h"
#include "fakes/EngineStandin.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeDeviceInfo.h"
#include "fakes/MemorySecretStore.h"
#include "platform/PreferenceStore.h"
#include "standins/BackendHarness.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

namespace tarvex::test {

struct SignInFixture {
    BackendHarness harness;
    FakeClock clock;
    QTemporaryDir dir;
    PreferenceStore prefs;
    MemorySecretStore secrets;
    MemorySecretStore configStore;
    std::shared_ptr<FakeDeviceInfo> info = std::make_shared<FakeDeviceInfo>();
    std::unique_ptr<DeviceIdService> deviceIds;
    AccountProvider::Options options;
    std::unique_ptr<AccountProvider> account;

    SignInFixture()
    {
        TarvexFFI::setLocation({QCoreApplication::applicationDirPath(), TarvexFFI::platformFileName(), QString()});
        EngineStandin::reset();
        info->machine = QStringLiteral("machine-guid-1");
        deviceIds = std::make_unique<DeviceIdService>(secrets, info);
        options.builtInBaseUrl = harness.backend.apiBaseUrl();
        options.logoutLimit = std::chrono::milliseconds(300);
    }
    ~SignInFixture() { EngineStandin::reset(); }

    standin::StandinBackend& backend() { return harness.backend; }
    standin::Account& backendAccount(const char* email) { return *backend().state().accountByEmail(email); }

    // A provider as the root makes it, loaded; waits for the catalogue that
    // loading asks for, so request counts start clean.
    AccountProvider& start()
    {
        account.reset();
        account = std::make_unique<AccountProvider>(
            QStringList(), AccountProvider::Environment{prefs, secrets, configStore, dir.path(), *deviceIds, clock}, options);
        account->load();
        [&] { QTRY_VERIFY(!account->readingStoredConfig()); }();
        if (account->service() && backend().isListening()) {
            [&] { QTRY_VERIFY(account->locations().has_value()); }();
            [&] { QTRY_VERIFY(!account->session() || account->me().has_value()); }();
        }
        backend().clearRequests();
        return *account;
    }

    bool login(const char* email = BackendHarness::kDemoEmail, const char* password = BackendHarness::kDemoPassword)
    {
        const auto out = run(account->login(email, QStringLiteral("en"), password));
        settle();
        return out.ok() && *out.value;
    }

    // Lets the reloads that a step started in the background finish, then
    // starts the request log clean: every request is answered, and each
    // profile read has the subscription read that it starts in the
    // background after it.
    void settle()
    {
        [&] { QTRY_VERIFY_WITH_TIMEOUT(backgroundDone(), 5000); }();
        backend().clearRequests();
    }
    bool backgroundDone()
    {
        int profilesToFollow = 0;
        for (const standin::RecordedRequest& r : backend().requests()) {
            if (r.status == 0)
                return false;
            if (r.route == QLatin1String("/v1/me") && r.status == 200)
                ++profilesToFollow;
            else if (r.route == QLatin1String("/v1/me/billing/subscription") && profilesToFollow > 0)
                --profilesToFollow;
        }
        // A profile read of a session that ended meanwhile starts nothing.
        return profilesToFollow == 0 || !account || !account->session();
    }

    std::optional<QString> secret(const char* key)
    {
        auto it = secrets.values.find(QString::fromLatin1(key));
        if (it == secrets.values.end())
            return std::nullopt;
        return it->second;
    }

    // Moves the clock so that the session expires in `seconds`.
    void expireIn(qint64 seconds)
    {
        clock.advance(account->session()->expiresAt.toMSecsSinceEpoch() - clock.wallMs() - seconds * 1000);
    }
};

} // namespace tarvex::test
