/*
 * Checks the gate that picks which page the window shows from five flags about account, session
 * and lock. Two data tables exercise its static functions: one maps flags to a page, the other
 * maps a decided page and the page before it to what lies beneath. A third test drives a live gate
 * through sign-in, unlock, relock and sign-out, where each step builds on the state the previous
 * one left. The remaining tests cover the wide-layout limits and the platform tag.
 */
#include "core/HostPlatform.h"
#include "ui/AuthGate.h"
#include "ui/WideLayout.h"

#include <QSignalSpy>
#include <QTest>

#include <limits>

using namespace tarvex;
using Page = AuthGate::Page;

// Lets Page values travel through the test data columns; the macro belongs at global scope, hence
// the qualified name.
Q_DECLARE_METATYPE(tarvex::AuthGate::Page)

class AuthGateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void table_data()
    {
        QTest::addColumn<bool>("accountLoaded");
        QTest::addColumn<bool>("hasSession");
        QTest::addColumn<bool>("lockLoaded");
        QTest::addColumn<bool>("hasPin");
        QTest::addColumn<bool>("locked");
        QTest::addColumn<Page>("page");
        // The account decides first: its spinner shows even when the lock loaded first.
        QTest::newRow("account loading, lock loaded") << false << false << true << true << true << Page::Spinner;
        QTest::newRow("account loading, session cached") << false << true << true << false << false << Page::Spinner;
        QTest::newRow("no session") << true << false << true << true << true << Page::Login;
        // Without a session the lock's state is irrelevant, so Login does not wait for it to load.
        QTest::newRow("no session, lock loading") << true << false << false << false << false << Page::Login;
        // Showing Main here would expose the window before it is known whether a PIN guards it.
        QTest::newRow("session, lock loading") << true << true << false << true << true << Page::Spinner;
        QTest::newRow("session, pin, locked") << true << true << true << true << true << Page::PinLock;
        QTest::newRow("session, pin, unlocked") << true << true << true << true << false << Page::Main;
        QTest::newRow("session, no pin") << true << true << true << false << false << Page::Main;
        // The locked flag counts only together with a PIN; otherwise the user would face a lock
        // with no PIN to enter.
        QTest::newRow("session, no pin, stale lock flag") << true << true << true << false << true << Page::Main;
    }
    void table()
    {
        QFETCH(bool, accountLoaded);
        QFETCH(bool, hasSession);
        QFETCH(bool, lockLoaded);
        QFETCH(bool, hasPin);
        QFETCH(bool, locked);
        QFETCH(Page, page);
        // The five bools are passed by position, so swapping two would still compile; keep them in
        // the order of the columns.
        QCOMPARE(AuthGate::decide({accountLoaded, hasSession, lockLoaded, hasPin, locked}), page);
    }

    // The lock covers the window: the main window stays beneath a lock
    // that comes over it, and a lock at start has nothing beneath.
    void beneathTheLock_data()
    {
        QTest::addColumn<Page>("decided");
        QTest::addColumn<Page>("before");
        QTest::addColumn<Page>("beneath");
        QTest::newRow("locked over the main window") << Page::PinLock << Page::Main << Page::Main;
        QTest::newRow("locked at start") << Page::PinLock << Page::Spinner << Page::Spinner;
        // Login is not kept under the lock: only Main survives being covered, and any other
        // earlier page in these rows becomes Spinner.
        QTest::newRow("locked right after signing in") << Page::PinLock << Page::Login << Page::Spinner;
        QTest::newRow("unlocked") << Page::Main << Page::Main << Page::Main;
        QTest::newRow("signed out under the lock") << Page::Login << Page::Main << Page::Login;
        QTest::newRow("loading") << Page::Spinner << Page::Main << Page::Spinner;
    }
    void beneathTheLock()
    {
        QFETCH(Page, decided);
        QFETCH(Page, before);
        QFETCH(Page, beneath);
        QCOMPARE(AuthGate::pageBeneath(decided, before), beneath);
    }

    void rebuildsWhenTheInputsNotify()
    {
        GateInputs in;
        // The gate reads the inputs through this reference, so edits to them show up at the next
        // refresh, and they must be declared before the gate to outlive it.
        AuthGate gate([&in] { return in; });
        QSignalSpy changed(&gate, &AuthGate::changed);
        QSignalSpy withSession(&gate, &AuthGate::rebuiltWithSession);
        QCOMPARE(gate.page(), Page::Spinner);

        in.accountLoaded = true;
        gate.refresh();
        QCOMPARE(gate.page(), Page::Login);
        QCOMPARE(withSession.count(), 0);

        // Signing in: every rebuild with a session asks for a fresh error callback.
        in.hasSession = true;
        in.lockLoaded = true;
        in.hasPin = true;
        in.locked = true;
        gate.refresh();
        QCOMPARE(gate.page(), Page::PinLock);
        QVERIFY(gate.lockShown());
        QCOMPARE(gate.beneath(), Page::Spinner);
        in.locked = false;
        gate.refresh();
        QCOMPARE(gate.page(), Page::Main);
        QVERIFY(!gate.lockShown());
        QCOMPARE(withSession.count(), 2);
        // Spinner to Login, Login to PinLock, PinLock to Main: three changes, while only the last
        // two refreshes had a session.
        QCOMPARE(changed.count(), 3);

        // Locked again: covered, not replaced.
        in.locked = true;
        gate.refresh();
        QVERIFY(gate.lockShown());
        QCOMPARE(gate.beneath(), Page::Main);
        in.locked = false;
        gate.refresh();
        QCOMPARE(withSession.count(), 4);

        in.hasSession = false;
        gate.refresh();
        QCOMPARE(gate.page(), Page::Login);
        QCOMPARE(gate.beneath(), Page::Login);
        QVERIFY(!gate.signedIn());
        // Signing out rebuilds without a session, so the count stays at the four signed-in
        // refreshes.
        QCOMPARE(withSession.count(), 4);
    }

    void wideLayout_data()
    {
        QTest::addColumn<double>("w");
        QTest::addColumn<double>("h");
        QTest::addColumn<bool>("wide");
        QTest::newRow("1000x599") << 1000.0 << 599.0 << false;
        // Both limits are inclusive: 720 by 600 is wide, while 719 or 599 on either side is not.
        QTest::newRow("720x600") << 720.0 << 600.0 << true;
        QTest::newRow("719x900") << 719.0 << 900.0 << false;
        QTest::newRow("1280x800") << 1280.0 << 800.0 << true;
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << 800.0 << false;
        // Infinity would pass a plain minimum check, so this row requires non-finite sizes to be
        // turned down explicitly.
        QTest::newRow("infinite") << std::numeric_limits<double>::infinity() << 800.0 << false;
    }
    void wideLayout()
    {
        QFETCH(double, w);
        QFETCH(double, h);
        QFETCH(bool, wide);
        QCOMPARE(isWideLayout(w, h), wide);
    }

    void platformTag() { QCOMPARE(HostPlatform::instance().tag(), QStringLiteral("windows")); }
};

// Runs on a core application without a GUI, so tests added here cannot create windows or widgets.
QTEST_GUILESS_MAIN(AuthGateTest)
#include "AuthGateTest.moc"
