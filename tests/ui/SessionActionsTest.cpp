// The session sequences against the stand-in backend and the stand-in
// engine: the sign-out and the forgotten-PIN reset take their steps in
// order, wait for a hanging stop only up to their limit and let a second
// request join the first; a location chosen while the tunnel runs is taken
// by a refresh and a reconnect, one chosen meanwhile by one more.

#include "fixtures/SignInFixture.h"
#include "fakes/TaskRunner.h"
#include "fixtures/TunnelFixture.h"
#include "fixtures/LockFixture.h"
#include "ui/Notices.h"
#include "ui/SessionActions.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;
using namespace std::chrono_literals;

namespace {

// None is used only in the "second" column, for rows without a second request. It must not reach
// start(), which takes everything but SignOut as a reset.
enum class Road { SignOut, ForgottenPin, None };

// What was already done when each later step showed.
struct Steps {
    // Filled in by signal handlers while the sequence runs: once it has ended all its steps are
    // done and their order can no longer be seen.
    bool serversGoneAtLogout = false;
    bool stopAskedAtLogout = false;
    bool loggedOutAtPinRemoval = false;
    bool pinRemoved = false;
};

} // namespace

// Lets a test data column hold a Road; the macro has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Road)

class SessionActionsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SignInFixture> fx;
    std::unique_ptr<TunnelFixture> tf;
    std::unique_ptr<LockFixture> lockFixture;
    // Points into lockFixture, so it is valid only as long as that fixture lives.
    LockProvider* lock = nullptr;

    QCoro::Task<void> start(SessionActions& session, Road road)
    {
        return road == Road::SignOut ? session.signOut() : session.resetForgottenPin();
    }

private Q_SLOTS:
    // Each row starts signed in, with a tunnel that is not yet connected and a lock that has a
    // PIN.
    void init()
    {
        fx = std::make_unique<SignInFixture>();
        fx->start();
        QVERIFY(fx->login());
        tf = std::make_unique<TunnelFixture>();
        lockFixture = std::make_unique<LockFixture>();
        lockFixture->lockedWith(QStringLiteral("2468"));
        lock = &lockFixture->lock;
    }
    void cleanup()
    {
        // A stop scripted to hang is let go first; otherwise the tunnel could stay in
        // Disconnecting and the wait below would run out.
        EngineStandin::release();
        if (tf)
            QTRY_VERIFY(tf->tunnel->state() != TunnelState::Disconnecting);
        // The pointer is dropped before the fixture that owns its object, and the fixtures go in
        // the reverse order of their making.
        lock = nullptr;
        lockFixture.reset();
        tf.reset();
        fx.reset();
    }

    void signOutStepsInOrderAndBounded_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("stopHangs");
        QTest::addColumn<Road>("second"); // asked while the first runs
        // How many calls of TarvexStopTunnel the whole row may make, a second request included.
        QTest::addColumn<int>("stops");
        QTest::addColumn<bool>("pinLeft");
        QTest::newRow("sign-out") << Road::SignOut << true << false << Road::None << 1 << true;
        QTest::newRow("sign-out, the stop hangs") << Road::SignOut << true << true << Road::None << 1 << true;
        QTest::newRow("sign-out, pressed twice") << Road::SignOut << true << true << Road::SignOut << 1 << true;
        QTest::newRow("forgotten PIN") << Road::ForgottenPin << true << false << Road::None << 1 << false;
        QTest::newRow("forgotten PIN, the stop hangs") << Road::ForgottenPin << true << true << Road::None << 1 << false;
        QTest::newRow("forgotten PIN, tunnel down: no stop") << Road::ForgottenPin << false << false << Road::None << 0
                                                              << false;
        QTest::newRow("forgotten PIN, confirmed twice") << Road::ForgottenPin << true << true << Road::ForgottenPin << 1
                                                        << false;
        // A sign-out alone leaves the PIN, as the first row shows. The reset that joins it must
        // still get the PIN removed, without a second stop.
        QTest::newRow("a reset joins a sign-out: the PIN goes too") << Road::SignOut << true << true
                                                                    << Road::ForgottenPin << 1 << false;
    }
    void signOutStepsInOrderAndBounded()
    {
        QFETCH(Road, road);
        QFETCH(bool, connected);
        QFETCH(bool, stopHangs);
        QFETCH(Road, second);
        QFETCH(int, stops);
        QFETCH(bool, pinLeft);
        // A server is added even in the row that never connects, so that finding none at logout
        // proves the sequence removed it.
        tf->wait(tf->tunnel->addConfig(localServer()));
        if (connected) {
            tf->wait(tf->tunnel->connect());
            QCOMPARE(tf->tunnel->state(), TunnelState::Connected);
        }
        // Scripted only after the connect. The hang lasts until cleanup() releases it, so the
        // sequence can go on only by reaching its own limit.
        if (stopHangs)
            EngineStandin::script("TarvexStopTunnel", {{"hang", true}});

        SessionActions::Limits limits;
        limits.disconnect = 300ms;
        SessionActions session(fx->account.get(), tf->tunnel.get(), lock, limits);
        Steps seen;
        // The handlers capture locals by reference. As this is declared after seen, it is
        // destroyed before it, and no later signal from the fixtures can reach a dead variable.
        QObject watching; // the watches end with this row
        // The signal also comes for other changes, so nothing is recorded while the session still
        // exists.
        connect(fx->account.get(), &AccountProvider::changed, &watching, [&] {
            if (fx->account->hasSession())
                return;
            seen.serversGoneAtLogout = tf->tunnel->configCount() == 0;
            // Compared with the expected number and not with "at least one", so the row with the
            // tunnel down requires that no stop was asked.
            seen.stopAskedAtLogout = count("TarvexStopTunnel") == stops;
        });
        connect(lock, &LockProvider::changed, &watching, [&] {
            // Only the first change without a PIN counts; a later one would overwrite what was
            // true at the moment of removal.
            if (!lock->hasPin() && !seen.pinRemoved) {
                seen.pinRemoved = true;
                seen.loggedOutAtPinRemoval = !fx->account->hasSession();
            }
        });
        QSignalSpy flag(&session, &SessionActions::changed);

        QElapsedTimer clock;
        clock.start();
        std::shared_ptr<Outcome<void>> first = launch(start(session, road));
        std::shared_ptr<Outcome<void>> later;
        // The flag must be up as soon as the request is launched, before the event loop has run
        // again.
        QVERIFY(session.signingOut());
        if (second != Road::None) {
            // Every row with a second request also has a hanging stop, so after 50 ms the first
            // sequence is still inside its 300 ms wait and there is something to join.
            QTest::qWait(50);
            later = launch(start(session, second));
        }
        QTRY_VERIFY(first->finished);
        QVERIFY(first->ok());
        if (second != Road::None) {
            QTRY_VERIFY(later->finished);
            QVERIFY(later->ok());
        }
        if (stopHangs) {
            // The lower bound shows that the stop was really waited for, the upper one that the
            // wait was cut off, as the stop itself never ends here.
            QVERIFY(clock.elapsed() >= 300);
            QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
        }
        QVERIFY(!fx->account->hasSession());
        QVERIFY(seen.serversGoneAtLogout);
        QVERIFY(seen.stopAskedAtLogout);
        QCOMPARE(count("TarvexStopTunnel"), stops);
        QCOMPARE(lock->hasPin(), pinLeft);
        if (!pinLeft)
            QVERIFY(seen.loggedOutAtPinRemoval);
        // One sequence: the flag went on and off once.
        QVERIFY(!session.signingOut());
        // One signal for on and one for off. A joined request that started a sequence of its own
        // would add more.
        QCOMPARE(flag.size(), 2);
    }

    void locationWhileDisconnectedIsTakenAtTheNextConnect()
    {
        SessionActions session(fx->account.get(), tf->tunnel.get(), nullptr);
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        LocationSelection de;
        de.country = QStringLiteral("DE");
        QVERIFY(run(session.chooseLocation(de, QStringLiteral("DE"))).ok());
        QCOMPARE(fx->account->locationSelection().country, std::optional<QString>("DE"));
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("DE — applies on connect"));
        QCOMPARE(notices[0][1].toInt(), 2000);
        // The engine may be started through either of two exports, so the tests add up both
        // counts.
        QCOMPARE(count("TarvexStartTunnel") + count("TarvexStartDesktopVPN"), 0);
        QVERIFY(!session.applyingLocation());
    }

    // Each pass refreshes, stops, then starts; a choice made during a pass is
    // taken by one more, never by a reconnect beside it.
    void locationWhileConnectedReconnects_data()
    {
        QTest::addColumn<bool>("secondChoice");
        QTest::newRow("one choice") << false;
        QTest::newRow("a second choice during the reconnect") << true;
    }
    void locationWhileConnectedReconnects()
    {
        QFETCH(bool, secondChoice);
        tf->wait(tf->tunnel->addConfig(localServer()));
        tf->wait(tf->tunnel->connect());
        QCOMPARE(tf->tunnel->state(), TunnelState::Connected);
        // Passing true empties the call log; otherwise the start made by the connect above would
        // be counted as part of a pass.
        EngineStandin::calls(nullptr, true);
        // Configuration requests made before the choice are dropped too, so the last one examined
        // below belongs to this test.
        fx->backend().clearRequests();

        SessionActions session(fx->account.get(), tf->tunnel.get(), nullptr);
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        LocationSelection de;
        de.country = QStringLiteral("DE");
        std::shared_ptr<Outcome<void>> first = launch(session.chooseLocation(de, QStringLiteral("DE")));
        std::shared_ptr<Outcome<void>> later;
        QVERIFY(session.applyingLocation());
        if (secondChoice) {
            // Once the pass has refreshed and begun to stop.
            QTRY_VERIFY(count("TarvexStopTunnel") > 0);
            // The running pass has already fetched the configuration for DE, so it cannot serve
            // FR. That makes two passes in all: two stops and two starts.
            LocationSelection fr;
            fr.country = QStringLiteral("FR");
            later = launch(session.chooseLocation(fr, QStringLiteral("FR")));
        }
        QTRY_VERIFY_WITH_TIMEOUT(first->finished, 10000);
        QVERIFY(first->ok());
        if (secondChoice) {
            QTRY_VERIFY(later->finished);
            QVERIFY(later->ok());
        }
        QVERIFY(!session.applyingLocation());
        QCOMPARE(tf->tunnel->state(), TunnelState::Connected);
        // A location applied at once posts no notice, unlike one chosen while disconnected.
        QVERIFY(notices.isEmpty());

        const int passes = secondChoice ? 2 : 1;
        QCOMPARE(count("TarvexStopTunnel"), passes);
        QCOMPARE(count("TarvexStartTunnel") + count("TarvexStartDesktopVPN"), passes);
        // Each stop comes after the start before it has ended.
        Json log = EngineStandin::calls(nullptr);
        // Empty until a start has been seen: the first stop has no start before it in the emptied
        // log and is not compared. With two choices, if the first start is done at 4, the second
        // stop must have a seq above 4.
        std::optional<std::uint64_t> lastStartDone;
        int starts = 0;
        for (const Json& call : log) {
            const std::string name = call["export"].get<std::string>();
            if (name == "TarvexStopTunnel" && lastStartDone)
                QVERIFY(call["seq"].get<std::uint64_t>() > *lastStartDone);
            if (name == "TarvexStartTunnel" || name == "TarvexStartDesktopVPN") {
                ++starts;
                lastStartDone = call["done"].get<std::uint64_t>();
            }
        }
        // Confirms that the loop really met the starts, since without them its comparison would
        // never have run.
        QCOMPARE(starts, passes);
        // The last configuration asked for is the last choice's.
        const QList<standin::RecordedRequest> configs = fx->backend().requestsTo(QStringLiteral("/v1/me/config"));
        QVERIFY(!configs.isEmpty());
        // Only the last request is compared, because with two choices the earlier pass rightly
        // asks for DE before FR is asked for.
        QCOMPARE(configs.last().queryValue(QStringLiteral("country")),
                 std::optional<QString>(secondChoice ? "FR" : "DE"));
    }

    // The new location's configuration cannot be fetched: the running tunnel
    // is not restarted on the old one, and the user is told.
    void locationRefreshFailsWhileConnected()
    {
        tf->wait(tf->tunnel->addConfig(localServer()));
        tf->wait(tf->tunnel->connect());
        EngineStandin::calls(nullptr, true);
        // Set only now, so the sign-in and the connect above are not touched by the failure.
        fx->backend().setFault(QStringLiteral("/v1/me/config"), standin::Fault::reply(500));

        SessionActions session(fx->account.get(), tf->tunnel.get(), nullptr);
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        LocationSelection de;
        de.country = QStringLiteral("DE");
        // The failed fetch does not fail the task; it shows only in the notice.
        QVERIFY(run(session.chooseLocation(de, QStringLiteral("DE"))).ok());
        QVERIFY(!session.applyingLocation());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("Sync failed"));
        QCOMPARE(tf->tunnel->state(), TunnelState::Connected);
        QCOMPARE(count("TarvexStopTunnel"), 0);
        QCOMPARE(count("TarvexStartTunnel") + count("TarvexStartDesktopVPN"), 0);
        // The choice itself is kept although its configuration could not be fetched.
        QCOMPARE(fx->account->locationSelection().country, std::optional<QString>("DE"));
        fx->backend().clearFaults();
    }

    // A tap on the power button, or a sign-out, while the new location's
    // configuration is fetched: the tunnel is not started again.
    void locationRefreshThenTheUserStops_data()
    {
        QTest::addColumn<bool>("signOut");
        QTest::newRow("power button") << false;
        QTest::newRow("sign-out") << true;
    }
    void locationRefreshThenTheUserStops()
    {
        QFETCH(bool, signOut);
        tf->wait(tf->tunnel->addConfig(localServer()));
        tf->wait(tf->tunnel->connect());
        EngineStandin::calls(nullptr, true);
        // The delay holds the fetch open long enough for the user's stop to arrive in the middle
        // of it.
        fx->backend().setFault(QStringLiteral("/v1/me/config"), standin::Fault::delay(400));
        // Requests may have been made before the choice, so the wait below looks for a rise above
        // this number and not for a first hit.
        const int configsBefore = fx->backend().hits(QStringLiteral("/v1/me/config"));

        SessionActions session(fx->account.get(), tf->tunnel.get(), nullptr);
        LocationSelection de;
        de.country = QStringLiteral("DE");
        std::shared_ptr<Outcome<void>> choosing = launch(session.chooseLocation(de, QStringLiteral("DE")));
        QTRY_VERIFY(fx->backend().hits(QStringLiteral("/v1/me/config")) > configsBefore);
        QVERIFY(session.applyingLocation());
        // Nothing has been stopped yet, which shows that the choice is still at its fetch when the
        // user steps in.
        QCOMPARE(count("TarvexStopTunnel"), 0);
        std::shared_ptr<Outcome<void>> stopping =
            launch(signOut ? session.signOut() : tf->tunnel->disconnect());
        QTRY_VERIFY_WITH_TIMEOUT(choosing->finished && stopping->finished, 10000);
        // Leaves time for a start that comes late, after both tasks have ended, to show up in the
        // log.
        QTest::qWait(100);
        QVERIFY(!session.applyingLocation());
        QCOMPARE(tf->tunnel->state(), TunnelState::Disconnected);
        QVERIFY2(count("TarvexStartTunnel") + count("TarvexStartDesktopVPN") == 0,
                 qPrintable(json::writeQ(EngineStandin::calls(nullptr))));
        // The power button only stops the tunnel; the session ends only in the sign-out row.
        QCOMPARE(fx->account->hasSession(), !signOut);
    }
};

QTEST_MAIN(SessionActionsTest)
#include "SessionActionsTest.moc"
