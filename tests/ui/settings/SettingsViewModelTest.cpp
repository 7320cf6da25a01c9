// The settings tab's rules and its view-model against the stand-in engine.

#include "fixtures/TunnelFixture.h"

#include "appearance/LocaleProvider.h"
#include "l10n/AppLocalizations.h"
#include "ui/Notices.h"
#include "ui/screens/routes/NetworkSettingsViewModel.h"
#include "ui/screens/settings/SettingsFormat.h"
#include "ui/screens/settings/SettingsViewModel.h"
#include "ui/screens/speedtest/SpeedTestViewModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;
using CheckState = UpdateProvider::CheckState;

Q_DECLARE_METATYPE(tarvex::UpdateProvider::CheckState)
Q_DECLARE_METATYPE(tarvex::settings::UpdateMark)

class SettingsViewModelTest : public QObject {
    Q_OBJECT
    std::unique_ptr<AppLocalizations> en = makeAppLocalizationsEn();

private Q_SLOTS:
    // Qt Test calls init and cleanup around every test function and every data row, so a script
    // set for one row cannot answer the calls of the next.
    void init() { EngineStandin::reset(); }
    // Runs even when a failed check has returned early from the test. The test's local
    // TunnelFixture is already destroyed by then, so the reset does not pull the engine state from
    // under a live tunnel.
    void cleanup() { EngineStandin::reset(); }

    void fingerprintChoices()
    {
        const QStringList& choices = settings::fingerprintChoices();
        // The null string that stands for Auto is counted here, so the list holds 13 named
        // fingerprints. A new choice changes this number and the row count checked on the
        // view-model further down.
        QCOMPARE(choices.size(), 14);
        QCOMPARE(choices.first(), QString());
        QCOMPARE(choices.last(), QStringLiteral("edge_106"));
        QCOMPARE(settings::fingerprintLabel({}, *en), QStringLiteral("Auto (use server pool)"));
        QCOMPARE(settings::fingerprintLabel("chrome_120", *en), QStringLiteral("chrome_120"));
    }

    // The text after the last slash counts, so "a/b/0.1.0" gives "0.1.0" and not "b/0.1.0";
    // without a slash the whole string is returned.
    void versionIsTheUserAgentsLastPart()
    {
        QCOMPARE(settings::versionFromUserAgent("tarvex-windows/1.4.2"), QStringLiteral("1.4.2"));
        QCOMPARE(settings::versionFromUserAgent("a/b/0.1.0"), QStringLiteral("0.1.0"));
        QCOMPARE(settings::versionFromUserAgent("plain"), QStringLiteral("plain"));
    }

    // The result of a manual check holds only while the offer is still the one known when that
    // check ended. With Error, offered 0.2.0 and checked 0.2.0 the tile shows the failure; with
    // offered 0.2.1 and checked 0.2.0 the offer is newer than the failure and wins.
    void updateTile_data()
    {
        QTest::addColumn<CheckState>("state");
        QTest::addColumn<QString>("offered");
        QTest::addColumn<QString>("checked"); // on offer when the manual check ended
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<settings::UpdateMark>("mark");
        // The rows carry the bare number 0.2.0 while the expected title is built from "v0.2.0", so
        // updateLook has to add the prefix itself.
        const QString offer = en->updateAvailableTitle("v0.2.0");
        const auto download = settings::UpdateMark::Download;
        const auto none = settings::UpdateMark::None;
        QTest::newRow("idle") << CheckState::Idle << "" << "" << "" << none;
        QTest::newRow("idle, snoozed offer") << CheckState::Idle << "0.2.0" << "" << offer << download;
        // A running check hides an offer that is already known: no subtitle, only the progress
        // mark.
        QTest::newRow("checking") << CheckState::Checking << "0.2.0" << "" << "" << settings::UpdateMark::Progress;
        QTest::newRow("up to date") << CheckState::UpToDate << "" << "" << "You're on the latest version" << none;
        QTest::newRow("available") << CheckState::Available << "0.2.0" << "0.2.0" << offer << download;
        QTest::newRow("failed") << CheckState::Error << "" << "" << "Couldn't check for updates" << none;
        QTest::newRow("failed, the earlier offer stays") << CheckState::Error << "0.2.0" << "0.2.0"
                                                         << "Couldn't check for updates" << none;
        // An automatic check found an offer after the manual one ended.
        QTest::newRow("up to date, then an offer") << CheckState::UpToDate << "0.2.0" << "" << offer << download;
        QTest::newRow("failed, then an offer") << CheckState::Error << "0.2.0" << "" << offer << download;
        QTest::newRow("failed, then a newer offer")
            << CheckState::Error << "0.2.1" << "0.2.0" << en->updateAvailableTitle("v0.2.1") << download;
    }
    void updateTile()
    {
        QFETCH(CheckState, state);
        QFETCH(QString, offered);
        QFETCH(QString, checked);
        const settings::UpdateLook look = settings::updateLook(state, offered, checked, *en);
        // QTEST reads the expected value from the column of that name, which is why subtitle and
        // mark are not fetched above.
        QTEST(look.subtitle, "subtitle");
        QTEST(look.mark, "mark");
    }

    void fingerprintSurvivesARestartAndAutoRemovesIt()
    {
        TunnelFixture fx;
        // Only the tunnel is handed over; the other providers stay at their defaults, and the
        // view-model has to work without them.
        SettingsViewModel vm({fx.tunnel.get()}, {});
        QCOMPARE(vm.fingerprintText(), QStringLiteral("Auto (use server pool)"));
        QCOMPARE(vm.fingerprints()->rowCount(), 14);
        vm.chooseFingerprint("chrome_120");
        QCOMPARE(vm.fingerprintText(), QStringLiteral("chrome_120"));
        // A value outside the list is ignored and the earlier choice stays.
        vm.chooseFingerprint("not_a_choice");
        QCOMPARE(vm.fingerprint(), QStringLiteral("chrome_120"));

        // A second provider over the same stores plays the restarted app. It shares no memory with
        // the first, so the fingerprint can only come from what was saved.
        auto restarted = std::make_unique<TunnelProvider>(fx.prefs, fx.secrets, fx.clock, fx.resolver, fastTimings());
        fx.wait(restarted->loadConfig());
        QCOMPARE(restarted->tlsFingerprintOverride(), QStringLiteral("chrome_120"));

        vm.chooseFingerprint(QString());
        QCOMPARE(vm.fingerprintText(), QStringLiteral("Auto (use server pool)"));
        // Auto is stored as a missing key, not as an empty value. Both spellings of the key have
        // to be gone.
        QVERIFY(!fx.prefs.contains(QStringLiteral("tls_fingerprint_override"))
                && !fx.prefs.contains(QStringLiteral("flutter.tls_fingerprint_override")));
    }

    // Statistics arrive every second while connected: the screens of
    // settings and the speed test re-evaluate only when what they show moves.
    void settingsScreensSitStillThroughStatisticsTicks()
    {
        TunnelFixture fx;
        QVERIFY(fx.wait(fx.tunnel->addConfig(localServer())));
        SettingsViewModel settings({fx.tunnel.get()}, {});
        NetworkSettingsViewModel network(fx.tunnel.get());
        SpeedTestViewModel speed(fx.tunnel.get(), fx.prefs, {}, {});
        fx.wait(fx.tunnel->connect());
        QCOMPARE(fx.tunnel->state(), TunnelState::Connected);

        // The spies start only after the tunnel is up, so the signals of connecting itself are not
        // counted.
        QSignalSpy settingsEvaluated(&settings, &SettingsViewModel::changed);
        QSignalSpy networkEvaluated(&network, &NetworkSettingsViewModel::changed);
        QSignalSpy speedEvaluated(&speed, &SpeedTestViewModel::changed);
        QSignalSpy ticks(fx.tunnel.get(), &TunnelProvider::statsChanged);
        // Without this wait the zeros below would prove nothing: three ticks must really have
        // arrived.
        QTRY_VERIFY(ticks.count() >= 3);
        QCOMPARE(settingsEvaluated.count(), 0);
        QCOMPARE(networkEvaluated.count(), 0);
        QCOMPARE(speedEvaluated.count(), 0);

        // What each one shows still reaches it.
        fx.tunnel->setAutoConnect(!fx.tunnel->autoConnect());
        // One toggle gives exactly one evaluation in each of the two view-models that react to
        // auto-connect, and none in the speed test.
        QCOMPARE(settingsEvaluated.count(), 1);
        QCOMPARE(networkEvaluated.count(), 1);
        QCOMPARE(speedEvaluated.count(), 0);
        fx.wait(fx.tunnel->disconnect());
        QVERIFY(!network.ipv6Locked());
        QVERIFY(!speed.connected());
        // One evaluation came from the toggle, so at least one more belongs to the disconnect. The
        // bound is open because disconnecting may pass through several states.
        QVERIFY(networkEvaluated.count() >= 2);
        QVERIFY(speedEvaluated.count() >= 1);
        // Still the single evaluation from the toggle: the settings tab does not react to the
        // connection going down.
        QCOMPARE(settingsEvaluated.count(), 1);
    }

    void refusedAutostartTurnsBackWithTheEnginesText()
    {
        TunnelFixture fx;
        SettingsViewModel vm({fx.tunnel.get()}, {});
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        // A reply text from the engine means refusal, and the same text is expected word for word
        // in the notice.
        EngineStandin::script("TarvexInstallAutostart", {{"reply", "access denied by policy"}});
        QCoro::waitFor(vm.applyAutostart(true));
        QVERIFY(!vm.autostart());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("access denied by policy"));

        EngineStandin::unscript("TarvexInstallAutostart");
        QCoro::waitFor(vm.applyAutostart(true));
        QVERIFY(vm.autostart());
        // The count stays at the one earlier notice, so a change that succeeds is silent.
        QCOMPARE(notices.size(), 1);
        // One engine call per attempt: the refused one is not repeated, and unscripting does not
        // clear the call count.
        QCOMPARE(count("TarvexInstallAutostart"), 2);
    }

    void refusedKillSwitchWhileConnectedShowsTheRefusal()
    {
        TunnelFixture fx;
        SettingsViewModel vm({fx.tunnel.get()}, {});
        fx.tunnel->addConfig(localServer(QStringLiteral("127.0.0.1:1")));
        fx.wait(fx.tunnel->connect());
        QCOMPARE(fx.tunnel->state(), TunnelState::Connected);
        QSignalSpy notices(Notices::instance(), &Notices::posted);

        EngineStandin::script("TarvexSetKillSwitch", {{"reply", "kill switch unavailable"}});
        QCoro::waitFor(vm.applyKillSwitch(true));
        QVERIFY(!vm.killSwitch());
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("kill switch unavailable"));

        EngineStandin::unscript("TarvexSetKillSwitch");
        QCoro::waitFor(vm.applyKillSwitch(true));
        QVERIFY(vm.killSwitch());
        QCOMPARE(notices.size(), 1);
        // Looks into the engine's own state, since the view-model's value alone would not show
        // that the setting arrived there.
        QVERIFY(EngineStandin::state()["kill_switch"] == true);
    }

    // A change the engine refuses is told with the engine's words wherever
    // it was made: the kill switch of this tab, the DNS upstream of the
    // network section (this tab's and the routes tab's), while connected or
    // made while connecting and refused once the tunnel is up, also when the
    // screen is gone before the answer comes.
    void refusalIsToldWhereverTheChangeWasMade_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<bool>("whileConnecting");
        QTest::addColumn<bool>("screenGone");
        // Two settings, two moments and two screen states give eight rows, with names such as
        // "dns, made while connecting, screen gone".
        for (const char* setting : {"kill switch", "dns"}) {
            for (bool connecting : {false, true}) {
                for (bool gone : {false, true}) {
                    QTest::addRow("%s, %s%s", setting, connecting ? "made while connecting" : "connected",
                                  gone ? ", screen gone" : "")
                        << QString::fromLatin1(setting) << connecting << gone;
                }
            }
        }
    }
    void refusalIsToldWhereverTheChangeWasMade()
    {
        QFETCH(QString, setting);
        QFETCH(bool, whileConnecting);
        QFETCH(bool, screenGone);
        TunnelFixture fx;
        fx.wait(fx.tunnel->addConfig(localServer(QStringLiteral("127.0.0.1:1"))));
        const bool killSwitch = setting == QLatin1String("kill switch");
        QString refusal = QStringLiteral("invalid DNS upstream \"not-an-upstream\"");
        if (killSwitch) {
            refusal = QStringLiteral("kill switch unavailable");
            EngineStandin::script("TarvexSetKillSwitch", {{"reply", refusal.toStdString()}});
        }
        // Holds the unfinished connect so that the change can be made in between and the task
        // awaited afterwards.
        std::optional<QCoro::Task<void>> connecting;
        if (whileConnecting) {
            // The delay keeps the tunnel in Connecting long enough for the change to be made
            // before the engine is up.
            EngineStandin::script("TarvexStartTunnel", {{"delay_ms", 150}});
            connecting = fx.tunnel->connect();
            QCOMPARE(fx.tunnel->state(), TunnelState::Connecting);
        } else {
            fx.wait(fx.tunnel->connect());
            QCOMPARE(fx.tunnel->state(), TunnelState::Connected);
        }
        QSignalSpy notices(Notices::instance(), &Notices::posted);

        auto settingsTab = std::make_unique<SettingsViewModel>(SettingsViewModel::Providers{fx.tunnel.get()},
                                                               SettingsViewModel::Opener{});
        auto network = std::make_unique<NetworkSettingsViewModel>(fx.tunnel.get());
        // Neither call is awaited, so the outcome can only be seen through the notice and the
        // restored values.
        if (killSwitch)
            settingsTab->setKillSwitch(true);
        else
            network->chooseDns(QStringLiteral("not-an-upstream"));
        // Both view-models go right after the change, before the engine's answer is awaited, so
        // the notice must not depend on either of them being alive.
        if (screenGone) {
            settingsTab.reset();
            network.reset();
        }
        if (connecting)
            fx.wait(std::move(*connecting));
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), refusal);
        QCOMPARE(fx.tunnel->state(), TunnelState::Connected);
        // The old value is back, shown and stored, and the engine keeps it.
        QVERIFY(!fx.tunnel->killSwitch());
        // A missing key is as good as the old value here: the rollback may either remove the entry
        // or write the old value back.
        QCOMPARE(fx.prefs.getBool(QStringLiteral("kill_switch")).value_or(false), false);
        QCOMPARE(fx.tunnel->dnsUpstream(), QStringLiteral("1.1.1.1:53"));
        QCOMPARE(fx.prefs.getString(QStringLiteral("dns_upstream")).value_or(QStringLiteral("1.1.1.1:53")),
                 QStringLiteral("1.1.1.1:53"));
        QVERIFY(EngineStandin::state()["kill_switch"] == false);
        QVERIFY(EngineStandin::state()["dns_upstream"] == "1.1.1.1:53");
        if (settingsTab)
            QVERIFY(!settingsTab->killSwitch());
        if (network)
            QCOMPARE(network->dnsValue(), QStringLiteral("Cloudflare"));
        // Leaves time for a second notice to turn up, since one refusal must be told exactly once.
        QTest::qWait(50);
        QCOMPARE(notices.size(), 1);
        fx.wait(fx.tunnel->disconnect());
    }

    void languageAndThemeChoices()
    {
        PreferenceStore prefs;
        LocaleProvider locale(prefs);
        // Only the locale provider is set, in the fourth place; languages and themes have to be
        // listed without a tunnel.
        SettingsViewModel vm({nullptr, nullptr, nullptr, &locale, nullptr}, {});
        QAbstractItemModel* rows = vm.languages();
        // "System" in row 0 plus five languages.
        QCOMPARE(rows->rowCount(), 6);
        QCOMPARE(rows->data(rows->index(0, 0), SettingsChoiceModel::LabelRole).toString(), QStringLiteral("System"));
        QCOMPARE(rows->data(rows->index(4, 0), SettingsChoiceModel::FlagRole).toString(), QStringLiteral("fa"));
        vm.chooseLanguage("fa");
        QCOMPARE(vm.languageValue(), QStringLiteral("fa"));
        // The null string means following the system, which the provider keeps as no locale at all
        // rather than as a language code.
        vm.chooseLanguage(QString());
        QCOMPARE(vm.languageValue(), QString());
        QCOMPARE(vm.languageName(), QStringLiteral("System"));
        QVERIFY(!locale.locale().has_value());
        QCOMPARE(vm.themes()->rowCount(), 3);
    }
};

QTEST_MAIN(SettingsViewModelTest)
#include "SettingsViewModelTest.moc"
