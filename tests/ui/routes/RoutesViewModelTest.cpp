// The routes tab's view-models against the stand-in backend and engine.

#include "fixtures/SignInFixture.h"
#include "fixtures/TunnelFixture.h"

#include "routing/PolicyProvider.h"
#include "engine/TarvexBridge.h"
#include "ui/Messages.h"
#include "ui/Notices.h"
#include "ui/Tone.h"
#include "ui/screens/routes/LocationsViewModel.h"
#include "ui/SessionActions.h"
#include "ui/screens/routes/NetworkSettingsViewModel.h"
#include "ui/screens/routes/PoliciesViewModel.h"

#include <QCoroTask>
#include <QItemSelectionModel>
#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;
using namespace std::chrono_literals;

namespace {
// Reads column 0 through the model's public data() call, so the tests see what a view would be
// given. A role that holds no string, such as a number, is converted by QVariant.
QString textAt(QAbstractItemModel* model, int row, int role)
{
    return model->data(model->index(row, 0), role).toString();
}

// Finds a country's own row, recognised by a negative city, and skips the server rows of open
// countries. The row number shifts as lists open: NL is row 1 while all are closed and row 3 once
// DE shows its two servers, so look it up again after a toggle. An unknown code gives -1.
int rowOf(LocationRowsModel& rows, const QString& code)
{
    for (int i = 0; i < rows.rowCount(); ++i) {
        const auto* row = rows.rowAt(i);
        if (row->city < 0 && rows.countries()[row->country].code == code)
            return i;
    }
    return -1;
}
} // namespace

// Qt Test runs init() before and cleanup() after each test, and again for each row of a
// data-driven test, so no test sees the account, tunnel or session of another. Each test owns its
// view-models as locals, which are gone before cleanup() takes down what they point to.
class RoutesViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<SignInFixture> fx;
    // The session holds raw pointers into both fixtures, so it is declared last and goes first,
    // whether by cleanup() or by member destruction.
    std::unique_ptr<TunnelFixture> tunnelFx;
    std::unique_ptr<SessionActions> session;

    // Builds the view-model on the signed-in account. A test that lets a probe hang passes a short
    // limit, so that it need not sit out the six-second default.
    std::unique_ptr<LocationsViewModel> locations(std::chrono::milliseconds probeLimit = 6s)
    {
        LocationsViewModel::Options options;
        options.probeLimit = probeLimit;
        LocationsViewModel::Probe probe = [](QString host, QString sni) {
            return TarvexBridge::testConnection(std::move(host), std::move(sni), QStringLiteral("chrome"));
        };
        return std::make_unique<LocationsViewModel>(fx->account.get(), session.get(), probe, options);
    }

private Q_SLOTS:
    // A failed check here makes Qt Test skip the test itself, so the tests may rely on a signed-in
    // account.
    void init()
    {
        fx = std::make_unique<SignInFixture>();
        fx->start();
        QVERIFY(fx->login());
        tunnelFx = std::make_unique<TunnelFixture>();
        // Built last, since it takes the account from one fixture and the tunnel from the other.
        session = std::make_unique<SessionActions>(fx->account.get(), tunnelFx->tunnel.get(), nullptr);
    }
    void cleanup()
    {
        // The engine is released while the session, tunnel and account still exist; one ping row
        // leaves its probes hanging. The rest then goes in the reverse of the order in init().
        EngineStandin::release();
        session.reset();
        tunnelFx.reset();
        fx.reset();
    }

    // Pins both the order of the countries and the row arithmetic of opening one. The expected
    // order is not alphabetical by code, so it is compared as a whole list.
    void catalogueShowsSortedCountriesThatOpenIntoServers()
    {
        auto vm = locations();
        // The load finishes through the event loop. QTRY_COMPARE keeps that loop running while it
        // polls, where a plain QCOMPARE would look once and could be too early.
        QTRY_COMPARE(vm->loadState()->phase(), LoadState::Loaded);
        LocationRowsModel& rows = vm->rowsModel();
        QStringList codes;
        for (int i = 0; i < rows.rowCount(); ++i)
            codes << textAt(&rows, i, LocationRowsModel::CodeRole);
        QCOMPARE(codes, QStringList({"DE", "NL", "FI", "US", "JP"}));
        QCOMPARE(textAt(&rows, 0, LocationRowsModel::TitleRole), QStringLiteral("Germany"));
        QCOMPARE(textAt(&rows, 0, LocationRowsModel::NodeTextRole), QStringLiteral("2 nodes"));
        QVERIFY(rows.data(rows.index(0), LocationRowsModel::ExpandableRole).toBool());
        QVERIFY(!rows.data(rows.index(1), LocationRowsModel::ExpandableRole).toBool());
        QVERIFY(vm->autoSelected());

        vm->toggleRow(1); // NL has one server
        // A country with a single server has nothing to open, so the toggle leaves the five
        // country rows alone.
        QCOMPARE(rows.rowCount(), 5);
        vm->toggleRow(0);
        // Germany's two servers are inserted right under it: 5 + 2 = 7 rows, with fra1 at row 1
        // and fra2 at row 2.
        QCOMPARE(rows.rowCount(), 7);
        QCOMPARE(textAt(&rows, 1, LocationRowsModel::TitleRole), QStringLiteral("fra1.nodes.tarvex.test"));
        QCOMPARE(textAt(&rows, 2, LocationRowsModel::SubtitleRole), QStringLiteral("Frankfurt"));
    }

    void failedLoadOffersRetryAndRetryGoesPastTheCache()
    {
        // The fault is set before the view-model exists, yet the first load succeeds because it is
        // served from the cache. Only retry() goes to the backend and meets the 503.
        fx->backend().setFault(QStringLiteral("/v1/locations"), standin::Fault::reply(503, R"({"error":"down"})"));
        auto vm = locations();
        QTRY_COMPARE(vm->loadState()->phase(), LoadState::Loaded); // the cached catalogue
        vm->retry();
        QTRY_COMPARE(vm->loadState()->phase(), LoadState::Failed);
        QCOMPARE(vm->loadState()->text(), currentMessages().rtLoadLocationsFailed());
        QCOMPARE(vm->rowsModel().rowCount(), 5); // the rows stay, the failure shows
        fx->backend().clearFaults();
        // Forgets the requests of the failed retry; otherwise they would satisfy the hit count
        // below even if the second retry had been answered from the cache.
        fx->backend().clearRequests();
        vm->retry();
        QTRY_COMPARE(vm->loadState()->phase(), LoadState::Loaded);
        QVERIFY(fx->backend().hits(QStringLiteral("/v1/locations")) >= 1);
    }

    // Signed out there is no catalogue to load: an empty one, never a failure.
    void signedOutThereAreNoLocations()
    {
        // With no account the constructor settles the state at once, which is why these checks do
        // not poll. The probe may be left empty here, as nothing is pinged.
        LocationsViewModel vm(nullptr, session.get(), {}, {});
        QCOMPARE(vm.loadState()->phase(), LoadState::Empty);
        QCOMPARE(vm.loadState()->text(), currentMessages().rtNoLocations());
        QCOMPARE(vm.rowsModel().rowCount(), 0);
    }

    // A refreshed catalogue that renames a server updates the rows in place:
    // the open list stays open, a selected row stays selected, and only the
    // renamed server's rows are announced.
    void refreshedCatalogueKeepsRowsInPlace()
    {
        auto vm = locations();
        QTRY_COMPARE(vm->loadState()->phase(), LoadState::Loaded);
        LocationRowsModel& rows = vm->rowsModel();
        vm->toggleRow(0); // DE: fra1, fra2
        QCOMPARE(rows.rowCount(), 7);
        // Persistent indexes follow their row when others move and turn invalid when it is removed
        // or the model resets. They therefore tell an update in place from a rebuild that happens
        // to end with the same rows.
        const QPersistentModelIndex fra2 = rows.index(2);
        const QPersistentModelIndex nl = rows.index(rowOf(rows, "NL"));
        QItemSelectionModel selection(&rows);
        selection.select(nl, QItemSelectionModel::Select);
        // The spies start after the toggle, so its inserted rows are not counted. No spy watches
        // insertions, but 7 rows before and after with none removed means none were inserted
        // either.
        QSignalSpy resets(&rows, &QAbstractItemModel::modelReset);
        QSignalSpy removed(&rows, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&rows, &QAbstractItemModel::dataChanged);

        // The loop takes references, so the new hostname lands in the backend's own state; with
        // copies the backend would go on serving the old name. The id stays the same, so this is a
        // rename and not a new server.
        for (Json& server : fx->backend().state().servers) {
            if (server["id"] == "de-fra-2")
                server["hostname"] = "fra2b.nodes.tarvex.test";
        }
        // The retry is what fetches the changed catalogue, since a load from the cache would not
        // see the rename.
        vm->retry();
        QTRY_COMPARE(vm->loadState()->phase(), LoadState::Loaded);

        QCOMPARE(resets.size(), 0);
        QCOMPARE(removed.size(), 0);
        QCOMPARE(rows.rowCount(), 7);
        QVERIFY(rows.data(rows.index(0), LocationRowsModel::ExpandedRole).toBool());
        QCOMPARE(fra2.row(), 2);
        QCOMPARE(fra2.data(LocationRowsModel::TitleRole).toString(), QStringLiteral("fra2b.nodes.tarvex.test"));
        // NL sits after Germany and its two servers: 0, 1, 2, then 3.
        QCOMPARE(nl.row(), 3);
        QVERIFY(selection.isSelected(nl));
        // Collects the first row of each dataChanged signal. A signal that covers several rows
        // counts by its first row alone, so rows 0 and 2 must each begin a signal of their own.
        QSet<int> announced;
        for (const QList<QVariant>& signal : changed)
            announced.insert(signal[0].toModelIndex().row());
        // DE's own row counts its servers, so it is announced with them.
        QCOMPARE(announced, (QSet<int>{0, 2}));
    }

    void choosingWhileDisconnectedStoresTheChoiceAndSaysWhenItApplies()
    {
        auto vm = locations();
        QTRY_COMPARE(vm->loadState()->phase(), LoadState::Loaded);
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        // Choosing a country row stores the country and leaves the server unset; choosing a server
        // row, further down, fills in the city and server too.
        vm->chooseRow(rowOf(vm->rowsModel(), "DE"));
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices[0][0].toString(), QStringLiteral("DE — applies on connect"));
        QCOMPARE(notices[0][1].toInt(), 2000);
        QCOMPARE(fx->account->locationSelection().country, std::optional<QString>("DE"));
        QVERIFY(!fx->account->locationSelection().server);
        QVERIFY(!vm->autoSelected());
        QVERIFY(vm->rowsModel().data(vm->rowsModel().index(0), LocationRowsModel::CheckedRole).toBool());
        // The engine has two start calls, and the sum covers whichever one is used. A choice made
        // while disconnected must not bring the tunnel up.
        QCOMPARE(count("TarvexStartTunnel") + count("TarvexStartDesktopVPN"), 0);

        // A server of an open country, then the automatic choice again.
        vm->toggleRow(0);
        // With Germany open, row 2 is its second server. The notice shows the hostname, while the
        // stored choice keeps the id de-fra-2, which is what survives a rename.
        vm->chooseRow(2);
        QTRY_COMPARE(notices.size(), 2);
        QCOMPARE(notices[1][0].toString(), QStringLiteral("fra2.nodes.tarvex.test — applies on connect"));
        QCOMPARE(fx->account->locationSelection().server, std::optional<QString>("de-fra-2"));
        QCOMPARE(fx->account->locationSelection().city, std::optional<QString>("Frankfurt"));
        QVERIFY(vm->rowsModel().data(vm->rowsModel().index(2), LocationRowsModel::CheckedRole).toBool());
        // The check mark moves to the server, so the country around it is no longer marked as the
        // choice.
        QVERIFY(!vm->rowsModel().data(vm->rowsModel().index(0), LocationRowsModel::CheckedRole).toBool());
        vm->chooseAuto();
        QTRY_COMPARE(notices.size(), 3);
        QVERIFY(fx->account->locationSelection().isAutomatic());
        QVERIFY(vm->autoSelected());
    }

    // Each probe's answer is shown in its class; a probe past its limit is n/a.
    void pingsShowTheEngineAnswers_data()
    {
        QTest::addColumn<QString>("reply"); // empty: the probe hangs
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("tone");
        // 79 and 80 sit on either side of the border between the two tones: 79 ms is still good,
        // 80 ms is already a warning.
        QTest::newRow("79") << R"({"latency_ms":79})" << "79 ms" << int(Tone::Good);
        QTest::newRow("80") << R"({"latency_ms":80})" << "80 ms" << int(Tone::Warn);
        // A negative latency is a failed probe, not a number to show, so it gets the same text and
        // tone as a probe that never answers.
        QTest::newRow("refused") << R"({"latency_ms":-1,"error":"connection refused"})" << "n/a" << int(Tone::Muted);
        QTest::newRow("timeout") << "" << "n/a" << int(Tone::Muted);
    }
    void pingsShowTheEngineAnswers()
    {
        QFETCH(QString, reply);
        QFETCH(QString, text);
        QFETCH(int, tone);
        if (reply.isEmpty())
            EngineStandin::script("TarvexTestConnection", {{"hang", true}});
        else
            EngineStandin::script("TarvexTestConnection", {{"reply", reply.toStdString()}});
        // The 150 ms limit lets the hanging row finish quickly; the scripted answers are expected
        // well within it.
        auto vm = locations(150ms);
        QTRY_COMPARE(vm->loadState()->phase(), LoadState::Loaded);
        // Opens Germany so that row 1 is a server with a ping of its own, and row 0 the country
        // that sums up its servers.
        vm->toggleRow(0);
        QSignalSpy pinging(vm.get(), &LocationsViewModel::pingingChanged);
        QCoro::waitFor(vm->runPings());
        // One signal as the pass starts and one as it ends, also when no probe succeeds. A missing
        // second signal would mean a spinner that keeps turning.
        QCOMPARE(pinging.size(), 2);
        QVERIFY(!vm->pinging());
        LocationRowsModel& rows = vm->rowsModel();
        // Six is every server in the catalogue, not just the visible ones. Failed and timed-out
        // probes leave an entry too, which is how their rows come to show n/a.
        QCOMPARE(rows.pings().size(), 6);
        QCOMPARE(textAt(&rows, 1, LocationRowsModel::PingTextRole), text);
        QCOMPARE(rows.data(rows.index(1), LocationRowsModel::PingToneRole).toInt(), tone);
        // Only answered probes make a country's best ping.
        QCOMPARE(rows.data(rows.index(0), LocationRowsModel::HasPingRole).toBool(), tone != int(Tone::Muted));
        // Every server with a host was probed, with its hostname as SNI. The
        // engine logs a call as it returns, so the log may trail the results.
        QSet<QString> probed;
        // The lambda is evaluated anew at each poll, so it clears the set first. The set drops
        // repeated arguments: a size of 6 means six different host and SNI pairs, not six calls to
        // the same server.
        QTRY_VERIFY([&] {
            probed.clear();
            for (const Json& call : EngineStandin::calls("TarvexTestConnection"))
                probed.insert(QString::fromStdString(call["args"].dump()));
            return probed.size() == 6;
        }());
        QVERIFY2(QStringList(probed.values()).join(' ').contains("fra2.nodes.tarvex.test"),
                 qPrintable(QStringList(probed.values()).join(' ')));
    }

    // Presses while the catalogue is still loading join one pass: every
    // server is probed once and the spinner turns on and off once.
    void pressesWhileTheCatalogueLoadsShareOnePass()
    {
        // A sign-out drops the cached catalogue; the next one comes slowly.
        fx->account->logout();
        // Signing in again gives an account without a catalogue, as the next check confirms. With
        // one still cached, the presses below would find it loaded and the test would not reach
        // the case it is for.
        QVERIFY(fx->login());
        QVERIFY(!fx->account->locations());
        fx->backend().setFault(QStringLiteral("/v1/locations"), standin::Fault::delay(300));
        // Each probe takes 400 ms, so that the third press falls while the probes are still
        // running.
        EngineStandin::script("TarvexTestConnection", {{"delay_ms", 400}, {"reply", R"({"latency_ms":20})"}});
        EngineStandin::calls(nullptr, true);
        auto vm = locations();
        QSignalSpy pinging(vm.get(), &LocationsViewModel::pingingChanged);
        vm->refreshPings();
        vm->refreshPings();
        // The presses are waiting for the catalogue, delayed by 300 ms, and the spinner does not
        // turn yet; it starts with the probes.
        QVERIFY(!vm->pinging());
        QTRY_COMPARE(pinging.size(), 1);
        QVERIFY(vm->pinging());
        vm->refreshPings();  // during the probes
        QTRY_VERIFY(!vm->pinging());
        QTRY_COMPARE(count("TarvexTestConnection"), 6);
        // Nothing else was started behind it.
        QTest::qWait(300);
        QCOMPARE(count("TarvexTestConnection"), 6);
        // Backs up the call count: the engine logs a call as it returns, so 400 ms probes started
        // late would still be missing from the log after the 300 ms wait. The extra change of the
        // spinner would show them.
        QCOMPARE(pinging.size(), 2);
        QCOMPARE(vm->rowsModel().pings().size(), 6);
    }

    void categorySwitchReachesTheEngine()
    {
        PolicyProvider policy(tunnelFx->prefs, 1h);
        PoliciesViewModel vm(&policy, tunnelFx->tunnel.get(), 2000);
        // The categories are read from the model right after this, so the refresh is awaited
        // rather than polled for.
        QCoro::waitFor(policy.refresh());
        QAbstractItemModel* categories = vm.categories();
        QVERIFY(categories->rowCount() > 0);
        const QString code = textAt(categories, 0, PolicyCategoryModel::CodeRole);
        // The test flips whatever state the category is in, so it does not depend on the default
        // the engine reports.
        const bool before = categories->data(categories->index(0, 0), PolicyCategoryModel::EnabledRole).toBool();
        vm.setCategory(code, !before);
        QTRY_COMPARE(count("TarvexSetPolicyCategoryEnabled"), 1);
        const QString args = QString::fromStdString(EngineStandin::calls("TarvexSetPolicyCategoryEnabled")[0]["args"].dump());
        QVERIFY2(args.contains(code), qPrintable(args));
        // The engine call alone is not enough: the model must also come to show the new value.
        QTRY_COMPARE(categories->data(categories->index(0, 0), PolicyCategoryModel::EnabledRole).toBool(), !before);
    }

    void domainDialogRulesAndEdits()
    {
        // With no categories and no domains there is nothing to list, which is what showNoRules()
        // reports. A category left in place would keep it false throughout.
        EngineStandin::set({{"categories", Json::array()}});
        PolicyProvider policy(tunnelFx->prefs, 1h);
        PoliciesViewModel vm(&policy, tunnelFx->tunnel.get(), 2000);
        QCoro::waitFor(policy.refresh());
        QVERIFY(vm.showNoRules());

        // Refused: the dialog stays open and nothing is stored.
        for (const char* bad : {"bad domain.com", "example.com/path", "example.com:443"}) {
            // Three inputs that are not a bare domain: one with a space inside, one with a path,
            // one with a port. A false return from saveDomain() keeps the dialog open.
            QVERIFY(!vm.domainAcceptable(bad));
            QVERIFY(!vm.saveDomain({}, bad));
        }
        QVERIFY(vm.saveDomain({}, "   ")); // an empty field closes and changes nothing
        // save() can be awaited, unlike saveDomain(), so the list is settled when it is compared.
        // The text is trimmed and lowercased: " Example.com " is stored as example.com. An empty
        // first argument means a new domain, not an edit.
        QCoro::waitFor(vm.save({}, " Example.com "));
        QCoro::waitFor(vm.save({}, "b.example"));
        QCOMPARE(policy.bypassDomains(), QStringList({"example.com", "b.example"}));
        QVERIFY(!vm.showNoRules());
        QCOMPARE(vm.domains()->rowCount(), 2);

        QCoro::waitFor(vm.save("example.com", "example.com")); // same text: nothing changes
        QCOMPARE(policy.bypassDomains(), QStringList({"example.com", "b.example"}));
        QCoro::waitFor(vm.save("example.com", "b.example")); // into an existing one: only the removal
        QCOMPARE(policy.bypassDomains(), QStringList({"b.example"}));
        QCoro::waitFor(vm.save("b.example", "B.Example")); // letter case: removed and added again
        QCOMPARE(policy.bypassDomains(), QStringList({"b.example"}));
        vm.removeDomain("b.example");
        QTRY_VERIFY(policy.bypassDomains().isEmpty());
        QVERIFY(vm.showNoRules());
        // Disconnected: nothing reconnects.
        QCOMPARE(count("TarvexStartTunnel") + count("TarvexStartDesktopVPN"), 0);
    }

    // ---- the account's bypass rules, through the stand-in backend ----

    standin::Account& demoAccount() { return fx->backendAccount(BackendFixture::kDemoEmail); }
    // Reads what the backend holds, not what the client believes, so a save counts only once it
    // has arrived. These helpers stand among the slots, but Qt Test runs only those that return
    // void and take no arguments, and so passes them over.
    QStringList accountDomains()
    {
        QStringList out;
        for (const auto& item : demoAccount().policy["overlay"])
            out << QString::fromStdString(item.value("value", std::string()));
        return out;
    }
    // Replaces the account's whole list. Starting from Json::array() matters for an empty list,
    // which would otherwise be null instead of an empty array.
    void setAccountDomains(const QStringList& domains)
    {
        Json overlay = Json::array();
        for (const QString& d : domains)
            overlay.push_back({{"type", "domain_suffix"}, {"value", d.toStdString()}, {"action", "bypass"}});
        demoAccount().policy["overlay"] = overlay;
    }
    // Writes rules in the provider's own stored form: one JSON text per domain in a string list,
    // under the key the provider exports.
    static void storeLocalRules(PreferenceStore& prefs, const QStringList& domains)
    {
        QStringList texts;
        for (const QString& d : domains)
            texts << json::writeQ(PersonalRule{d, PersonalRule::kBypass}.toLocalJson());
        prefs.setStringList(QString::fromLatin1(PolicyProvider::kLocalRulesKey), texts);
    }
    // Counts PUT requests only, so reading the rules does not register as a save. Refused saves
    // are counted as well.
    int policySaves() { return fx->backend().hits(QStringLiteral("/v1/me/policy"), "PUT"); }

    // A failed read of the account's rules shows as failed, with a retry:
    // never the local list in their place, and no save is built on a list
    // that was not read (it would replace the domains of every device).
    void aFailedLoadOfTheAccountRulesIsShownAndNothingIsSavedOverThem()
    {
        setAccountDomains({"a.example", "b.example"});
        PreferenceStore prefs;
        // The local list differs from the account's, so falling back on it would show up as a row
        // in the domain list.
        storeLocalRules(prefs, {"local.example"});
        // Only reads fail. A PUT would go through, so a save built on the unread list would really
        // overwrite the account's domains and be caught below.
        fx->backend().setFault(QStringLiteral("/v1/me/policy"), standin::Fault{.method = "GET", .status = 500, .body = "{}"});
        PolicyProvider policy(prefs, 1h);
        PoliciesViewModel vm(&policy, tunnelFx->tunnel.get(), 2000);
        policy.followAccount(fx->account.get());
        QTRY_VERIFY(vm.rulesFailed());
        QVERIFY(!vm.rulesEditable());
        QVERIFY(!vm.showNoRules());
        QCOMPARE(vm.domains()->rowCount(), 0);

        QCoro::waitFor(vm.save({}, "new.example"));
        QCoro::waitFor(vm.save("a.example", "z.example"));
        vm.removeDomain("a.example");
        // removeDomain() cannot be awaited, so a request it might have started gets time to arrive
        // before the count is taken as final.
        QTest::qWait(100);
        QCOMPARE(policySaves(), 0);
        QCOMPARE(accountDomains(), QStringList({"a.example", "b.example"}));

        // The retry reads them; changes are saved on top of them from then on.
        fx->backend().clearFaults();
        vm.retryRules();
        QTRY_VERIFY(vm.rulesEditable());
        QVERIFY(!vm.rulesFailed());
        QCOMPARE(policy.bypassDomains(), QStringList({"a.example", "b.example"}));
        QCoro::waitFor(vm.save({}, "new.example"));
        // The new domain is added after the two that were read, which shows the save was built on
        // the account's list and not on an empty one.
        QCOMPARE(accountDomains(), QStringList({"a.example", "b.example", "new.example"}));
    }

    // A save the account refuses is told where the user is; an edit is one
    // change: when it is not saved, the edited domain is still there.
    void aFailedSaveIsToldAndAnEditIsWholeOrNothing_data()
    {
        QTest::addColumn<QString>("replace");
        QTest::addColumn<QString>("domain");
        QTest::addColumn<QStringList>("shown");
        // The last column is the list on the client after the refused save. A plain add or removal
        // stays visible there, whereas an edit is undone completely: a.example is back and
        // z.example is not shown.
        QTest::newRow("add") << QString() << "c.example" << QStringList{"a.example", "b.example", "c.example"};
        QTest::newRow("edit") << "a.example" << "z.example" << QStringList{"a.example", "b.example"};
        QTest::newRow("remove") << "a.example" << QString() << QStringList{"b.example"};
    }
    void aFailedSaveIsToldAndAnEditIsWholeOrNothing()
    {
        QFETCH(QString, replace);
        QFETCH(QString, domain);
        QFETCH(QStringList, shown);
        setAccountDomains({"a.example", "b.example"});
        PreferenceStore prefs;
        PolicyProvider policy(prefs, 1h);
        auto vm = std::make_unique<PoliciesViewModel>(&policy, tunnelFx->tunnel.get(), 2000);
        policy.followAccount(fx->account.get());
        // Waits for the account's list before any change is made; an edit of a.example needs that
        // domain to have been read.
        QTRY_COMPARE(policy.bypassDomains(), QStringList({"a.example", "b.example"}));
        fx->backend().setFault(QStringLiteral("/v1/me/policy"), standin::Fault{.method = "PUT", .status = 500, .body = "{}"});
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        // An empty domain marks the removal row, which has its own method and no return value to
        // check.
        if (domain.isEmpty())
            vm->removeDomain(replace);
        else
            QVERIFY(vm->saveDomain(replace, domain));
        QTRY_COMPARE(policySaves(), 1);
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.first().first().toString(), currentMessages().rtDomainSaveFailed());
        QCOMPARE(policy.bypassDomains(), shown);
        // The backend refused, so its list is the original one in all three cases, even where the
        // client shows the change.
        QCOMPARE(accountDomains(), QStringList({"a.example", "b.example"}));
        // Leaves time for a second attempt, which must not come: a refused save is reported once
        // and not repeated by itself.
        QTest::qWait(50);
        QCOMPARE(policySaves(), 1);
    }

    // A domain saved just before the view goes still reaches the running
    // tunnel: the reconnect does not depend on the view.
    void aDomainSavedAsTheViewGoesStillReachesTheTunnel()
    {
        setAccountDomains({});
        tunnelFx->tunnel->addConfig(localServer(QStringLiteral("127.0.0.1:1")));
        tunnelFx->wait(tunnelFx->tunnel->connect());
        QCOMPARE(tunnelFx->tunnel->state(), TunnelState::Connected);
        // The connect above has already been logged as a start, so later counts are compared with
        // this baseline.
        const int starts = count("TarvexStartTunnel") + count("TarvexStartDesktopVPN");
        PreferenceStore prefs;
        PolicyProvider policy(prefs, 1h);
        auto vm = std::make_unique<PoliciesViewModel>(&policy, tunnelFx->tunnel.get(), 2000);
        policy.followAccount(fx->account.get());
        // The account's list is empty, so its contents cannot show that it was read. The GET shows
        // the account was asked, and the Ready state that the rules can be edited.
        QTRY_VERIFY(fx->backend().hits(QStringLiteral("/v1/me/policy"), "GET") > 0
                    && policy.rulesState() == PolicyProvider::RulesState::Ready);
        // Holds the first PUT for 200 ms, which opens the window in which the view is destroyed
        // while its save is still under way.
        fx->backend().setFault(QStringLiteral("/v1/me/policy"), standin::Fault::delay(200).onMethod("PUT").once());
        QVERIFY(vm->saveDomain({}, "late.example"));
        // The view goes while the save is at the backend, held there.
        QTRY_VERIFY(fx->backend().hits(QStringLiteral("/v1/me/policy"), "PUT") > 0);
        vm.reset();
        QTRY_COMPARE(accountDomains(), QStringList({"late.example"}));
        // The save leads to exactly one new start, although the view-model that asked for it no
        // longer exists. The policy and the tunnel outlive it and carry the work on.
        QTRY_COMPARE(count("TarvexStartTunnel") + count("TarvexStartDesktopVPN"), starts + 1);
        QTRY_COMPARE(tunnelFx->tunnel->state(), TunnelState::Connected);
        tunnelFx->wait(tunnelFx->tunnel->disconnect());
    }

    // The user stops the tunnel while the domains' reconnect has it down:
    // the reconnect does not bring it up again.
    void aUserStopDuringTheDomainsReconnectKeepsTheTunnelDown()
    {
        tunnelFx->tunnel->addConfig(localServer(QStringLiteral("127.0.0.1:1")));
        tunnelFx->wait(tunnelFx->tunnel->connect());
        QCOMPARE(tunnelFx->tunnel->state(), TunnelState::Connected);
        const int starts = count("TarvexStartTunnel") + count("TarvexStartDesktopVPN");
        const int stops = count("TarvexStopTunnel");
        // Slows the stop, so that the reconnect is caught between taking the tunnel down and
        // starting it again.
        EngineStandin::script("TarvexStopTunnel", {{"delay_ms", 150}});
        // A QCoro task runs as soon as it is called, so the reconnect is already under way here.
        // The task is kept in order to wait for its end later. applyBypass() is static and needs
        // no view-model.
        QCoro::Task<void> reconnecting = PoliciesViewModel::applyBypass(tunnelFx->tunnel.get(), 2000);
        QTRY_COMPARE(count("TarvexStopTunnel"), stops + 1);
        tunnelFx->wait(tunnelFx->tunnel->disconnect()); // the user, while it is down
        // The reconnect must have run to its end before the state is checked; otherwise a late
        // start would go unnoticed.
        tunnelFx->wait(std::move(reconnecting));
        QCOMPARE(tunnelFx->tunnel->state(), TunnelState::Disconnected);
        QCOMPARE(count("TarvexStartTunnel") + count("TarvexStartDesktopVPN"), starts);
    }

    void customDnsIsCheckedAndStored()
    {
        TunnelProvider& tunnel = *tunnelFx->tunnel;
        NetworkSettingsViewModel vm(&tunnel);
        QVERIFY(!vm.ipv6Locked());
        QVERIFY(vm.submitCustomDns(" 10.0.0.1 "));
        // The input is trimmed and a missing port is filled in as 53. The value shown to the user
        // leaves that default port out again.
        QTRY_COMPARE(tunnel.dnsUpstream(), QStringLiteral("10.0.0.1:53"));
        QCOMPARE(vm.dnsValue(), QStringLiteral("10.0.0.1"));
        QVERIFY(!vm.submitCustomDns("dns.example; rm -rf"));
        // A port may be at most 65535, so 99999 is refused. A refused entry leaves the stored
        // resolver as it was.
        QVERIFY(!vm.submitCustomDns("1.1.1.1:99999"));
        QCOMPARE(tunnel.dnsUpstream(), QStringLiteral("10.0.0.1:53"));
        // A blank field is accepted and changes nothing, as in the domain dialog; it does not
        // clear the resolver.
        QVERIFY(vm.submitCustomDns("  "));
        QCOMPARE(tunnel.dnsUpstream(), QStringLiteral("10.0.0.1:53"));
        vm.chooseDns(textAt(vm.presets(), 0, DnsPresetModel::UpstreamRole));
        QTRY_COMPARE(tunnel.dnsUpstream(), QStringLiteral("1.1.1.1:53"));
        // A resolver that matches a preset is shown by the preset's name instead of its address.
        QCOMPARE(vm.dnsValue(), QStringLiteral("Cloudflare"));
        QCOMPARE(textAt(vm.presets(), 2, DnsPresetModel::LabelRole), QStringLiteral("Quad9 (9.9.9.9) — malware filter"));

        const bool before = vm.disableIPv6();
        vm.setDisableIPv6(!before);
        QCOMPARE(tunnel.disableIPv6(), !before);
    }

    // An IPv6 resolver typed as it is usually written, without brackets, is
    // stored in the form the engine reads and reaches the running engine,
    // which takes it; one in brackets with a port is taken as typed.
    void customIpv6DnsReachesTheEngine_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("upstream");
        QTest::addColumn<QString>("tile");
        // Without brackets the last group, 1111, could not be told from a port. The stored form
        // adds the brackets and port 53, and the tile keeps the brackets but drops the default
        // port. A port that is not the default, such as 853, stays visible.
        QTest::newRow("cloudflare") << "2606:4700:4700::1111" << "[2606:4700:4700::1111]:53" << "[2606:4700:4700::1111]";
        QTest::newRow("google") << " 2001:4860:4860::8888 " << "[2001:4860:4860::8888]:53" << "[2001:4860:4860::8888]";
        QTest::newRow("bracketed, port") << "[2606:4700:4700::1111]:853" << "[2606:4700:4700::1111]:853"
                                          << "[2606:4700:4700::1111]:853";
    }
    void customIpv6DnsReachesTheEngine()
    {
        QFETCH(QString, typed);
        QFETCH(QString, upstream);
        QFETCH(QString, tile);
        TunnelProvider& tunnel = *tunnelFx->tunnel;
        tunnel.addConfig(localServer(QStringLiteral("127.0.0.1:1")));
        tunnelFx->wait(tunnel.connect());
        QCOMPARE(tunnel.state(), TunnelState::Connected);
        NetworkSettingsViewModel vm(&tunnel);
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        // Taken after connecting, so resolver calls made while the tunnel came up are not mistaken
        // for the one the entry causes.
        const int sent = count("TarvexSetDNSUpstream");
        QVERIFY(vm.submitCustomDns(typed));
        QTRY_COMPARE(count("TarvexSetDNSUpstream"), sent + 1);
        // Compares the resolver the engine itself reports; the checks after it cover the stored
        // value and the text on the tile, which could be right even if the engine had not taken
        // it.
        QTRY_COMPARE(QString::fromStdString(EngineStandin::state()["dns_upstream"].get<std::string>()), upstream);
        QCOMPARE(tunnel.dnsUpstream(), upstream);
        QCOMPARE(vm.dnsValue(), tile);
        QCOMPARE(notices.size(), 0); // the engine did not refuse it
    }
};

QTEST_MAIN(RoutesViewModelTest)
#include "RoutesViewModelTest.moc"
