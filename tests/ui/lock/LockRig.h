#pragma once
// A loaded lock with every outside part faked (preferences in memory, the
// secret store, the system's verification, the lifecycle and the clock),
// and the English catalogue as the window's messages.

#include "fakes/FakeAppLifecycle.h"
#include "fakes/FakeClock.h"
#include "fakes/FakeUserVerifier.h"
#include "fakes/MemorySecretStore.h"
#include "fakes/TaskRunner.h"
#include "l10n/L10n.h"
#include "lock/LockProvider.h"
#include "platform/PreferenceStore.h"

#include <QTest>

#include <memory>

namespace tarvex::test {

// Sets the PIN and waits until it is stored; its answer.
inline bool setPinNow(LockProvider& lock, const QString& pin)
{
    return run(lock.setPin(pin)).value.value_or(false);
}

struct LockRig {
    L10n l10n{{QStringLiteral("en")}};
    PreferenceStore prefs;
    MemorySecretStore secrets;
    FakeUserVerifier verifier;
    FakeAppLifecycle lifecycle;
    FakeClock clock;
    LockProvider lock{prefs, secrets, verifier, lifecycle, clock};

    LockRig()
    {
        L10n::setInstance(&l10n);
        lock.load();
    }
    ~LockRig() { L10n::setInstance(nullptr); }
    Q_DISABLE_COPY_MOVE(LockRig)

    // A stored PIN, the app locked as at a start.
    void lockedWith(const QString& pin)
    {
        QVERIFY(setPinNow(lock, pin));
        lock.lockNow();
        QVERIFY(lock.locked());
    }
    int reads(const QString& key) const { return int(secrets.log.count(QStringLiteral("read:") + key)); }
};

} // namespace tarvex::test
