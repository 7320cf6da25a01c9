// The connection status strip: its rules by state and error, and its
// view-model over the real tunnel controller driving the stand-in engine.

#include "fixtures/TunnelFixture.h"

#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "ui/screens/main/StatusStrip.h"
#include "ui/screens/main/StatusStripViewModel.h"

#include <QSignalSpy>

#include <functional>

using namespace tarvex;
using namespace tarvex::test;

Q_DECLARE_METATYPE(tarvex::TunnelState)
Q_DECLARE_METATYPE(std::optional<tarvex::TunnelError>)
Q_DECLARE_METATYPE(tarvex::strip::Action)
Q_DECLARE_METATYPE(std::function<QString(const tarvex::AppLocalizations&)>)

class StatusStripTest : public QObject {
    Q_OBJECT

    L10n l10n{QStringList{QStringLiteral("en")}};
    // Replaced for every row, unlike l10n, which lives as long as the test object. A test that
    // chooses a language therefore puts it back with std::nullopt, or the next one would start in
    // that language.
    std::unique_ptr<TunnelFixture> t;

private Q_SLOTS:
    // Qt Test fills the table before init() runs, so rows may use l10n but not t.
    void lookByState_data()
    {
        QTest::addColumn<TunnelState>("state");
        QTest::addColumn<std::optional<TunnelError>>("error");
        QTest::addColumn<QString>("server");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QString>("text");
        // The tone travels as a plain int and is cast back to a number on the other side, so it
        // needs no metatype of its own.
        QTest::addColumn<int>("tone");
        QTest::addColumn<strip::Action>("action");
        const std::optional<TunnelError> none;
        using A = strip::Action;
        // Hidden looks are compared in full too: empty text, Muted and no action, whatever the
        // server is.
        QTest::newRow("disconnected") << TunnelState::Disconnected << none << "h" << false << "" << int(Tone::Muted) << A::None;
        QTest::newRow("connected") << TunnelState::Connected << none << "h" << false << "" << int(Tone::Muted) << A::None;
        QTest::newRow("connecting, with a server")
            << TunnelState::Connecting << none << "de1.example" << true << "Connecting... · de1.example" << int(Tone::Warn) << A::Cancel;
        // Without a server name the " · " separator goes as well, leaving only "Connecting...".
        QTest::newRow("connecting, no server") << TunnelState::Connecting << none << "" << true << "Connecting..." << int(Tone::Warn) << A::Cancel;
        QTest::newRow("disconnecting") << TunnelState::Disconnecting << none << "h" << true << "Disconnecting..." << int(Tone::Warn) << A::None;
        // A failed stop is the one error that offers RetryStop. Its detail, "x", does not show;
        // the strip gives the localized message instead.
        QTest::newRow("error, stop failed") << TunnelState::Error << std::optional<TunnelError>(TunnelError::stopFailed("x"))
                                            << "h" << true << l10n.messages().connectionErrorStopFailed() << int(Tone::Bad) << A::RetryStop;
        QTest::newRow("error, none") << TunnelState::Error << none << "h" << true << "Error" << int(Tone::Bad) << A::Retry;
        // Text that matches no known code is shown word for word, while the two codes in the next
        // rows are swapped for localized messages.
        QTest::newRow("error, engine text") << TunnelState::Error << std::optional<TunnelError>(QStringLiteral("dial failed: refused")) << "h"
                                            << true << "dial failed: refused" << int(Tone::Bad) << A::Retry;
        QTest::newRow("error, refused check") << TunnelState::Error << std::optional<TunnelError>(QStringLiteral("biometric_required_canceled"))
                                              << "h" << true << l10n.messages().biometricRequiredCanceled() << int(Tone::Bad) << A::Retry;
        QTest::newRow("error, permission") << TunnelState::Error << std::optional<TunnelError>(QStringLiteral("no_network_permission")) << "h"
                                           << true << l10n.messages().noNetworkPermission() << int(Tone::Bad) << A::Retry;
    }
    void lookByState()
    {
        QFETCH(TunnelState, state);
        QFETCH(std::optional<TunnelError>, error);
        QFETCH(QString, server);
        QFETCH(bool, shown);
        QFETCH(QString, text);
        QFETCH(int, tone);
        QFETCH(strip::Action, action);
        const strip::Look look = strip::lookOf(state, error, server, l10n.messages());
        QCOMPARE(look.shown, shown);
        QCOMPARE(look.text, text);
        QCOMPARE(int(look.tone), tone);
        QCOMPARE(look.action, action);
    }

    // What the client says itself follows the language; the engine's words
    // stay as it wrote them; the error report keeps the one English form.
    void ownFailuresFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("language");
        using Said = std::function<QString(const AppLocalizations&)>;
        // The column holds a function, not a finished string, because the test asks for the same
        // message in two languages: the row's own and, later, English.
        QTest::addColumn<Said>("said");
        QTest::addColumn<QString>("logged");
        const Said noServer = [](const AppLocalizations& m) { return m.connectionErrorNoServer(); };
        const Said timedOut = [](const AppLocalizations& m) { return m.connectionErrorStartTimeout(); };
        const Said stopFailed = [](const AppLocalizations& m) { return m.connectionErrorStopFailed(); };
        // Ignores the language on purpose: the engine's words must read the same in each of them.
        const Said engine = [](const AppLocalizations&) { return QStringLiteral("listen refused"); };
        for (const char* language : {"fa", "ru", "zh", "kk"}) {
            const QString lang = QString::fromLatin1(language);
            QTest::addRow("no server, %s", language) << "no server" << lang << noServer << "No server selected";
            QTest::addRow("start time-out, %s", language) << "start hangs" << lang << timedOut
                                                          << "TIMEOUT: startTunnel did not return in 0.4s";
            // The logged text contains the time limit, so this row has to change whenever the
            // limit does.
            QTest::addRow("stop failure, %s", language) << "stop fails" << lang << stopFailed
                                                        << "TarvexStopTunnel returned no reply";
            QTest::addRow("engine text, %s", language) << "engine refuses" << lang << engine << "listen refused";
        }
    }
    void ownFailuresFollowTheLanguage()
    {
        QFETCH(QString, fault);
        QFETCH(QString, language);
        using Said = std::function<QString(const AppLocalizations&)>;
        QFETCH(Said, said);
        QFETCH(QString, logged);
        std::vector<QString> reports;
        t->tunnel->setOnConnectError([&](const QString& e, const auto&, const auto&) { reports.push_back(e); });
        // Created before the language is chosen, so it must follow the change and not merely pick
        // up the language at construction.
        StatusStripViewModel vm(t->tunnel.get(), &l10n);
        l10n.setChosenLanguage(language);
        // Only three of the faults are set up before connecting. "stop fails" matches no branch,
        // so its connect succeeds and the fault is scripted further down.
        if (fault == "no server")
            t->wait(t->tunnel->resetAccountState());
        else if (fault == "start hangs")
            EngineStandin::script("TarvexStartTunnel", {{"hang", true}});
        else if (fault == "engine refuses")
            EngineStandin::script("TarvexStartTunnel", {{"reply", "listen refused"}});
        t->wait(t->tunnel->connect());
        if (fault == "stop fails") {
            QCOMPARE(t->tunnel->state(), TunnelState::Connected);
            // Scripted only once the tunnel is up, so that the disconnect below is the call that
            // gets no reply.
            EngineStandin::script("TarvexStopTunnel", {{"reply", {{"null", true}}}});
            t->wait(t->tunnel->disconnect());
        }
        QCOMPARE(t->tunnel->state(), TunnelState::Error);
        QVERIFY(vm.shown());
        QCOMPARE(vm.text(), said(l10n.messages()));
        // The client's own messages must also differ from the English ones; otherwise a missing
        // translation would satisfy the comparison above. The engine's text is left out because it
        // is the same in every language.
        if (fault != "engine refuses") {
            QVERIFY2(vm.text() != said(*makeAppLocalizationsEn()), qPrintable(vm.text()));
            // The English detail of the log never reaches the strip.
            QVERIFY2(!vm.text().contains(QStringLiteral("Tarvex")) && !vm.text().contains(QStringLiteral("TIMEOUT")),
                     qPrintable(vm.text()));
        }
        QCOMPARE(t->tunnel->lastErrorText(), logged);
        // A change of language says it again in the new one.
        l10n.setChosenLanguage(QStringLiteral("en"));
        QCOMPARE(vm.text(), said(l10n.messages()));
        l10n.setChosenLanguage(std::nullopt);
        // Only failures met while the engine starts reach the connect-error callback. A missing
        // server and a failed stop put the strip in error but report nothing.
        const bool reported = fault != "no server" && fault != "stop fails";
        QCOMPARE(reports, reported ? std::vector<QString>{logged} : std::vector<QString>{});
        // Takes the fault away before cleanup() disconnects; a scripted stop failure would
        // otherwise apply to that call as well.
        EngineStandin::unscript();
    }

    void init()
    {
        EngineStandin::reset();
        t = std::make_unique<TunnelFixture>();
        t->wait(t->tunnel->addConfig(localServer()));
    }
    void cleanup()
    {
        EngineStandin::release();
        t->wait(t->tunnel->disconnect());
        t.reset();
        EngineStandin::reset();
    }

    // Cancel while the engine is still starting ends in no tunnel.
    void cancelWhileConnecting()
    {
        StatusStripViewModel vm(t->tunnel.get(), &l10n);
        QVERIFY(!vm.shown());
        // The delay keeps the start unfinished for 200 ms, long enough for vm.act() to cancel it
        // midway.
        EngineStandin::script("TarvexStartTunnel", {{"delay_ms", 200}});
        // Started without waiting: t->wait would return only after the Connecting state, which is
        // the one under test.
        t->tunnel->connectTunnel();
        QVERIFY(vm.shown());
        QCOMPARE(vm.text(), "Connecting... · 127.0.0.1");
        QCOMPARE(vm.tone(), Tone::Warn);
        QCOMPARE(vm.action(), StatusStripViewModel::Cancel);
        QCOMPARE(vm.actionText(), "Cancel");
        vm.act();
        QTRY_COMPARE(t->tunnel->state(), TunnelState::Disconnected);
        QVERIFY(!vm.shown());
        // Asks the engine as well as the controller, since a start that finishes after the cancel
        // must not leave a tunnel running behind a Disconnected state.
        QCOMPARE(EngineStandin::state()["running"].get<bool>(), false);
    }

    // Retry after an engine error connects again; the statistics that
    // follow do not touch the strip.
    void retryAfterAFailure()
    {
        StatusStripViewModel vm(t->tunnel.get(), &l10n);
        EngineStandin::script("TarvexStartTunnel", {{"reply", "dial failed"}});
        t->wait(t->tunnel->connect());
        QCOMPARE(t->tunnel->state(), TunnelState::Error);
        QCOMPARE(vm.text(), "dial failed");
        QCOMPARE(vm.tone(), Tone::Bad);
        QCOMPARE(vm.action(), StatusStripViewModel::Retry);
        QCOMPARE(vm.actionText(), "Retry");

        // Must come before vm.act(), or the retry would get "dial failed" again.
        EngineStandin::unscript();
        vm.act();
        QTRY_COMPARE(t->tunnel->state(), TunnelState::Connected);
        QVERIFY(!vm.shown());
        // Both spies are made after the tunnel is up, so the signals of connecting itself are not
        // counted.
        QSignalSpy changed(&vm, &StatusStripViewModel::changed);
        QSignalSpy stats(t->tunnel.get(), &TunnelProvider::statsChanged);
        // Waiting for three updates gives the zero below its meaning: the strip had its chances to
        // change and did not.
        QTRY_VERIFY(stats.count() >= 3);
        QCOMPARE(changed.count(), 0);
    }

    // Retry after a stop that did not answer stops again, and the late
    // answer of the first stop changes nothing more.
    void retryAfterAFailedStopStopsAgain()
    {
        StatusStripViewModel vm(t->tunnel.get(), &l10n);
        t->wait(t->tunnel->connect());
        // Holds back one stop call. The first disconnect gets no answer and ends in Error, while
        // the second call goes through.
        EngineStandin::script("TarvexStopTunnel", {{"hold", 1}});
        t->wait(t->tunnel->disconnect());
        QCOMPARE(t->tunnel->state(), TunnelState::Error);
        // The view-model shows the same Retry for both kinds of failure. That this one repeats the
        // stop is seen from the counts: two stops, and a single start at the end.
        QCOMPARE(vm.action(), StatusStripViewModel::Retry);
        QCOMPARE(vm.actionText(), "Retry");
        vm.act();
        QTRY_COMPARE(t->tunnel->state(), TunnelState::Disconnected);
        QVERIFY(!vm.shown());
        QCOMPARE(count("TarvexStopTunnel"), 2);
        QCOMPARE(EngineStandin::state()["running"].get<bool>(), false);

        // Now the first stop answers, long after the second one has brought the tunnel down.
        // answerOwed() turns false once that answer has been dealt with.
        EngineStandin::release("TarvexStopTunnel");
        QTRY_VERIFY(!t->tunnel->answerOwed());
        t->wait(t->tunnel->disconnect()); // behind the reconciliation in the lane
        QCOMPARE(t->tunnel->state(), TunnelState::Disconnected);
        // The extra disconnect found the tunnel already down, so it sent no third stop to the
        // engine.
        QCOMPARE(count("TarvexStopTunnel"), 2);
        QCOMPARE(count("TarvexStartTunnel"), 1);
    }

    void followsTheLanguage()
    {
        StatusStripViewModel vm(t->tunnel.get(), &l10n);
        t->wait(t->tunnel->connect());
        // The stop's end comes through the event loop, which nothing below
        // runs before the last check: the state stays Disconnecting meanwhile.
        t->tunnel->disconnectTunnel();
        QCOMPARE(vm.text(), "Disconnecting...");
        QCOMPARE(vm.action(), StatusStripViewModel::NoAction);
        // Made after the strip has reached "Disconnecting...", so the one signal expected below
        // belongs to the language change alone.
        QSignalSpy changed(&vm, &StatusStripViewModel::changed);
        l10n.setChosenLanguage(QStringLiteral("ru"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(vm.text(), l10n.messages().disconnecting());
        // Guards the check above, which would also pass if the Russian message were the same as
        // the English one.
        QVERIFY(vm.text() != "Disconnecting...");
        l10n.setChosenLanguage(std::nullopt);
        // Lets the stop finish while the view-model still exists, and shows that the language
        // changes did not disturb it.
        QTRY_COMPARE(t->tunnel->state(), TunnelState::Disconnected);
    }
};

// A core application is enough: the view-model is tested without widgets, and its event loop
// delivers the controller's results.
QTEST_GUILESS_MAIN(StatusStripTest)
#include "StatusStripTest.moc"
