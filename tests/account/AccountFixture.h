#pragma once
// An account state object over in-memory stores, talking to the stand-in
// backend in-process, signed in as the demo account when asked.

#include "fakes/FakeDeviceInfo.h"
#include "fakes/MemorySecretStore.h"
#include "standins/BackendHarness.h"

#include "account/AccountProvider.h"
#include "account/DeviceIdService.h"
#include "platform/PreferenceStore.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tarvex::test {

using namespace std::chrono_literals;

inline AccountProvider::Options fastAccountOptions(const QString& baseUrl)
{
    AccountProvider::Options o;
    o.builtInBaseUrl = baseUrl;
    o.headLimit = 3s;
    o.streamBackoffStart = 20ms;
    o.streamBackoffMax = 600ms;
    return o;
}

struct AccountFixture {
    explicit AccountFixture(std::optional<AccountProvider::Options> options = std::nullopt)
    {
        options_ = options.value_or(fastAccountOptions(harness.backend.apiBaseUrl()));
        if (options_.builtInBaseUrl.isEmpty())
            options_.builtInBaseUrl = harness.backend.apiBaseUrl();
        restart();
    }

    // A new account object over the same stores, loaded (a restart of the
    // client); by default once the stored configuration has been read.
    void restart(bool waitForStoredConfig = true)
    {
        account.reset();
        account = std::make_unique<AccountProvider>(
            QStringList{}, AccountProvider::Environment{prefs, secrets, configStore, dir.path(), deviceIds}, options_);
        account->load();
        if (waitForStoredConfig)
            [&] { QTRY_VERIFY(!account->readingStoredConfig()); }();
    }

    // A restart after the secret store lost the cached configuration (the session stays).
    void restartWithoutConfig()
    {
        configStore.values.clear();
        prefs.remove(QStringLiteral("tarvex.account.config_etag"));
        restart();
    }

    // Signs in as the demo account; the flow ends after its first refresh.
    bool signIn()
    {
        const auto out = run(account->login(QString::fromLatin1(BackendHarness::kDemoEmail), QStringLiteral("en"),
                                            QString::fromLatin1(BackendHarness::kDemoPassword)));
        return out.ok() && *out.value && account->hasSession();
    }

    void refresh() { run(account->refreshConfig()); }

    QList<standin::RecordedRequest> configRequests() const { return harness.backend.requestsTo(QStringLiteral("/v1/me/config"), "GET"); }
    int streamOpens() const { return harness.backend.hits(QStringLiteral("/v1/me/config/stream")); }
    standin::Account& demo() { return *harness.backend.state().accountByEmail(QString::fromLatin1(BackendHarness::kDemoEmail)); }
    bool pushChange(const Json& patch = Json::object())
    {
        return harness.backend.pushConfigChange(QString::fromLatin1(BackendHarness::kDemoEmail), patch);
    }

    BackendHarness harness;
    QTemporaryDir dir;
    PreferenceStore prefs;  // in memory
    MemorySecretStore secrets;
    MemorySecretStore configStore;
    std::shared_ptr<FakeDeviceInfo> deviceInfo = std::make_shared<FakeDeviceInfo>();
    DeviceIdService deviceIds{secrets, deviceInfo};
    std::unique_ptr<AccountProvider> account;

private:
    AccountProvider::Options options_;
};

} // namespace tarvex::test
