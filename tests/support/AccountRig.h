#pragma once
// An account state object on the in-process stand-in backend, signed in or
// out, for the support, announcement and update tests.

#include "account/AccountProvider.h"
#include "account/DeviceIdService.h"
#include "fakes/FakeDeviceInfo.h"
#include "fakes/MemorySecretStore.h"
#include "fakes/TaskRunner.h"
#include "platform/PreferenceStore.h"
#include "standins/BackendHarness.h"

#include <QDateTime>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace tarvex::test {

struct AccountRig {
    BackendHarness harness;
    QTemporaryDir dir;
    PreferenceStore prefs;
    MemorySecretStore secrets;
    MemorySecretStore configStore;
    DeviceIdService deviceIds{secrets, std::make_shared<FakeDeviceInfo>()};
    std::unique_ptr<AccountProvider> account;

    AccountRig()
    {
        AccountProvider::Options options;
        options.builtInBaseUrl = harness.backend.apiBaseUrl();
        account = std::make_unique<AccountProvider>(
            QStringList{}, AccountProvider::Environment{prefs, secrets, configStore, dir.path(), deviceIds}, options);
        account->load();
        [&] { QTRY_VERIFY(!account->readingStoredConfig()); }();
    }

    standin::StandinBackend& backend() { return harness.backend; }

    // Signs in as the demo account with tokens made by the stand-in.
    bool signIn(int validForSec = 900)
    {
        const standin::IssuedTokens tokens = harness.backend.signIn(QString::fromLatin1(BackendHarness::kDemoEmail));
        if (tokens.accessToken.isEmpty())
            return false;
        Session session{tokens.accessToken, tokens.refreshToken, QDateTime::currentDateTime().addSecs(validForSec)};
        return run(account->adoptSession(session)).ok() && account->hasSession();
    }

    standin::Account& demo() { return *harness.backend.state().accountByEmail(QString::fromLatin1(BackendHarness::kDemoEmail)); }

    // The last request to `route`, or an empty one.
    standin::RecordedRequest last(const QString& route, const QByteArray& method = {})
    {
        const auto list = harness.backend.requestsTo(route, method);
        return list.isEmpty() ? standin::RecordedRequest{} : list.last();
    }
};

} // namespace tarvex::test
