// The setup wizard's view-model over a real tunnel controller and a
// preference file, so that what Finish writes is read back from the file.

#include "fakes/EngineStandin.h"
#include "fakes/FakeClock.h"
#include "fakes/MemorySecretStore.h"

#include "engine/TarvexFFI.h"
#include "l10n/Bidi.h"
#include "l10n/L10n.h"
#include "platform/PreferenceStore.h"
#include "tunnel/TunnelProvider.h"
#include "ui/Notices.h"
#include "ui/screens/wizard/SetupWizardViewModel.h"

#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;

namespace {

Json readFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return Json::object();
    return json::parse(f.readAll().toStdString());
}

// The keys whose values differ between two stored objects, with their new values.
Json changedKeys(const Json& before, const Json& after)
{
    Json out = Json::object();
    for (auto it = after.begin(); it != after.end(); ++it) {
        if (!before.contains(it.key()) || before[it.key()] != it.value())
            out[it.key()] = it.value();
    }
    return out;
}

} // namespace

class SetupWizardViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<PreferenceStore> prefs;
    // The file as the store has written it (writes run on a worker).
    Json stored()
    {
        if (prefs)
            prefs->flush();
        return readFile(file());
    }
    MemorySecretStore secrets;
    FakeClock clock;
    std::unique_ptr<TunnelProvider> tunnel;
    std::unique_ptr<SetupWizardViewModel> vm;
    Json before;

    QString file() const { return dir->filePath(QStringLiteral("preferences.json")); }

    // Finish from the summary; true once the wizard asked to close.
    bool finishAndClose()
    {
        QSignalSpy closed(vm.get(), &SetupWizardViewModel::closed);
        vm->finish();
        return closed.size() == 1 || closed.wait(3000);
    }

private Q_SLOTS:
    void initTestCase()
    {
        TarvexFFI::init();
        l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        L10n::setInstance(l10n.get());
    }
    void init()
    {
        EngineStandin::reset();
        dir = std::make_unique<QTemporaryDir>();
        prefs = std::make_unique<PreferenceStore>(file());
        prefs->setString(QStringLiteral("theme_mode"), QStringLiteral("dark"));
        tunnel = std::make_unique<TunnelProvider>(*prefs, secrets, clock);
        QCoro::waitFor(tunnel->loadConfig());
        vm = std::make_unique<SetupWizardViewModel>(tunnel.get(), *prefs);
        before = stored();
    }
    void cleanup()
    {
        vm.reset();
        tunnel.reset();
        prefs.reset();
        dir.reset();
        EngineStandin::reset();
    }

    void skippingEverythingWritesOnlyThatItWasSeen()
    {
        QCOMPARE(vm->progress(), 1.0 / 6);
        QCOMPARE(vm->stepLabel(), QStringLiteral("Step 1 of 5"));
        for (int i = 0; i < 5; ++i) {
            QVERIFY(!vm->canGoNext());
            vm->next(); // refused without an answer
            QCOMPARE(vm->step(), i);
            vm->skip();
        }
        QVERIFY(vm->onSummary());
        QCOMPARE(vm->progress(), 1.0);
        QVERIFY(vm->summaryRows().isEmpty());
        QVERIFY(finishAndClose());
        QCOMPARE(json::writeQ(changedKeys(before, stored())), QStringLiteral(R"({"setup_wizard_seen":true})"));
        QVERIFY(!tunnel->systemKillSwitch() && !tunnel->killSwitch() && !tunnel->autostart() && !tunnel->autoConnect());
    }

    void restrictivePublicWifiQuad9WritesExactlyThose()
    {
        vm->choose(true); // restrictive region
        QVERIFY(vm->canGoNext());
        vm->next();
        vm->choose(true); // public Wi-Fi
        vm->next();
        vm->skip(); // autostart
        QCOMPARE(vm->stepLabel(), QStringLiteral("Step 4 of 5"));
        const QVariantList dns = vm->choices(3);
        QCOMPARE(dns.size(), 4);
        vm->choose(dns.at(1).toMap().value(QStringLiteral("value"))); // Quad9, second in the wizard's order
        // Back and forth keeps the answers.
        vm->back();
        vm->back();
        QCOMPARE(vm->answers().at(1), QVariant(true));
        vm->skip();
        vm->skip();
        QCOMPARE(vm->answers().at(3), QVariant(QStringLiteral("9.9.9.9:53")));
        vm->skip(); // on past the DNS question, keeping its answer
        vm->skip(); // auto-connect
        QVERIFY(vm->onSummary());
        QStringList summary;
        for (const QVariant& row : vm->summaryRows())
            summary << row.toMap().value(QStringLiteral("answer")).toString();
        QCOMPARE(summary, (QStringList{l10n->messages().wizardRegionRestrictive(), l10n->messages().wizardWifiYes(),
                                       l10n->messages().wizardDnsQuad9()}));

        QVERIFY(finishAndClose());
        QCOMPARE(json::writeQ(changedKeys(before, stored())),
                 QStringLiteral(R"({"system_kill_switch":true,"disable_ipv6":true,"kill_switch":true,"dns_upstream":"9.9.9.9:53","setup_wizard_seen":true})"));
        QVERIFY(tunnel->systemKillSwitch());
        QVERIFY(tunnel->killSwitch());
        QCOMPARE(tunnel->dnsUpstream(), QStringLiteral("9.9.9.9:53"));
    }

    void anywhereElseLeavesIPv6()
    {
        tunnel->setDisableIPv6(false);
        tunnel->setSystemKillSwitch(true);
        before = stored();
        vm->choose(false);
        for (int i = 0; i < 5; ++i)
            vm->skip();
        QVERIFY(finishAndClose());
        QCOMPARE(json::writeQ(changedKeys(before, stored())),
                 QStringLiteral(R"({"system_kill_switch":false,"setup_wizard_seen":true})"));
        QVERIFY(!tunnel->disableIPv6());
    }

    void closingWritesNothing()
    {
        vm->choose(true);
        vm->next();
        vm->choose(true);
        QSignalSpy closed(vm.get(), &SetupWizardViewModel::closed);
        vm->close();
        QCOMPARE(closed.size(), 1);
        QTest::qWait(50);
        QCOMPARE(json::writeQ(stored()), json::writeQ(before));
    }

    // A setting the engine refuses ends the writing there: the settings
    // before it stay, the later ones and the seen mark are not written, the
    // refused one keeps its old value, and the wizard stays open with the
    // engine's text. Done then tries again. The kill switch and the DNS
    // upstream reach the engine only while a tunnel runs.
    void aRefusedSettingEndsTheWritingThere_data()
    {
        QTest::addColumn<QString>("refusing");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("writtenBefore");
        QTest::addColumn<QString>("writtenOnRetry");
        QTest::addColumn<int>("refusedRow"); // the summary row that says it was refused
        QTest::newRow("kill switch") << "TarvexSetKillSwitch" << true << R"({"kill_switch":false})"
                                     << R"({"kill_switch":true,"autostart":true,"dns_upstream":"9.9.9.9:53","auto_connect":true,"setup_wizard_seen":true})"
                                     << 0;
        QTest::newRow("DNS upstream") << "TarvexSetDNSUpstream" << true
                                      << R"({"kill_switch":true,"autostart":true,"dns_upstream":"1.1.1.1:53"})"
                                      << R"({"kill_switch":true,"autostart":true,"dns_upstream":"9.9.9.9:53","auto_connect":true,"setup_wizard_seen":true})"
                                      << 2;
        QTest::newRow("autostart") << "TarvexInstallAutostart" << false << R"({"kill_switch":true})"
                                   << R"({"kill_switch":true,"autostart":true,"dns_upstream":"9.9.9.9:53","auto_connect":true,"setup_wizard_seen":true})"
                                   << 1;
    }
    void aRefusedSettingEndsTheWritingThere()
    {
        QFETCH(QString, refusing);
        QFETCH(bool, connected);
        QFETCH(QString, writtenBefore);
        QFETCH(QString, writtenOnRetry);
        if (connected) {
            TunnelConfig server;
            server.server = QStringLiteral("127.0.0.1:1");
            server.listen = QStringLiteral("127.0.0.1:0");
            QCoro::waitFor(tunnel->addConfig(server));
            QCoro::waitFor(tunnel->connect());
            QCOMPARE(tunnel->state(), TunnelState::Connected);
            before = stored();
        }
        // The engine's own setting as it was, to see that a refusal leaves it.
        const Json engineBefore = EngineStandin::state();
        const QString refusal = QStringLiteral("refused by the engine");
        EngineStandin::script(refusing.toLatin1().constData(), {{"reply", refusal.toStdString()}});

        vm->skip(); // region
        vm->choose(true); // Wi-Fi: the kill switch
        vm->next();
        vm->choose(true); // autostart
        vm->next();
        vm->choose(vm->choices(3).at(1).toMap().value(QStringLiteral("value"))); // Quad9
        vm->next();
        vm->choose(true); // auto-connect
        vm->next();
        QVERIFY(vm->errorText().isEmpty());
        QSignalSpy closed(vm.get(), &SetupWizardViewModel::closed);
        QSignalSpy finished(vm.get(), &SetupWizardViewModel::finished);
        vm->finish();
        QVERIFY(finished.size() == 1 || finished.wait(3000));
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(closed.size(), 0);
        QVERIFY(!vm->finishing());
        QVERIFY(vm->onSummary());
        // The engine's words stand as it wrote them, in a sentence of the
        // interface language that says whose they are.
        QCOMPARE(vm->errorText(), QStringLiteral("The VPN refused the change: ") + refusal);
        l10n->setChosenLanguage(QStringLiteral("fa"));
        QCOMPARE(bidi::withoutMarks(vm->errorText()), QStringLiteral("VPN این تغییر را نپذیرفت: ") + refusal);
        l10n->setChosenLanguage(QStringLiteral("ru"));
        QCOMPARE(vm->errorText(), QStringLiteral("VPN не принял изменение: ") + refusal);
        l10n->setChosenLanguage(std::nullopt);
        // The summary says which answer did not stand, not "All set".
        QFETCH(int, refusedRow);
        QVERIFY(vm->refused());
        const QVariantList rows = vm->summaryRows();
        for (int i = 0; i < rows.size(); ++i)
            QCOMPARE(rows.at(i).toMap().value(QStringLiteral("refused")).toBool(), i == refusedRow);
        QCOMPARE(json::writeQ(changedKeys(before, stored())), writtenBefore);
        QVERIFY(!stored().contains(SetupWizardViewModel::kSeenKey));
        if (refusing == QLatin1String("TarvexSetKillSwitch"))
            QVERIFY(!tunnel->killSwitch());
        if (refusing == QLatin1String("TarvexSetDNSUpstream"))
            QCOMPARE(tunnel->dnsUpstream(), QStringLiteral("1.1.1.1:53"));
        if (refusing == QLatin1String("TarvexInstallAutostart"))
            QVERIFY(!tunnel->autostart());
        QCOMPARE(json::writeQ(EngineStandin::state()["dns_upstream"]), json::writeQ(engineBefore["dns_upstream"]));

        // Once the engine agrees, Done writes everything and closes.
        EngineStandin::unscript(refusing.toLatin1().constData());
        QVERIFY(finishAndClose());
        QVERIFY(vm->errorText().isEmpty());
        QVERIFY(!vm->refused());
        QCOMPARE(json::writeQ(changedKeys(before, stored())), writtenOnRetry);
    }

    // The wizard closed while Finish still waits for the engine: a refusal
    // is told by a notice, where the user is now.
    void aRefusalAfterTheWizardClosedIsANotice()
    {
        TunnelConfig server;
        server.server = QStringLiteral("127.0.0.1:1");
        server.listen = QStringLiteral("127.0.0.1:0");
        QCoro::waitFor(tunnel->addConfig(server));
        QCoro::waitFor(tunnel->connect());
        QCOMPARE(tunnel->state(), TunnelState::Connected);
        EngineStandin::script("TarvexSetKillSwitch", {{"delay_ms", 200}, {"reply", "kill switch unavailable"}});
        vm->skip();
        vm->choose(true);
        vm->next();
        for (int i = 0; i < 3; ++i)
            vm->skip();
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        vm->finish();
        QVERIFY(vm->finishing());
        vm->close();
        vm.reset();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), QStringLiteral("The VPN refused the change: kill switch unavailable"));
        QVERIFY(!tunnel->killSwitch());
        QVERIFY(!stored().contains(SetupWizardViewModel::kSeenKey));
    }
};

QTEST_GUILESS_MAIN(SetupWizardViewModelTest)
#include "SetupWizardViewModelTest.moc"
