// The update check against the stand-in backend: the 6-hour rule with the
// stored time, the manual check's states, the snooze across restarts, the
// offers that are no offer, and the address the banner opens.

#include "fixtures/AccountFixture.h"
#include "fakes/FakeAppLifecycle.h"
#include "fakes/FakeClock.h"
#include "support/UpdateProvider.h"
#include "support/UpdateService.h"

#include "backend/HttpTypes.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using namespace tarvex::standin;
using tarvex::test::run;
using State = AppLifecycle::State;
using CheckState = UpdateProvider::CheckState;

namespace {

// The key under which the backend files faults, hits and requests; the path really sent ends in
// `windows` instead of `:platform`.
constexpr auto kUpdates = "/v1/public/updates/:platform";
// In milliseconds, like the wall clock and the stored check time that it is added to and compared
// with.
constexpr qint64 kHour = 3600 * 1000;

// Holds what outlives one run of the app (the preference file and the backend) and what is
// replaced for each run (the store and the provider). The provider is declared last and so
// destroyed first, before the store, lifecycle and clock it was given.
struct UpdateFixture : test::AccountFixture {
    QString prefsPath = dir.filePath(QStringLiteral("update-prefs.json"));
    std::unique_ptr<PreferenceStore> store = std::make_unique<PreferenceStore>(prefsPath);
    test::FakeAppLifecycle lifecycle;
    test::FakeClock clock;
    std::unique_ptr<UpdateProvider> provider;

    // Begins with an offer newer than the running version and a provider that has no server URL
    // yet, so nothing is sent until a test attaches the account.
    explicit UpdateFixture(QString running = QStringLiteral("0.1.19")) : AccountFixture(defaultTimings) { offer("0.2.0"); rebuild(std::move(running)); }

    // A new run: the same preference file, a new state object.
    void rebuild(QString running = QStringLiteral("0.1.19"))
    {
        // The provider has to go before the store, since it was built on that store.
        provider.reset();
        store.reset(); // the last run's store writes its file as it goes
        store = std::make_unique<PreferenceStore>(prefsPath);
        // The version falls back to 0.1.19 unless it is passed again. `storeLastCheck()` and
        // `attachQuietly()` call this without one, so a test with another running version must not
        // use them after construction.
        provider = std::make_unique<UpdateProvider>(*store, lifecycle, clock, std::move(running));
    }
    // Changes the backend alone and replaces the earlier offer completely; the provider learns of
    // it at its next check.
    void offer(const char* version, const char* url = "{origin}/en/download")
    {
        backend().state().updates = Json{{"windows", Json{{"version", version}, {"url", url}}}};
    }
    // The rebuild is needed because the stored time is read when a provider gets its first server
    // URL. If the write fails, `QVERIFY` leaves this helper before the rebuild and the test is
    // marked as failed.
    void storeLastCheck(qint64 ms) { QVERIFY(store->setInt(UpdateProvider::kLastCheckKey, ms)); rebuild(); }
    int hits() { return backend().hits(kUpdates); }
    // Attaches without letting the automatic check run: the stored time is recent.
    void attachQuietly()
    {
        // An age of zero is well under six hours, so attaching finds no check due. The value must
        // be stored before the rebuild and the rebuild done before attaching.
        store->setInt(UpdateProvider::kLastCheckKey, clock.wallMs());
        rebuild();
        provider->attachAccount(account.get());
    }
    // An empty string stands for no offer, so tests can keep comparing while they wait and need
    // not touch an empty optional.
    QString offered() const { return provider->available() ? provider->available()->version : QString(); }
};

} // namespace

// The clock is a fake one, so hours pass in a single call, and a restart is played by rebuilding
// the provider on the same preference file. Each test slot makes its own fixture, which means hit
// counts start at zero.
class UpdateTest : public QObject {
    Q_OBJECT

    // A request that is due is waited for, however slowly it arrives; one
    // that is not due is given a moment to show up wrongly.
    static void expectHits(UpdateFixture& rig, int hits)
    {
        // The Qt macros return from this helper alone, so after a failure here the calling slot
        // still runs on, already marked as failed.
        if (hits > 0) {
            QTRY_COMPARE(rig.hits(), hits);
        } else {
            QTest::qWait(150);
            QCOMPARE(rig.hits(), 0);
        }
    }

private Q_SLOTS:
    void firstServerUrlChecks()
    {
        UpdateFixture rig;
        QVERIFY(rig.server.ready());
        QSignalSpy changed(rig.provider.get(), &UpdateProvider::changed);
        // No check time is stored yet, and that counts as due, so the first server URL leads to a
        // request.
        rig.provider->attachAccount(rig.account.get());
        QCOMPARE(rig.provider->serviceBaseUrl(), rig.backend().apiBaseUrl());
        QTRY_COMPARE(rig.offered(), QStringLiteral("0.2.0"));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(rig.provider->state(), CheckState::Idle);  // the automatic check leaves the state alone
        QCOMPARE(rig.provider->lastCheckMs(), rig.clock.wallMs());
        // The time is kept in the preferences as well as in the provider, or the six-hour rule
        // would start afresh with each run.
        QCOMPARE(rig.store->getInt(UpdateProvider::kLastCheckKey), rig.clock.wallMs());
        const RecordedRequest r = rig.last(kUpdates);
        QCOMPARE(r.path, QByteArray("/api/v1/public/updates/windows"));
        QCOMPARE(r.header("Accept"), QByteArray("application/json"));
        // The route is public, and the request carries no token.
        QVERIFY(r.header("Authorization").isEmpty());
        QVERIFY(r.header("User-Agent").startsWith("tarvex-windows/"));
        // The same server URL again: no new service, no new check.
        rig.provider->attachAccount(rig.account.get());
        // Seven hours make a check due, yet attaching the same server URL does not send one; only
        // a new URL, a return to the foreground or a direct call does.
        rig.clock.advance(7 * kHour);
        rig.provider->attachAccount(rig.account.get());
        QTest::qWait(100);
        QCOMPARE(rig.hits(), 1);
    }

    void sixHourRule_data()
    {
        QTest::addColumn<qint64>("age");  // how long ago the stored check was; negative: in the future
        QTest::addColumn<bool>("sends");
        // A check is due from an age of six hours on, the limit included: 21,540,000 ms is too
        // young, 21,600,000 ms is enough.
        QTest::newRow("5 h 59 min") << 6 * kHour - 60000 << false;
        QTest::newRow("exactly 6 h") << 6 * kHour << true;
        QTest::newRow("a day") << 24 * kHour << true;
        // A stored time in the future counts as due. If it were simply a small age, a clock once
        // set a year ahead would hold back the automatic check for that year. The `LL` keeps the
        // value a 64-bit integer, which the column type requires.
        QTest::newRow("10 min in the future") << -10 * 60000LL << true;
        QTest::newRow("a year in the future") << -365 * 24 * kHour << true;
    }
    // The same ages are tried in both places where the rule is applied, each with a fresh fixture
    // so that the hits of one do not count for the other.
    void sixHourRule()
    {
        QFETCH(qint64, age);
        QFETCH(bool, sends);
        {
            // The stored time of an earlier run, read at the first server URL.
            UpdateFixture rig;
            // A negative age puts the stored time ahead of the clock: -600,000 gives now plus ten
            // minutes.
            rig.storeLastCheck(rig.clock.wallMs() - age);
            rig.provider->attachAccount(rig.account.get());
            expectHits(rig, sends ? 1 : 0);
        }
        {
            // The time of this run's check, at a return to the foreground
            // (a negative age: the clock was set back since).
            UpdateFixture rig;
            rig.attachQuietly();
            // Here the stored time stays and the clock moves, backwards when the age is negative.
            rig.clock.advanceWall(age);
            rig.lifecycle.moveTo(State::Hidden);
            rig.lifecycle.moveTo(State::Resumed);
            expectHits(rig, sends ? 1 : 0);
        }
    }

    void returnToForegroundChecksWhenDue()
    {
        UpdateFixture rig;
        rig.attachQuietly();
        QTest::qWait(100);
        QCOMPARE(rig.hits(), 0);
        // Exactly the limit since the quiet attach, so the next return has to check.
        rig.clock.advance(6 * kHour);
        // Two returns in quick succession: one request.
        rig.lifecycle.send(State::Resumed);
        rig.lifecycle.send(State::Resumed);
        QTRY_COMPARE(rig.offered(), QStringLiteral("0.2.0"));
        QCOMPARE(rig.hits(), 1);
        // Other lifecycle states do nothing.
        rig.clock.advance(6 * kHour);
        // A check is due again at this point, so the unchanged hit count is owed to the states
        // themselves and not to the six-hour rule.
        rig.lifecycle.send(State::Inactive);
        rig.lifecycle.send(State::Paused);
        QTest::qWait(100);
        QCOMPARE(rig.hits(), 1);
        // No sign-in is needed.
        QVERIFY(!rig.account->hasSession());
    }

    void failedAutomaticCheckKeepsTheTime()
    {
        UpdateFixture rig;
        const qint64 old = rig.clock.wallMs() - 7 * kHour;
        rig.storeLastCheck(old);
        // Stays in force until `clearFaults()`, so a repeated request would fail as well.
        rig.backend().setFault(kUpdates, Fault::closed());
        rig.provider->attachAccount(rig.account.get());
        QTRY_VERIFY(rig.hits() >= 1);
        QTest::qWait(100);
        // If a failure stored the new time, a user who was offline for a moment would wait six
        // hours for the next try.
        QCOMPARE(rig.provider->lastCheckMs(), old);
        QCOMPARE(rig.store->getInt(UpdateProvider::kLastCheckKey), old);
        rig.backend().clearFaults();
        // The clock has not moved since the failure. This check runs only because the old time,
        // seven hours back, was kept.
        rig.lifecycle.send(State::Resumed);
        QTRY_COMPARE(rig.offered(), QStringLiteral("0.2.0"));
    }

    // A reply that says nothing about a newer version means up to date, and that includes the 404
    // and 500 statuses. Only a reply that claims success and cannot be read is an error, and only
    // then does the check time stay as it was.
    void manualCheck_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("completed");
        QTest::newRow("newer") << 200 << QByteArray("{\"platform\":\"windows\",\"version\":\"0.3.1\",\"url\":\"https://t/d\"}")
                               << int(CheckState::Available) << true;
        QTest::newRow("404") << 404 << QByteArray(R"({"error":"no_update"})") << int(CheckState::UpToDate) << true;
        QTest::newRow("500") << 500 << QByteArray() << int(CheckState::UpToDate) << true;
        QTest::newRow("empty version") << 200 << QByteArray("{\"version\":\"\",\"url\":\"https://t/d\"}") << int(CheckState::UpToDate) << true;
        QTest::newRow("no version") << 200 << QByteArray("{\"url\":\"https://t/d\"}") << int(CheckState::UpToDate) << true;
        QTest::newRow("not an object") << 200 << QByteArray(R"(["0.3.1"])") << int(CheckState::UpToDate) << true;
        QTest::newRow("same version") << 200 << QByteArray(R"({"version":"0.1.19"})") << int(CheckState::UpToDate) << true;
        // Version parts are compared as numbers: 9 is less than 19, so 0.1.9 is older than 0.1.19.
        // Compared as text it would look newer.
        QTest::newRow("older version") << 200 << QByteArray(R"({"version":"0.1.9"})") << int(CheckState::UpToDate) << true;
        QTest::newRow("not JSON") << 200 << QByteArray("<html>") << int(CheckState::Error) << false;
        // A version that is there but is a number is an error, whereas an absent or empty one just
        // means no offer.
        QTest::newRow("version of another kind") << 200 << QByteArray(R"({"version":3})") << int(CheckState::Error) << false;
    }
    void manualCheck()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(int, state);
        QFETCH(bool, completed);
        UpdateFixture rig;
        rig.attachQuietly();
        const qint64 before = *rig.provider->lastCheckMs();
        // One hour is too short for the automatic rule, which shows that the manual check goes
        // ahead regardless. It also makes the new time differ from `before`.
        rig.clock.advance(kHour);
        rig.backend().setFault(kUpdates, Fault::reply(status, reply).once());
        QList<CheckState> seen;
        // Notes the state at every notification, because `Checking` is over by the time the
        // awaited check returns.
        connect(rig.provider.get(), &UpdateProvider::changed, [&] { seen << rig.provider->state(); });
        // The call finishes normally in the error rows as well; the outcome is shown by the state.
        QVERIFY(run(rig.provider->checkNowAsync()).ok());
        QCOMPARE(rig.provider->state(), CheckState(state));
        QCOMPARE(seen.first(), CheckState::Checking);
        QCOMPARE(seen.last(), CheckState(state));
        QCOMPARE(*rig.provider->lastCheckMs(), completed ? rig.clock.wallMs() : before);
        QCOMPARE(rig.provider->available().has_value(), state == int(CheckState::Available));
    }

    void failedManualCheckKeepsTheOffer()
    {
        UpdateFixture rig;
        rig.provider->attachAccount(rig.account.get());
        QTRY_COMPARE(rig.offered(), QStringLiteral("0.2.0"));
        // The bad reply serves one check only, so the second one below gets the real offer again.
        // A failed check changes the state but keeps the last known offer for the banner.
        rig.backend().setFault(kUpdates, Fault::nonJson().once());
        QVERIFY(run(rig.provider->checkNowAsync()).ok());
        QCOMPARE(rig.provider->state(), CheckState::Error);
        QCOMPARE(rig.offered(), QStringLiteral("0.2.0"));
        QVERIFY(run(rig.provider->checkNowAsync()).ok());
        QCOMPARE(rig.provider->state(), CheckState::Available);
    }

    // The update check's own client bounds a stalled body too.
    void stalledReplyFailsTheCheck()
    {
        UpdateFixture rig;
        rig.backend().setFault(QString::fromLatin1(kUpdates), Fault::stalledBody());
        // Uses the service directly in order to give it a limit of 300 ms. The fault starts the
        // reply but never finishes the body, so a limit on the head alone would not end the call.
        UpdateService service(rig.backend().apiBaseUrl(), std::chrono::milliseconds(300));
        const auto out = run(service.fetchLatest(QStringLiteral("windows")), 5000);
        QVERIFY2(out.failure<HttpFailure>(), qPrintable(out.describe()));
    }

    void checkWithoutServerUrl()
    {
        // No account is attached, so there is no server to ask. The check then ends as up to date
        // without a request instead of as an error.
        UpdateFixture rig;
        QVERIFY(run(rig.provider->checkNowAsync()).ok());
        QCOMPARE(rig.provider->state(), CheckState::UpToDate);
        QCOMPARE(rig.hits(), 0);
    }

    // A manual check that meets a running one (the automatic check, or a
    // first press) sends nothing of its own, waits for it and shows its
    // outcome: never "up to date" while the answer is still out.
    void manualCheckMeetingARunningOne_data()
    {
        QTest::addColumn<bool>("automaticFirst");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("state");
        QTest::newRow("automatic check finds an offer") << true << QByteArray("offer") << int(CheckState::Available);
        QTest::newRow("automatic check finds none") << true << QByteArray("none") << int(CheckState::UpToDate);
        // An automatic check leaves the state alone when it fails, but here someone pressed the
        // button while it ran, so its failure has to be shown.
        QTest::newRow("automatic check fails") << true << QByteArray("fails") << int(CheckState::Error);
        QTest::newRow("second press, an offer") << false << QByteArray("offer") << int(CheckState::Available);
        QTest::newRow("second press, a failure") << false << QByteArray("fails") << int(CheckState::Error);
    }
    void manualCheckMeetingARunningOne()
    {
        QFETCH(bool, automaticFirst);
        QFETCH(QByteArray, answer);
        QFETCH(int, state);
        UpdateFixture rig;
        QVERIFY(rig.server.ready());
        // The same version as the running one, which counts as no offer.
        if (answer == "none")
            rig.offer("0.1.19");
        // A default fault changes nothing in the reply; together with the delay set below, the
        // backend's normal answer just comes late.
        Fault slow = answer == "fails" ? Fault::nonJson() : Fault();
        // Long enough that the check is still under way after the first
        // request is seen and a tenth of a second has passed, on a loaded machine.
        slow.headDelayMs = 1000;
        rig.backend().setFault(kUpdates, slow.once());
        // Filled only in the rows where the test itself starts the first check. It is kept so that
        // its end can be awaited too.
        std::optional<QCoro::Task<void>> first;
        if (automaticFirst) {
            rig.provider->attachAccount(rig.account.get());  // no check stored: the automatic one runs
        } else {
            rig.attachQuietly();
            first = rig.provider->checkNowAsync();
        }
        // The first check must have reached the backend before the second starts, or the two would
        // not meet.
        QTRY_COMPARE(rig.hits(), 1);
        auto second = rig.provider->checkNowAsync();
        // A QCoro task runs at once up to its first wait, so the state has already changed when
        // the call returns.
        QCOMPARE(rig.provider->state(), CheckState::Checking);
        QTest::qWait(100);
        QCOMPARE(rig.provider->state(), CheckState::Checking);
        QVERIFY(run(std::move(second)).ok());
        QCOMPARE(rig.provider->state(), CheckState(state));
        if (first)
            QVERIFY(run(std::move(*first)).ok());
        // Checked again because the end of the first check must not overwrite the outcome already
        // shown.
        QCOMPARE(rig.provider->state(), CheckState(state));
        QCOMPARE(rig.hits(), 1);
    }

    void runningVersionZeroNeverOffers()
    {
        // With 0.0.0 as the running version nothing counts as newer, not even 99.0.0.
        UpdateFixture rig(QStringLiteral("0.0.0"));
        rig.offer("99.0.0");
        rig.provider->attachAccount(rig.account.get());
        QTRY_COMPARE(rig.hits(), 1);
        // The check time appears when the check is complete. Without this wait, the missing offer
        // below could just mean that the reply had not been handled yet.
        QTRY_VERIFY(rig.provider->lastCheckMs().has_value());
        QVERIFY(!rig.provider->available());
        QVERIFY(run(rig.provider->checkNowAsync()).ok());
        QCOMPARE(rig.provider->state(), CheckState::UpToDate);
    }

    void offerThatDisappearsNotifies()
    {
        UpdateFixture rig;
        rig.provider->attachAccount(rig.account.get());
        QTRY_COMPARE(rig.offered(), QStringLiteral("0.2.0"));
        // Created after the first offer has arrived, so that only its disappearance is counted.
        QSignalSpy changed(rig.provider.get(), &UpdateProvider::changed);
        rig.offer("0.1.19");
        rig.clock.advance(6 * kHour);
        // `maybeCheck()` follows the six-hour rule, which is why the clock is moved on before each
        // call.
        QVERIFY(run(rig.provider->maybeCheck()).ok());
        QVERIFY(!rig.provider->available());
        QCOMPARE(changed.size(), 1);
        // The same (none) again: nobody is told.
        rig.clock.advance(6 * kHour);
        QVERIFY(run(rig.provider->maybeCheck()).ok());
        QCOMPARE(changed.size(), 1);
    }

    void snoozeSurvivesRestart()
    {
        UpdateFixture rig;
        rig.offer("2.0.0");
        rig.provider->attachAccount(rig.account.get());
        QTRY_COMPARE(rig.offered(), QStringLiteral("2.0.0"));
        QVERIFY(rig.provider->bannerInfo());
        // Read as a property, no banner is an invalid variant, so the property must follow
        // `bannerInfo()` in both directions.
        QVERIFY(rig.provider->property("bannerInfo").isValid());
        QSignalSpy changed(rig.provider.get(), &UpdateProvider::changed);
        rig.provider->snooze();
        QCOMPARE(changed.size(), 1);
        QVERIFY(!rig.provider->bannerInfo());
        QVERIFY(!rig.provider->property("bannerInfo").isValid());
        // The settings tile still sees the offer.
        QCOMPARE(rig.provider->property("available").value<UpdateInfo>().version, QStringLiteral("2.0.0"));
        // The snoozed version itself is stored, not a flag. That is how a restart can still
        // recognise 2.0.0 and why 2.0.1 is shown again further down.
        QCOMPARE(rig.store->getString(UpdateProvider::kSnoozedVersionKey), QStringLiteral("2.0.0"));

        // A restart: the offer is learnt again by a check, still snoozed.
        rig.rebuild();
        // The time of the first check survived the restart, so without this step attaching would
        // not check and no offer would be learnt.
        rig.clock.advance(6 * kHour);
        rig.provider->attachAccount(rig.account.get());
        QTRY_COMPARE(rig.offered(), QStringLiteral("2.0.0"));
        QVERIFY(!rig.provider->bannerInfo());

        // A newer offer shows again.
        rig.offer("2.0.1");
        QVERIFY(run(rig.provider->checkNowAsync()).ok());
        // The snooze holds for one version: 2.0.1 does not match the stored 2.0.0, so the banner
        // returns.
        QCOMPARE(rig.provider->bannerInfo()->version, QStringLiteral("2.0.1"));
    }

    void snoozeWithoutOfferDoesNothing()
    {
        UpdateFixture rig;
        QSignalSpy changed(rig.provider.get(), &UpdateProvider::changed);
        rig.provider->snooze();
        QCOMPARE(changed.size(), 0);
        // With no offer there is no version to remember, and an empty entry must not be written in
        // its place.
        QVERIFY(!rig.store->contains(UpdateProvider::kSnoozedVersionKey));
    }

    void downloadAddress_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("opened");  // "{web}" is the account's web origin
        QTest::newRow("the offer's own") << "https://tarvex.net/d/0.2.0.exe" << "https://tarvex.net/d/0.2.0.exe";
        // Without an address of its own the offer leads to the download page on the account's web
        // origin, in the language passed to `downloadUrl()`.
        QTest::newRow("none: the download page") << "" << "{web}/ru/download";
        // This row and the next two give an empty address: the offer's text comes from the server
        // and is handed to the system to open, so a script, a local file or an address with no
        // host is refused. None of them falls back to the download page.
        QTest::newRow("a script") << "javascript:alert(1)" << "";
        QTest::newRow("a file") << "file:///C:/setup.exe" << "";
        QTest::newRow("relative") << "/en/download" << "";
    }
    void downloadAddress()
    {
        QFETCH(QString, url);
        QFETCH(QString, opened);
        UpdateFixture rig;
        // Asked before the account is attached, when no offer is known; the result is empty and
        // not the download page.
        QVERIFY(rig.provider->downloadUrl(QStringLiteral("en")).isEmpty());  // no offer
        rig.offer("0.2.0", url.toUtf8().constData());
        rig.provider->attachAccount(rig.account.get());
        QTRY_VERIFY(rig.provider->available());
        // The origin is known only once the fixture exists, so the rows carry a placeholder that
        // is filled in here.
        opened.replace(QStringLiteral("{web}"), rig.account->webOrigin());
        QCOMPARE(rig.provider->downloadUrl(QStringLiteral("ru")), opened.isEmpty() ? QUrl() : QUrl(opened));
    }

    void disposeStopsFollowingTheLifecycle()
    {
        UpdateFixture rig;
        rig.attachQuietly();
        rig.provider->dispose();
        // A check is now overdue, so a provider still following the lifecycle would send one at
        // `Resumed`.
        rig.clock.advance(7 * kHour);
        rig.lifecycle.send(State::Resumed);
        QTest::qWait(150);
        QCOMPARE(rig.hits(), 0);
    }
};

QTEST_GUILESS_MAIN(UpdateTest)
#include "UpdateTest.moc"
