// The connection state machine against the stand-in engine.

#include "fixtures/TunnelFixture.h"

#include "fakes/FakeAppLifecycle.h"
#include "fakes/FakeUserVerifier.h"
#include "lock/LockProvider.h"
#include "routing/SplitTunnelProvider.h"

#include <QSignalSpy>

using namespace tarvex;
using namespace tarvex::test;

namespace {

struct ErrorReport {
    QString error;
    std::optional<QString> server;
    std::optional<QString> sni;
};

} // namespace

// Qt Test runs init and cleanup around each test and each data row, so a row of failedStarts, for
// instance, starts with a new provider and an empty report list.
class TunnelConnectTest : public QObject {
    Q_OBJECT

    std::unique_ptr<TunnelFixture> f;
    // Filled by the callback set in init. Its size matters as much as its content: a failed start
    // gives exactly one report, while a missing server or a refused user check gives none.
    std::vector<ErrorReport> reports;

    // Valid between init and cleanup; outside them f is null.
    TunnelProvider& tunnel() { return *f->tunnel; }

private Q_SLOTS:
    void init()
    {
        EngineStandin::reset();
        f = std::make_unique<TunnelFixture>();
        reports.clear();
        // The callback captures this and writes to reports, a member of the test object, which
        // outlives the fixture and its provider.
        tunnel().setOnConnectError([this](const QString& e, const std::optional<QString>& s, const std::optional<QString>& n) {
            reports.push_back({e, s, n});
        });
        // Gives connect a server to use. localServer builds the SNI from the port, so port 443
        // gives "sni.443", which failedStarts expects in its report.
        tunnel().addConfig(localServer());
    }
    void cleanup()
    {
        f.reset();
        EngineStandin::reset();
    }

    void noServerSelected()
    {
        // Takes away the server that init added, so connect has nothing to start.
        tunnel().resetAccountState();
        f->wait(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Error);
        QCOMPARE(tunnel().lastErrorText(), "No server selected");
        QVERIFY(reports.empty());
        // Neither start export was called: the sum covers both the proxy and the desktop VPN mode,
        // so the result does not depend on which one is in force.
        QCOMPARE(count("TarvexStartDesktopVPN") + count("TarvexStartTunnel"), 0);
    }

    void connectsAndFollowsStatistics()
    {
        QSignalSpy changed(&tunnel(), &TunnelProvider::changed);
        f->wait(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        // An exact comparison works because the time comes from the fixture's fake clock, which
        // the tests move by hand.
        QCOMPARE(tunnel().connectedSince().value_or(0), f->clock.wallMs());
        QVERIFY(!tunnel().lastError());
        QVERIFY(tunnel().monitorRunning());
        // Nothing loaded: the system-wide mode starts off.
        QCOMPARE(count("TarvexStartTunnel"), 1);
        // A successful start sends the current kill switch after the start.
        const Json ks = calls("TarvexSetKillSwitch");
        QCOMPARE(ks.size(), 1u);
        QVERIFY(seqOf(ks[0]) > doneOf(calls("TarvexStartTunnel")[0]));
        // Statistics come from a monitor that ticks each 30 ms in the fixture, so they may not be
        // there yet when connect ends; hence the polling check.
        QTRY_VERIFY(tunnel().stats().has_value());
        QCOMPARE(tunnel().stats()->connState, "connected");
        // A lower bound, since statistics ticks also emit the signal and their number depends on
        // timing.
        QVERIFY(changed.count() >= 3);
    }

    void twoConnectsGiveOneStart()
    {
        // 150 ms is well under the fixture's 400 ms start limit: the start is slow enough to
        // overlap the second call but still succeeds.
        EngineStandin::script("TarvexStartTunnel", {{"delay_ms", 150}});
        auto first = tunnel().connect();
        auto second = tunnel().connect();
        // The second task is awaited first on purpose. Had it returned early, the state would
        // still be Connecting at the next check.
        f->wait(std::move(second));
        // The second call ends only when the first connect has ended.
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        f->wait(std::move(first));
        QCOMPARE(count("TarvexStartTunnel"), 1);
    }

    void disconnectDuringSlowStart()
    {
        EngineStandin::script("TarvexStartTunnel", {{"delay_ms", 150}});
        auto connecting = tunnel().connect();
        // Checked before the event loop runs again: a QCoro task runs at once up to its first
        // suspension, and connect has set the state by then.
        QCOMPARE(tunnel().state(), TunnelState::Connecting);
        f->wait(tunnel().disconnect());
        f->wait(std::move(connecting));
        // The user's stop wins although the start itself succeeds. Statistics, connection time and
        // monitor must be gone too, or readers would see remains of a tunnel that is down.
        QCOMPARE(tunnel().state(), TunnelState::Disconnected);
        QVERIFY(!tunnel().stats());
        QVERIFY(!tunnel().connectedSince());
        QVERIFY(!tunnel().monitorRunning());
        const Json stops = calls("TarvexStopTunnel");
        QCOMPARE(stops.size(), 1u);
        // The stop waited for the start to return. Sent earlier, it could reach an engine with
        // nothing to stop, and the start would then bring the tunnel up after all.
        QVERIFY(seqOf(stops[0]) > doneOf(calls("TarvexStartTunnel")[0]));
        QCOMPARE(EngineStandin::state()["running"].get<bool>(), false);
    }

    void connectWhileDisconnectingStartsAfterTheStop()
    {
        f->wait(tunnel().connect());
        // Slowed only after the first connect is complete. 150 ms stays under the 300 ms stop
        // limit, so this is a slow stop and not a timed-out one.
        EngineStandin::script("TarvexStopTunnel", {{"delay_ms", 150}});
        auto stopping = tunnel().disconnect();
        QCOMPARE(tunnel().state(), TunnelState::Disconnecting);
        f->wait(tunnel().connect());
        f->wait(std::move(stopping));
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        const Json starts = calls("TarvexStartTunnel");
        // One start from the setup and one from the connect made while disconnecting; that connect
        // is delayed, not dropped.
        QCOMPARE(starts.size(), 2u);
        QVERIFY(seqOf(starts[1]) > doneOf(calls("TarvexStopTunnel")[0]));
    }

    void failedStarts_data()
    {
        // The desktop column picks the start export, and with it the name in the timeout text. The
        // 0.4s in the expected texts is the fixture's start limit of 400 ms.
        QTest::addColumn<bool>("desktop");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("expected");
        QTest::newRow("engine error") << false << "reply" << "listen refused";
        QTest::newRow("hang, proxy") << false << "hang" << "TIMEOUT: startTunnel did not return in 0.4s";
        QTest::newRow("hang, desktop VPN") << true << "hang" << "TIMEOUT: startDesktopVPN did not return in 0.4s";
        QTest::newRow("engine answers NULL") << true << "null" << "";
    }
    void failedStarts()
    {
        QFETCH(bool, desktop);
        QFETCH(QString, script);
        QFETCH(QString, expected);
        // Must name the export that the mode set on the next line leads to; otherwise the script
        // would sit on an export that is not called and the start would succeed.
        const char* start = desktop ? "TarvexStartDesktopVPN" : "TarvexStartTunnel";
        tunnel().setDesktopVpnEnabled(desktop);
        if (script == "reply")
            EngineStandin::script(start, {{"reply", "listen refused"}});
        else if (script == "hang")
            EngineStandin::script(start, {{"hang", true}});
        else
            EngineStandin::script(start, {{"reply", {{"null", true}}}});

        f->wait(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Error);
        QVERIFY(!tunnel().lastErrorText().isEmpty());
        QVERIFY2(tunnel().lastErrorText().startsWith(expected), qPrintable(tunnel().lastErrorText()));
        // One failure, one report, with the same text that the provider shows and the server and
        // SNI that were tried.
        QCOMPARE(reports.size(), 1u);
        QCOMPARE(reports[0].error, tunnel().lastErrorText());
        QCOMPARE(reports[0].server.value_or(""), "127.0.0.1:443");
        QCOMPARE(reports[0].sni.value_or(""), "sni.443");
        QVERIFY(!tunnel().monitorRunning());
        // The kill switch follows a successful start, as connectsAndFollowsStatistics shows, so a
        // failed one must not send it.
        QCOMPARE(count("TarvexSetKillSwitch"), 0);
    }

    void timeoutTextOfTheProduct()
    {
        // The text is built by a static function, so the 20 s form can be checked without waiting.
        // Whole seconds print without a fraction, while the fixture's 400 ms prints as 0.4s.
        QCOMPARE(TunnelProvider::startTimeoutText(true, std::chrono::seconds(20)),
                 "TIMEOUT: startDesktopVPN did not return in 20s");
        QCOMPARE(TunnelProvider::startTimeoutText(false, std::chrono::seconds(20)),
                 "TIMEOUT: startTunnel did not return in 20s");
    }

    // A start that answers "up" after its limit, while the user still wants
    // the tunnel: the engine runs it, so it is shown connected.
    void lateStartTheUserStillWantsIsShownConnected()
    {
        EngineStandin::script("TarvexStartTunnel", {{"hang", true}});
        f->wait(tunnel().connect());
        // The limit ends the wait, not the engine call. The provider reports Error but remembers
        // through answerOwed that a reply is still to come.
        QCOMPARE(tunnel().state(), TunnelState::Error);
        QVERIFY(tunnel().answerOwed());
        EngineStandin::unscript("TarvexStartTunnel");
        // No new connect is made here: the late reply alone moves the state from Error to
        // Connected, and the monitor and tunnel configuration must be in place just as after a
        // start in time.
        QTRY_COMPARE(tunnel().state(), TunnelState::Connected);
        QVERIFY(!tunnel().answerOwed());
        QVERIFY(!tunnel().lastError());
        QVERIFY(tunnel().monitorRunning());
        QVERIFY(tunnel().tunnelConfig());
        QTRY_VERIFY(tunnel().stats().has_value());
        QCOMPARE(count("TarvexStopTunnel"), 0);
        QCOMPARE(EngineStandin::state()["running"].get<bool>(), true);
    }

    // The first start is held past its limit; the user connects again, then
    // stops; then the held start comes up. The engine ends stopped and the
    // state says so.
    void lateStartAfterTheUsersStopIsStopped()
    {
        // A hold of 1 keeps back the first call only, so the retry below passes through while the
        // first start is still inside the engine.
        EngineStandin::script("TarvexStartTunnel", {{"hold", 1}});
        f->wait(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Error);
        f->wait(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        f->wait(tunnel().disconnect());
        QCOMPARE(tunnel().state(), TunnelState::Disconnected);
        // Stopping the second tunnel does not settle the first start. Its answer is still owed and
        // could bring the engine up after the user's stop.
        QVERIFY(tunnel().answerOwed());

        EngineStandin::release("TarvexStartTunnel");
        QTRY_VERIFY(!tunnel().answerOwed());
        f->wait(tunnel().disconnect()); // queued behind the reconciliation
        // The first stop is the user's own; the second undoes the late start.
        QTRY_COMPARE(count("TarvexStopTunnel"), 2);
        QCOMPARE(EngineStandin::state()["running"].get<bool>(), false);
        QCOMPARE(tunnel().state(), TunnelState::Disconnected);
        // The correcting stop came after the late start had acted.
        const Json starts = calls("TarvexStartTunnel");
        QCOMPARE(starts.size(), 2u);
        // The starts finished in reverse order: the held first one completed after the retry.
        QVERIFY(doneOf(starts[0]) > doneOf(starts[1]));
        QVERIFY(seqOf(calls("TarvexStopTunnel")[1]) > doneOf(starts[0]));
        // Both starts took effect in the engine, so the late one really had to be undone.
        QCOMPARE(EngineStandin::state()["starts"].get<int>(), 2);
    }

    // A stop held past its limit, then the user connects: the engine still
    // runs the old tunnel and refuses the start; the late stop then ends it,
    // and the tunnel the user asked for is started.
    void lateStopAfterTheUsersStartEndsWithTheTunnelAskedFor()
    {
        f->wait(tunnel().connect());
        EngineStandin::script("TarvexStopTunnel", {{"hold", 1}});
        // The stop passes its 300 ms limit, so disconnect ends in Error while the old tunnel still
        // runs.
        f->wait(tunnel().disconnect());
        QCOMPARE(tunnel().state(), TunnelState::Error);
        f->wait(tunnel().connect());
        EngineStandin::release("TarvexStopTunnel");
        QTRY_VERIFY(!tunnel().answerOwed());
        f->wait(tunnel().connect()); // queued behind the reconciliation
        QTRY_COMPARE(tunnel().state(), TunnelState::Connected);
        QCOMPARE(EngineStandin::state()["running"].get<bool>(), true);
        const Json starts = calls("TarvexStartTunnel");
        // The last start is the one that counts, since an earlier attempt may have been refused
        // while the old tunnel was up. It must begin after the late stop has ended, or that stop
        // would take the new tunnel down.
        QVERIFY(seqOf(starts.back()) > doneOf(calls("TarvexStopTunnel")[0]));
    }

    // Two or three quick changes of a setting while connected, the first
    // held in the engine: the later ones wait for it, a change still waiting
    // is replaced by the next, and the engine's last call carries the last
    // value, as the switch and the preference do.
    void quickSettingChangesEndWithTheLast_data()
    {
        // The values column holds what the user sets, in order, and sent what the engine should
        // receive. Switch values travel as the texts "true" and "false" so that both settings
        // share one test body.
        QTest::addColumn<QString>("engineExport");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QStringList>("sent");
        QTest::newRow("kill switch") << "TarvexSetKillSwitch" << QStringList{"true", "false"}
                                     << QStringList{"true", "false"};
        // The third finds the engine with its value already: nothing more is sent.
        QTest::newRow("kill switch, three") << "TarvexSetKillSwitch" << QStringList{"true", "false", "true"}
                                            << QStringList{"true"};
        QTest::newRow("DNS upstream") << "TarvexSetDNSUpstream" << QStringList{"9.9.9.9:53", "8.8.8.8:53"}
                                      << QStringList{"9.9.9.9:53", "8.8.8.8:53"};
        // The second value waits behind the held first call and is replaced by the third, so the
        // engine gets the first and the third but not the second.
        QTest::newRow("DNS upstream, three")
            << "TarvexSetDNSUpstream" << QStringList{"9.9.9.9:53", "8.8.8.8:53", "94.140.14.14:53"}
            << QStringList{"9.9.9.9:53", "94.140.14.14:53"};
    }
    void quickSettingChangesEndWithTheLast()
    {
        QFETCH(QString, engineExport);
        QFETCH(QStringList, values);
        QFETCH(QStringList, sent);
        const QByteArray name = engineExport.toLatin1();
        const bool dns = engineExport == "TarvexSetDNSUpstream";
        f->wait(tunnel().connect());
        // Empties the call log. Connect has already sent the kill switch once, and that call would
        // spoil the counts below.
        EngineStandin::calls(nullptr, true);
        EngineStandin::script(name.constData(), {{"hold", 1}});
        std::vector<QCoro::Task<std::optional<QString>>> changes;
        for (const QString& v : values) {
            // Each task starts as it is made. After the first, the loop waits until its call is
            // inside the engine; otherwise the second value could replace the first before it was
            // sent, and the sent list would differ.
            changes.push_back(dns ? tunnel().setDnsUpstream(v) : tunnel().setKillSwitch(v == "true"));
            if (changes.size() == 1)
                QTRY_COMPARE(count(name.constData()), 1);
        }
        // Shown at once; the later changes wait for the held one.
        QCOMPARE(dns ? tunnel().dnsUpstream() : QString(tunnel().killSwitch() ? "true" : "false"), values.last());
        QCOMPARE(count(name.constData()), 1);
        EngineStandin::release(name.constData());
        // A change that was replaced while waiting must also finish, and without an error text, so
        // no caller is left hanging or told of a failure.
        for (auto& change : changes)
            QVERIFY(!f->wait(std::move(change)));

        // Turns the logged arguments back into the table's text form: the DNS export gets a
        // string, the kill switch export an integer.
        QStringList made;
        for (const Json& c : calls(name.constData()))
            made << (dns ? json::q(c["args"][0].get<std::string>()) : QString(c["args"][0].get<int>() ? "true" : "false"));
        QCOMPARE(made, sent);
        const Json engine = EngineStandin::state();
        QCOMPARE(dns ? json::q(engine["dns_upstream"].get<std::string>())
                     : QString(engine["kill_switch"].get<bool>() ? "true" : "false"),
                 values.last());
        QCOMPARE(dns ? tunnel().dnsUpstream() : QString(tunnel().killSwitch() ? "true" : "false"), values.last());
        // The stored preference must match the last value too, or the next load would bring back
        // an older choice.
        if (dns)
            QCOMPARE(f->prefs.getString("dns_upstream"), std::optional<QString>(values.last()));
        else
            QCOMPARE(f->prefs.getBool("kill_switch"), std::optional<bool>(values.last() == "true"));
    }

    void lateStartDoesNotStopANewerTunnel()
    {
        // The first start times out and reports success late; a retry has
        // brought the tunnel up meanwhile, and that one must stay up.
        EngineStandin::script("TarvexStartTunnel", {{"delay_ms", 600}, {"queue", {""}}});
        // The start takes 600 ms against a limit of 400 ms: connect gives up first, and the
        // success arrives about 200 ms later, after the retry has begun.
        f->wait(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Error);
        EngineStandin::unscript("TarvexStartTunnel");
        f->wait(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        // done stays null until the call returns. Without this wait the checks below could pass
        // before the late answer had arrived.
        QTRY_VERIFY(!calls("TarvexStartTunnel")[0]["done"].is_null());
        // A stop that must not happen cannot be polled for, so the test leaves a short time in
        // which a wrong one would show.
        QTest::qWait(50);
        QCOMPARE(count("TarvexStopTunnel"), 0);
        QCOMPARE(EngineStandin::state()["running"].get<bool>(), true);
    }

    void lateStartDoesNotStopAStartStillUnderWay()
    {
        // The first start hangs past the limit; the retry is still in the
        // engine when the first answers "up" late. The retry owns the engine.
        EngineStandin::script("TarvexStartTunnel", {{"hang", true}, {"queue", {""}}});
        f->wait(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Error);
        EngineStandin::script("TarvexStartTunnel", {{"hang", false}, {"delay_ms", 250}});
        QCoro::Task<void> retry = tunnel().connect();
        // The retry must be inside the engine before the first start is let go; only then does the
        // late answer meet a start under way. Its 250 ms delay keeps it there and is still under
        // the limit.
        QTRY_COMPARE(count("TarvexStartTunnel"), 2);
        EngineStandin::release("TarvexStartTunnel");
        // Calls are listed oldest first, so index 0 is the start that timed out.
        QTRY_VERIFY(!calls("TarvexStartTunnel")[0]["done"].is_null());
        f->wait(std::move(retry));
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        QTest::qWait(50);
        QCOMPARE(count("TarvexStopTunnel"), 0);
        QCOMPARE(EngineStandin::state()["running"].get<bool>(), true);
    }

    void hungStopIsGivenUpAndBlocksNothing()
    {
        f->wait(tunnel().connect());
        EngineStandin::script("TarvexStopTunnel", {{"hang", true}});
        f->wait(tunnel().disconnect());
        QCOMPARE(tunnel().state(), TunnelState::Error);
        // 0.3s is the fixture's stop limit of 300 ms.
        QCOMPARE(tunnel().lastErrorText(), QStringLiteral("TIMEOUT: stopTunnel did not return in 0.3s"));
        // A later disconnect and connect are not queued behind the hung call.
        EngineStandin::unscript("TarvexStopTunnel");
        // Disconnect also works from Error and brings the state back to Disconnected.
        f->wait(tunnel().disconnect());
        QCOMPARE(tunnel().state(), TunnelState::Disconnected);
        f->wait(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        EngineStandin::release("TarvexStopTunnel");
    }

    // An automatic stop-then-start starts the tunnel again only while the
    // user still wants it up and the sequence's own condition holds.
    void restartFollowsTheUsersLastWish_data()
    {
        QTest::addColumn<QString>("meanwhile");
        QTest::addColumn<bool>("startsAgain");
        QTest::newRow("nothing") << "" << true;
        QTest::newRow("user stop") << "stop" << false;
        // Despite the row's name the steps are stop, start, stop. The last wish is therefore down,
        // and restart must not start again.
        QTest::newRow("user stop and start") << "stop-start" << false;
        QTest::newRow("account reset") << "reset" << false;
        QTest::newRow("session changed") << "session" << false;
    }
    void restartFollowsTheUsersLastWish()
    {
        QFETCH(QString, meanwhile);
        QFETCH(bool, startsAgain);
        // A second server, at index 1, for the selectConfig call made between stop and start.
        tunnel().addConfig(localServer(QStringLiteral("127.0.0.1:444")));
        f->wait(tunnel().connect());
        // Records the user's wish as it stands before the restart. restart compares against it
        // later, so any connect, disconnect or reset by the user in between makes it outdated.
        const TunnelProvider::Wish begun = tunnel().wish();
        bool sessionCurrent = true;
        TunnelProvider* t = &tunnel();
        // Runs after the restart's stop and before its start, standing for what the user does
        // meanwhile. It captures locals by reference, so they must live until restart has ended,
        // which the wait below ensures.
        std::function<QCoro::Task<void>()> between = [&, t]() -> QCoro::Task<void> {
            co_await t->selectConfig(1);
            if (meanwhile == QLatin1String("stop"))
                co_await t->disconnect();
            else if (meanwhile == QLatin1String("stop-start")) {
                co_await t->disconnect();
                co_await t->connect();
                co_await t->disconnect();
            } else if (meanwhile == QLatin1String("reset"))
                co_await t->resetAccountState();
            else if (meanwhile == QLatin1String("session"))
                sessionCurrent = false;
        };
        std::function<bool()> current = [&] { return sessionCurrent; };
        // Clears the log so that the first connect is not counted among the starts below.
        EngineStandin::calls(nullptr, true);
        const bool started = f->wait(tunnel().restart(begun, between, current));
        QCOMPARE(started, startsAgain);
        QCOMPARE(tunnel().state() == TunnelState::Connected, startsAgain);
        const int starts = count("TarvexStartTunnel") + count("TarvexStartDesktopVPN");
        // The log was cleared after the first connect. Undisturbed, the restart makes one start;
        // after a stop, a reset or a changed session none; in "stop-start" the one start is the
        // user's own connect in the middle.
        QCOMPARE(starts, meanwhile == QLatin1String("stop-start") ? 1 : int(startsAgain));
        // A wish that no longer holds at the call does nothing at all.
        if (!startsAgain && meanwhile != QLatin1String("session")) {
            EngineStandin::calls(nullptr, true);
            QVERIFY(!f->wait(tunnel().restart(begun)));
            QCOMPARE(count("TarvexStopTunnel"), 0);
        }
    }

    void settingsAndRulesOverlaidAtConnect_data()
    {
        QTest::addColumn<bool>("explicitRules");
        QTest::newRow("rules of the split-tunnel source") << false;
        QTest::newRow("rules given to connect") << true;
    }
    void settingsAndRulesOverlaidAtConnect()
    {
        QFETCH(bool, explicitRules);
        tunnel().setDisableIPv6(false);
        tunnel().setSystemKillSwitch(true);
        f->wait(tunnel().setKillSwitch(true));
        f->wait(tunnel().setDnsUpstream("9.9.9.9:53"));
        tunnel().setTlsFingerprintOverride("firefox");
        // The three lists must be stored before loadRules reads them.
        f->prefs.setStringList(SplitTunnelProvider::kExcludedIpsKey, {"10.0.0.0/8"});
        f->prefs.setStringList(SplitTunnelProvider::kExcludedDomainsKey, {"bank.example"});
        f->prefs.setStringList(SplitTunnelProvider::kAppsKey, {"browser.exe"});
        SplitTunnelProvider split(f->prefs);
        QVERIFY(split.loadRules());
        // The provider gets the address of a local object, so the link is taken away again at the
        // end of the test.
        tunnel().setSplitTunnel(&split);
        if (explicitRules)
            f->wait(tunnel().connect(SplitTunnelRules{"include", {}, {"192.168.0.0/16"}, {"given.example"}}));
        else
            f->wait(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Connected);
        // The first argument of the start call is the configuration as sent, with the provider's
        // settings laid over the server's own values.
        const Json sent = calls("TarvexStartTunnel")[0]["args"][0];
        JCOMPARE(sent["disable_ipv6"], false);
        JCOMPARE(sent["system_kill_switch"], true);
        JCOMPARE(sent["kill_switch"], true);
        JCOMPARE(sent["dns_upstream"], "9.9.9.9:53");
        JCOMPARE(sent["tls_fingerprint_override"], "firefox");
        // Rules given to connect replace those of the source as a whole: mode, address ranges and
        // domains all change together, with no merging of the two.
        JCOMPARE(sent["split_tunnel_mode"], explicitRules ? "include" : "exclude");
        JCOMPARE(sent["split_tunnel_cidrs"], Json::array({explicitRules ? "192.168.0.0/16" : "10.0.0.0/8"}));
        JCOMPARE(sent["split_tunnel_domains"], Json::array({explicitRules ? "given.example" : "bank.example"}));
        // The stored configuration keeps its own values.
        QCOMPARE(tunnel().configs()[0].dnsUpstream, "1.1.1.1:53");
        QCOMPARE(tunnel().configs()[0].splitTunnelDomains, QStringList());
        // App rules are not part of what the engine gets; the name must not appear anywhere in the
        // configuration.
        QVERIFY(sent.dump().find("browser.exe") == std::string::npos);
        tunnel().setSplitTunnel(nullptr);
    }

    void userCheckBeforeConnect_data()
    {
        // "verification fails" has a positive answer but throws, and must count as a refusal. "not
        // required" has a negative answer and still starts, since the verifier is not asked.
        QTest::addColumn<bool>("required");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<int>("starts");
        QTest::newRow("refused") << true << false << false << 0;
        QTest::newRow("verification fails") << true << true << true << 0;
        QTest::newRow("verified") << true << true << false << 1;
        QTest::newRow("not required") << false << false << false << 1;
    }
    void userCheckBeforeConnect()
    {
        QFETCH(bool, required);
        QFETCH(bool, answer);
        QFETCH(bool, fails);
        QFETCH(int, starts);
        // Set before lock.load() so that the lock finds the requirement when it loads.
        f->prefs.setBool(LockProvider::kRequireBiometricOnConnectKey, required);
        MemorySecretStore lockSecrets;
        FakeUserVerifier verifier;
        verifier.verified = answer;
        verifier.throwOnVerify = fails;
        FakeAppLifecycle lifecycle;
        LockProvider lock(f->prefs, lockSecrets, verifier, lifecycle, f->clock);
        lock.load();
        tunnel().setLock(&lock);
        tunnel().setBiometricConnectReason("Bitte bestätigen");
        tunnel().setBiometricConnectReason(""); // ignored
        f->wait(tunnel().connect());
        QCOMPARE(count("TarvexStartTunnel"), starts);
        // The verifier records each reason it is asked with: one prompt where the check is
        // required, none where it is not.
        QCOMPARE(verifier.reasons, required ? QStringList{"Bitte bestätigen"} : QStringList());
        if (starts == 0) {
            QCOMPARE(tunnel().state(), TunnelState::Error);
            QCOMPARE(tunnel().lastErrorText(), "biometric_required_canceled");
            // A refused check shows as an error state but is not reported as a connect failure,
            // since no server was tried.
            QVERIFY(reports.empty());
        } else {
            QCOMPARE(tunnel().state(), TunnelState::Connected);
        }
        // The lock and its fakes are locals, so the provider must let go of the lock before they
        // are destroyed.
        tunnel().setLock(nullptr);
    }

    void reconnectingKeepsTheUptime()
    {
        f->wait(tunnel().connect());
        const qint64 since = *tunnel().connectedSince();
        // Moves the clock so that the second connection gets a start time 5000 ms after the first;
        // with a standing clock the two could not be told apart.
        f->clock.advance(5000);

        EngineStandin::set({{"conn_state", "reconnecting"}});
        // The change arrives with a statistics snapshot and not with a call, so it has to be
        // polled for.
        QTRY_COMPARE(tunnel().state(), TunnelState::Connecting);
        f->wait(tunnel().toggle()); // a toggle while reconnecting disconnects
        QCOMPARE(tunnel().state(), TunnelState::Disconnected);

        f->wait(tunnel().connect());
        const qint64 second = *tunnel().connectedSince();
        EngineStandin::set({{"conn_state", "reconnecting"}});
        QTRY_COMPARE(tunnel().state(), TunnelState::Connecting);
        // Time passes while reconnecting. If the return to Connected took a new start time, it
        // would be 5000 ms past second and the comparison below would fail.
        f->clock.advance(5000);
        EngineStandin::set({{"conn_state", nullptr}});
        QTRY_COMPARE(tunnel().state(), TunnelState::Connected);
        QCOMPARE(*tunnel().connectedSince(), second);
        QVERIFY(second > since);

        // A snapshot that says "not connected" changes the statistics only.
        EngineStandin::set({{"connected", false}});
        QTRY_VERIFY(tunnel().stats() && !tunnel().stats()->connected);
        QCOMPARE(tunnel().state(), TunnelState::Connected);
    }

    void failedStopEndsInError()
    {
        f->wait(tunnel().connect());
        // The stop returns in time but with a null reply, which counts as a failure, unlike the
        // timeout in hungStopIsGivenUpAndBlocksNothing.
        EngineStandin::script("TarvexStopTunnel", {{"reply", {{"null", true}}}});
        f->wait(tunnel().disconnect());
        QCOMPARE(tunnel().state(), TunnelState::Error);
        QVERIFY(!tunnel().lastErrorText().isEmpty());
        QVERIFY(!tunnel().stats());
        // The next connect is not ignored.
        EngineStandin::unscript("TarvexStopTunnel");
        f->wait(tunnel().disconnect());
        QCOMPARE(tunnel().state(), TunnelState::Disconnected);
        f->wait(tunnel().connect());
        QCOMPARE(tunnel().state(), TunnelState::Connected);
    }

    void stateTextForm()
    {
        QCOMPARE(tunnelStateText(TunnelState::Disconnected), "TunnelState.disconnected");
        QCOMPARE(tunnelStateText(TunnelState::Disconnecting), "TunnelState.disconnecting");
        QCOMPARE(tunnelStateText(TunnelState::Error), "TunnelState.error");
    }
};

// Runs without a GUI but with the event loop that the coroutines, timers and polling checks need.
// The moc include after it is required because the Q_OBJECT class is defined in this .cpp.
QTEST_GUILESS_MAIN(TunnelConnectTest)
#include "TunnelConnectTest.moc"
