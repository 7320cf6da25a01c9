// The routes tab in the real window against both stand-ins: choosing a
// location, the policies and the network settings, each walked as a screen
// reader meets it; and the time the tab takes with a large catalogue.

#include "e2e/AccessibilityWalk.h"
#include "fixtures/AppFixture.h"
#include "e2e/ScreenSteps.h"

#include "account/AccountProvider.h"
#include "appearance/LocaleProvider.h"
#include "appearance/ThemeProvider.h"
#include "tunnel/TunnelProvider.h"
#include "ui/SingletonSlot.h"
#include "ui/Tone.h"
#include "ui/screens/routes/LocationsViewModel.h"

#include <QCoroTask>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

namespace {
// The configuration of the last engine start, in either mode.
Json lastStartConfig()
{
    // Stays a null Json when neither call has been recorded, so callers read keys from it only
    // after a connection has been seen.
    Json last;
    std::uint64_t seq = 0;
    for (const char* name : {"TarvexStartTunnel", "TarvexStartDesktopVPN"}) {
        // The two modes are logged under separate names, so the shared `seq` decides which start
        // came last. With tunnel starts at 3 and 9 and a desktop start at 7, the result is the
        // arguments of 9. The comparison is >= so that a first call numbered 0 is also taken.
        for (const Json& call : EngineStandin::calls(name)) {
            if (call["seq"].get<std::uint64_t>() >= seq) {
                seq = call["seq"].get<std::uint64_t>();
                last = call["args"].at(0);
            }
        }
    }
    return last;
}

int starts()
{
    // Counts both modes, so a test can take the number before an action and wait for it to grow,
    // whichever mode the reconnect uses.
    return int(EngineStandin::calls("TarvexStartTunnel").size() + EngineStandin::calls("TarvexStartDesktopVPN").size());
}
} // namespace

// The helpers look items up by name on each call instead of keeping pointers, because a resize or
// a change of tab can destroy and rebuild the items.
class RoutesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    QQuickItem* item(const QString& name) const { return app->find(name); }
    bool shown(const QString& name) const { return item(name) != nullptr; }
    bool waitShown(const QString& name) { return app->waitForItem(name); }
    bool press(const QString& name) { return pressOn(*app, name); }
    // Gives an empty string when the item is not there. A poll on it therefore just goes on
    // waiting, and a comparison fails with a readable message instead of dereferencing null.
    QString prop(const QString& name, const char* property) const
    {
        QQuickItem* i = item(name);
        return i ? i->property(property).toString() : QString();
    }
    // Goes through the current `app`, so it stays right after startWithCatalogueReply() has
    // replaced the window.
    TunnelProvider* tunnel() const { return app->root->tunnel(); }
    // The routes tab's button, in the rail (wide) or the bottom bar (narrow).
    QString routesTab() const
    {
        // Decided at each call, because a test may have resized the window since the last press.
        return shown(QStringLiteral("navRail-1")) ? QStringLiteral("navRail-1") : QStringLiteral("navBar-1");
    }
    // Waits for the state rather than reading it once, since a connect finishes some time after
    // the press.
    bool connected() { return AppFixture::waitUntil([&] { return tunnel()->state() == TunnelState::Connected; }); }
    QString notice() const { return prop(QStringLiteral("noticeText"), "text"); }

    void shoot(const QString& name)
    {
        app->screenshot(QStringLiteral("routes-") + name);
    }

    // A new window whose backend answers the catalogue with `reply` from the
    // first request on (the account's own, as it loads, included).
    bool startWithCatalogueReply(const standin::Fault& reply)
    {
        app.reset();
        app = std::make_unique<AppFixture>([&](BackendFixture& backend) {
            backend.backend.setFault(QStringLiteral("/v1/locations"), reply);
        });
        return app->ready();
    }

private Q_SLOTS:
    void init()
    {
        // Runs before each test function. If the window does not become ready, Qt Test records the
        // failure and skips that function.
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
    }

    void cleanup()
    {
        EngineStandin::release();
        app.reset();
    }

    // Covers a choice made while disconnected and one made while connected. The order matters: the
    // first half relies on no engine start having been recorded yet.
    void chooseALocationThenConnect()
    {
        QVERIFY(signInAsDemo(*app));
        // The location chip leads here.
        QVERIFY(press(QStringLiteral("connect-location")));
        QVERIFY(waitShown(QStringLiteral("routesScreen")));
        QVERIFY(waitShown(QStringLiteral("routes-country-DE")));
        QVERIFY(shown(QStringLiteral("routes-auto-check")));
        TARVEX_VERIFY_ALL_NAMED(*app, "locations");
        shoot(QStringLiteral("locations"));

        QCOMPARE(prop(QStringLiteral("routes-country-DE"), "nodeText"), QStringLiteral("2 nodes"));
        QCOMPARE(prop(QStringLiteral("routes-country-DE"), "title"), QStringLiteral("Germany"));
        // Germany has two nodes and so offers a button to open its list, while the Netherlands row
        // has none.
        QVERIFY(shown(QStringLiteral("routes-expand-DE")));
        QVERIFY(!shown(QStringLiteral("routes-expand-NL")));
        QVERIFY(press(QStringLiteral("routes-expand-DE")));
        QVERIFY(waitShown(QStringLiteral("routes-server-2")));
        QCOMPARE(prop(QStringLiteral("routes-server-2"), "title"), QStringLiteral("fra2.nodes.tarvex.test"));
        // Brings the screen back to Germany open after the window has changed size. It goes
        // through the tab only if the country row is gone, and presses the expand button only if
        // the server row is missing, so a list that is already open is left alone.
        const auto reopenGermany = [&] {
            if (!shown(QStringLiteral("routes-expand-DE")) && !(press(routesTab()) && waitShown(QStringLiteral("routes-expand-DE"))))
                return false;
            return shown(QStringLiteral("routes-server-2"))
                || (press(QStringLiteral("routes-expand-DE")) && waitShown(QStringLiteral("routes-server-2")));
        };
        TARVEX_VERIFY_ALL_NAMED_BOTH_SIZES(*app, "locations, Germany open", reopenGermany);
        shoot(QStringLiteral("locations-open"));

        // Pings: the engine answers 79 for every server.
        EngineStandin::script("TarvexTestConnection", {{"reply", R"({"latency_ms":79})"}});
        QVERIFY(press(QStringLiteral("routes-refresh-pings")));
        QVERIFY(AppFixture::waitUntil([&] { return shown(QStringLiteral("routes-server-2-ping")); }));
        QVERIFY(AppFixture::waitUntil([&] { return prop(QStringLiteral("routes-server-2-ping"), "text") == QStringLiteral("79 ms"); }));
        QCOMPARE(item(QStringLiteral("routes-server-2-ping"))->property("tone").toInt(), int(Tone::Good));
        // The refresh button is enabled again once the ping run is over. Waiting for that keeps
        // the scripted reply in place until the last server has been asked.
        QVERIFY(AppFixture::waitUntil([&] { return item(QStringLiteral("routes-refresh-pings"))->isEnabled(); }));
        EngineStandin::unscript("TarvexTestConnection");

        // Disconnected: the choice waits for the next connect.
        QVERIFY(press(QStringLiteral("routes-country-DE")));
        QVERIFY(AppFixture::waitUntil([&] { return notice() == QStringLiteral("DE — applies on connect"); }));
        QVERIFY(!shown(QStringLiteral("routes-auto-check")));
        // No start has been recorded, so choosing a country did not connect by itself.
        QCOMPARE(starts(), 0);
        // Either German address is accepted, because the test does not fix which of the two
        // servers is picked.
        const QStringList germany{QStringLiteral("127.0.0.1:18501"), QStringLiteral("127.0.0.1:18502")};
        // The configurations are replaced some time after the press, so the active server and the
        // count of two are polled together. `activeConfig()` is tested first because it can be
        // empty.
        QVERIFY(AppFixture::waitUntil([&] {
            return tunnel()->activeConfig() && germany.contains(tunnel()->activeConfig()->server)
                && tunnel()->configs().size() == 2;
        }));
        // The rail exists only in the wide layout, so this relies on the check at both sizes
        // having put the window back to its own size.
        QVERIFY(press(QStringLiteral("navRail-0")));
        QVERIFY(waitShown(QStringLiteral("connect-power")));
        QVERIFY(press(QStringLiteral("connect-power")));
        QVERIFY2(connected(), qPrintable(QStringLiteral("state %1, error %2").arg(int(tunnel()->state())).arg(tunnel()->lastErrorText())));
        // Reads the address from what the engine was given, which shows that the choice got past
        // the provider's own list.
        QVERIFY2(germany.contains(QString::fromStdString(lastStartConfig().value("server", std::string()))),
                 lastStartConfig().dump().c_str());

        // Connected: a choice reconnects to the new place without a notice.
        QVERIFY(press(QStringLiteral("navRail-1")));
        QVERIFY(waitShown(QStringLiteral("routes-country-NL")));
        const int before = starts();
        QVERIFY(press(QStringLiteral("routes-country-NL")));
        // Both conditions are needed. Just after the press the state is still Connected from the
        // German session, so the state alone would pass at once; a higher start count shows that
        // the new connection was made.
        QVERIFY(AppFixture::waitUntil([&] { return starts() > before && tunnel()->state() == TunnelState::Connected; }));
        QCOMPARE(QString::fromStdString(lastStartConfig().value("server", std::string())), QStringLiteral("127.0.0.1:18503"));
    }

    // Connects first, so that the policy changes below have a running engine to reach.
    void policiesReachTheTunnel()
    {
        QVERIFY(signInAsDemo(*app));
        QVERIFY(press(QStringLiteral("connect-power")));
        QVERIFY2(connected(), qPrintable(QStringLiteral("state %1, error %2").arg(int(tunnel()->state())).arg(tunnel()->lastErrorText())));
        QVERIFY(press(QStringLiteral("navRail-1")));
        QVERIFY(waitShown(QStringLiteral("routes-segments-1")));
        // The segments are numbered from zero: 0 is the locations, 1 the policies and 2 the
        // network settings.
        QVERIFY(press(QStringLiteral("routes-segments-1")));
        QVERIFY(waitShown(QStringLiteral("routes-policies")));
        QVERIFY(AppFixture::waitUntil([&] { return shown(QStringLiteral("policies-add-rule")); }));

        // A category switched off reaches the engine.
        const Json categories = EngineStandin::state()["policy"]["categories"];
        // An empty or missing list would leave nothing to switch off, so it fails here with the
        // engine's answer in the message.
        QVERIFY2(categories.is_object() && !categories.empty(), categories.dump().c_str());
        QString code;
        // Takes the first category on screen that is switched on, so the test does not depend on
        // which ones the account starts with. It has to be on, because the toggle below is
        // expected to turn it off.
        QVERIFY(AppFixture::waitUntil([&] {
            for (QQuickItem* i : app->shownItems()) {
                if (i->objectName().startsWith(QStringLiteral("policy-category-")) && i->property("checked").toBool()) {
                    // The prefix "policy-category-" is 16 characters long, so what remains is the
                    // bare code, as the engine's policy uses it for a key.
                    code = i->objectName().mid(16);
                    return true;
                }
            }
            return false;
        }));
        TARVEX_VERIFY_ALL_NAMED(*app, "policies");
        shoot(QStringLiteral("policies"));
        QVERIFY(actOn(*app, QStringLiteral("policy-category-") + code, QAccessibleActionInterface::toggleAction()));
        QVERIFY(AppFixture::waitUntil([&] {
            const Json c = EngineStandin::state()["policy"]["categories"];
            // The key is looked for before it is read, since indexing a const Json with an absent
            // key is not allowed.
            return c.contains(code.toStdString()) && c[code.toStdString()] == Json(false);
        }));

        // A bypass domain added while connected reconnects with it.
        QVERIFY(press(QStringLiteral("policies-add-rule")));
        QVERIFY(waitShown(QStringLiteral("domain-dialog-input")));
        // Returns at once if the dialog outlived the resize. Otherwise it walks there again from
        // the tab, and && stops the walk at the first step that fails.
        const auto reopenDomain = [&] {
            if (shown(QStringLiteral("domain-dialog-input")))
                return true;
            return press(routesTab()) && waitShown(QStringLiteral("routes-segments-1"))
                && press(QStringLiteral("routes-segments-1")) && waitShown(QStringLiteral("policies-add-rule"))
                && press(QStringLiteral("policies-add-rule")) && waitShown(QStringLiteral("domain-dialog-input"));
        };
        TARVEX_VERIFY_ALL_NAMED_BOTH_SIZES(*app, "domain dialog", reopenDomain);
        // The space makes this an invalid domain, so saving has to be disabled and the reason
        // shown.
        app->type(item(QStringLiteral("domain-dialog-input")), QStringLiteral("bad domain"));
        QVERIFY(!item(QStringLiteral("domain-dialog-save"))->isEnabled());
        // The refusal says what is wrong; the note on what a domain does stays.
        QVERIFY(waitShown(QStringLiteral("domain-dialog-error")));
        QCOMPARE(item(QStringLiteral("domain-dialog-error"))->property("text").toString(),
                 QStringLiteral("Enter a domain name such as example.com, without spaces, “/” or “:”."));
        QVERIFY(shown(QStringLiteral("domain-dialog-note")));
        photograph(*app, QStringLiteral("routes-domain-refused"));
        // Setting the property replaces the whole text, so nothing of the refused entry is left in
        // the field.
        item(QStringLiteral("domain-dialog-input"))->setProperty("text", QStringLiteral("example.com"));
        // Taken before saving, because the reconnect may start as soon as the dialog accepts the
        // domain.
        const int before = starts();
        QVERIFY(press(QStringLiteral("domain-dialog-save")));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("domain-dialog-input")); }));
        QVERIFY(AppFixture::waitUntil([&] { return notice() == QStringLiteral("Reconnecting to apply…"); }));
        QVERIFY(AppFixture::waitUntil([&] { return starts() > before && tunnel()->state() == TunnelState::Connected; }));
        // The default of an empty array turns a missing key into a failed search, reported with
        // the whole configuration. Searching the dumped text finds the domain in whatever form the
        // list holds it.
        const Json domains = lastStartConfig().value("split_tunnel_domains", Json::array());
        QVERIFY2(domains.dump().find("example.com") != std::string::npos, lastStartConfig().dump().c_str());
        QVERIFY(waitShown(QStringLiteral("policy-domain-edit-0")));
        TARVEX_VERIFY_ALL_NAMED(*app, "policies with a domain");
        shoot(QStringLiteral("policies-domain"));
    }

    // Changes the DNS server while disconnected, then connects to see which settings are locked.
    void networkSettings()
    {
        QVERIFY(signInAsDemo(*app));
        QVERIFY(press(QStringLiteral("navRail-1")));
        QVERIFY(waitShown(QStringLiteral("routes-segments-2")));
        QVERIFY(press(QStringLiteral("routes-segments-2")));
        QVERIFY(waitShown(QStringLiteral("network-dns")));
        QVERIFY(item(QStringLiteral("network-ipv6-switch"))->isEnabled());
        TARVEX_VERIFY_ALL_NAMED(*app, "network");
        shoot(QStringLiteral("network"));

        QVERIFY(press(QStringLiteral("network-dns")));
        QVERIFY(waitShown(QStringLiteral("dns-custom-input")));
        TARVEX_VERIFY_ALL_NAMED(*app, "DNS sheet");
        // A host name is refused here; the entry accepted below is an IP address.
        app->type(item(QStringLiteral("dns-custom-input")), QStringLiteral("dns.example"));
        QVERIFY(press(QStringLiteral("dns-custom-apply")));
        // The refusal marks the field; the sheet has had its chance to close by then.
        QVERIFY(AppFixture::waitUntil([&] {
            // The item is fetched again on each poll and checked for null, because a sheet that
            // closed would take the field with it.
            QQuickItem* input = item(QStringLiteral("dns-custom-input"));
            return input && input->property("error").toBool();
        }, 5000));
        QVERIFY2(shown(QStringLiteral("dns-custom-input")), "a refused entry keeps the sheet open");
        shoot(QStringLiteral("dns-refused"));
        item(QStringLiteral("dns-custom-input"))->setProperty("text", QStringLiteral(" 10.0.0.1 "));
        QVERIFY(press(QStringLiteral("dns-custom-apply")));
        QVERIFY(AppFixture::waitUntil([&] { return tunnel()->dnsUpstream() == QStringLiteral("10.0.0.1:53"); }));
        QVERIFY(AppFixture::waitUntil([&] { return prop(QStringLiteral("network-dns-value"), "text") == QStringLiteral("10.0.0.1"); }));
        // The sheet has to be gone before the tile behind it is pressed again.
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("dns-custom-input")); }));

        QVERIFY(press(QStringLiteral("network-dns")));
        QVERIFY(waitShown(QStringLiteral("dns-preset-0")));
        QVERIFY(press(QStringLiteral("dns-preset-0")));
        QVERIFY(AppFixture::waitUntil([&] { return prop(QStringLiteral("network-dns-value"), "text") == QStringLiteral("Cloudflare"); }));
        // Compared without waiting, as the tile already shows the preset's name by now.
        QCOMPARE(tunnel()->dnsUpstream(), QStringLiteral("1.1.1.1:53"));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("dns-preset-0")); }));

        // The help sheet of the DNS tile.
        QVERIFY(press(QStringLiteral("network-dns-title-help")));
        QVERIFY(waitShown(QStringLiteral("network-dns-title-help-sheet-close")));
        TARVEX_VERIFY_ALL_NAMED(*app, "DNS help");
        shoot(QStringLiteral("dns-help"));
        QVERIFY(press(QStringLiteral("network-dns-title-help-sheet-close")));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("network-dns-title-help-sheet-close")); }));

        // Connected, IPv6 is locked; the DNS tile stays usable.
        QVERIFY(press(QStringLiteral("navRail-0")));
        QVERIFY(waitShown(QStringLiteral("connect-power")));
        QVERIFY(press(QStringLiteral("connect-power")));
        QVERIFY2(connected(), qPrintable(QStringLiteral("state %1, error %2").arg(int(tunnel()->state())).arg(tunnel()->lastErrorText())));
        QVERIFY(press(QStringLiteral("navRail-1")));
        QVERIFY(press(QStringLiteral("routes-segments-2")));
        QVERIFY(waitShown(QStringLiteral("network-ipv6-switch")));
        // The same switch was enabled before the connect, so the connection is what locks it.
        QVERIFY(!item(QStringLiteral("network-ipv6-switch"))->isEnabled());
        QCOMPARE(prop(QStringLiteral("network-ipv6-subtitle"), "text"), QStringLiteral("Disconnect the tunnel to change this"));
        QVERIFY(item(QStringLiteral("network-dns"))->isEnabled());
    }

    void failedLoadShowsRetry()
    {
        // The fault covers only the catalogue's path, so signing in still works.
        QVERIFY(startWithCatalogueReply(standin::Fault::reply(503, R"({"error":"down"})")));
        QVERIFY(signInAsDemo(*app));
        QVERIFY(press(QStringLiteral("navRail-1")));
        QVERIFY(waitShown(QStringLiteral("routes-locations-state-retry")));
        // The failure, never "No locations yet".
        QCOMPARE(prop(QStringLiteral("routes-locations-state-text"), "text"), QStringLiteral("Couldn\u2019t load locations"));
        TARVEX_VERIFY_ALL_NAMED(*app, "failed load");
        photograph(*app, QStringLiteral("routes-failed"));
        // The fault has to be lifted before the retry is pressed, or the retry would get the same
        // 503.
        app->backend.backend.clearFaults();
        QVERIFY(press(QStringLiteral("routes-locations-state-retry")));
        QVERIFY(waitShown(QStringLiteral("routes-country-DE")));
        QVERIFY(!shown(QStringLiteral("routes-locations-state")));
    }

    // The account's bypass rules that could not be read: said so with a
    // retry, and no rule can be added to the list that was not read.
    void unreadBypassRulesShowRetry()
    {
        standin::Account* demo = app->backend.backend.state().accountByEmail(QString::fromLatin1(BackendFixture::kDemoEmail));
        QVERIFY(demo);
        // The account does have a rule on the server, so a screen that said there were none would
        // be wrong. The same rule is what the retry has to bring back.
        demo->policy["overlay"] = Json::array({Json{{"type", "domain_suffix"}, {"value", "kept.example"}, {"action", "bypass"}}});
        // Set before signing in, so the first read of the policy already fails. Only GET is
        // affected.
        app->backend.backend.setFault(QStringLiteral("/v1/me/policy"), standin::Fault{.method = "GET", .status = 503, .body = "{}"});
        QVERIFY(signInAsDemo(*app));
        QVERIFY(press(QStringLiteral("navRail-1")));
        QVERIFY(waitShown(QStringLiteral("routes-segments-1")));
        QVERIFY(press(QStringLiteral("routes-segments-1")));
        QVERIFY(waitShown(QStringLiteral("policies-rules-retry")));
        QCOMPARE(prop(QStringLiteral("policies-rules-failed-text"), "text"), QStringLiteral("Couldn't load your rules"));
        // Adding is blocked while the stored rules are unknown, and the text for an empty list
        // must not appear in place of the failure.
        QVERIFY(!item(QStringLiteral("policies-add-rule"))->isEnabled());
        QVERIFY(!shown(QStringLiteral("policies-no-rules")));
        TARVEX_VERIFY_ALL_NAMED(*app, "policies, rules not read");
        photograph(*app, QStringLiteral("routes-policies-unread"));
        if (!qEnvironmentVariableIsEmpty("TARVEX_SCREENSHOT_DIR")) {
            // The tabs are built anew at the other size: walked to again.
            const QSize own = app->window()->size();
            // The narrow pictures are taken by hand here because the walk back to the policies has
            // to happen between the resize and the screenshot.
            QVERIFY(layout::resizeTo(*app, QSize(480, 800)));
            QVERIFY(press(routesTab()) && waitShown(QStringLiteral("routes-segments-1")));
            QVERIFY(press(QStringLiteral("routes-segments-1")) && waitShown(QStringLiteral("policies-rules-retry")));
            app->screenshot(QStringLiteral("routes-policies-unread-narrow-en"));
            SingletonSlot<LocaleProvider>::get()->setLocaleCode(QStringLiteral("fa"));
            app->screenshot(QStringLiteral("routes-policies-unread-narrow-fa"));
            SingletonSlot<LocaleProvider>::get()->setLocaleCode(QStringLiteral("en"));
            // Back to the first size, and then to the same segment, so the retry below meets the
            // screen it expects.
            QVERIFY(layout::resizeTo(*app, own));
            QVERIFY(press(routesTab()) && waitShown(QStringLiteral("routes-segments-1")));
            QVERIFY(press(QStringLiteral("routes-segments-1")) && waitShown(QStringLiteral("policies-rules-retry")));
        }
        app->backend.backend.clearFaults();
        QVERIFY(press(QStringLiteral("policies-rules-retry")));
        // Row 0 is the rule put into the account at the start, now read.
        QVERIFY(waitShown(QStringLiteral("policy-domain-edit-0")));
        QVERIFY(!shown(QStringLiteral("policies-rules-failed")));
        QVERIFY(item(QStringLiteral("policies-add-rule"))->isEnabled());
    }

    // A catalogue without countries says so, with nothing to retry.
    void anEmptyCatalogue()
    {
        // A successful answer with no countries uses the same text item as a failed load, so the
        // wording and the missing retry button tell the two apart.
        QVERIFY(startWithCatalogueReply(standin::Fault::reply(200, R"({"countries":[]})")));
        QVERIFY(signInAsDemo(*app));
        QVERIFY(press(QStringLiteral("navRail-1")));
        QVERIFY(waitShown(QStringLiteral("routes-locations-state-text")));
        QCOMPARE(prop(QStringLiteral("routes-locations-state-text"), "text"), QStringLiteral("No locations yet"));
        QVERIFY(!shown(QStringLiteral("routes-locations-state-retry")));
        QVERIFY(!shown(QStringLiteral("routes-country-DE")));
        photograph(*app, QStringLiteral("routes-empty"));
    }

    // Persian (right to left), narrow, and the dark theme.
    void looksInPersianNarrowAndDark()
    {
        QVERIFY(signInAsDemo(*app));
        // Narrow enough for the bottom bar to replace the rail, hence the navBar names from here
        // on.
        QVERIFY(app->resize(QSize(480, 800)));
        QVERIFY(waitShown(QStringLiteral("bottomNavBar")));
        QVERIFY(press(QStringLiteral("navBar-1")));
        QVERIFY(waitShown(QStringLiteral("routes-country-DE")));
        shoot(QStringLiteral("narrow-en"));
        QVERIFY(SingletonSlot<LocaleProvider>::get()->setLocaleCode(QStringLiteral("fa")));
        // Waits for the title to stop being the English one, which shows that the new language has
        // reached the screen without tying the test to the translation.
        QVERIFY(AppFixture::waitUntil([&] { return prop(QStringLiteral("routes-title"), "text") != QStringLiteral("Routes"); }));
        QVERIFY(press(QStringLiteral("routes-expand-DE")));
        QVERIFY(waitShown(QStringLiteral("routes-server-1")));
        TARVEX_VERIFY_ALL_NAMED(*app, "locations in Persian");
        shoot(QStringLiteral("narrow-fa"));
        QVERIFY(press(QStringLiteral("routes-segments-1")));
        QVERIFY(waitShown(QStringLiteral("policies-add-rule")));
        shoot(QStringLiteral("policies-fa"));
        QVERIFY(press(QStringLiteral("routes-segments-2")));
        QVERIFY(waitShown(QStringLiteral("network-dns")));
        shoot(QStringLiteral("network-fa"));
        // English is set again before the dark theme, so the dark pictures differ from the first
        // narrow one in the theme alone.
        QVERIFY(SingletonSlot<LocaleProvider>::get()->setLocaleCode(QStringLiteral("en")));
        QVERIFY(SingletonSlot<ThemeProvider>::get()->setMode(ThemeProvider::Mode::Dark));
        QVERIFY(press(QStringLiteral("routes-segments-0")));
        QVERIFY(waitShown(QStringLiteral("routes-country-DE")));
        shoot(QStringLiteral("narrow-dark"));
        QVERIFY(press(QStringLiteral("routes-segments-1")));
        QVERIFY(waitShown(QStringLiteral("policies-add-rule")));
        shoot(QStringLiteral("policies-dark"));
    }

    // 5,000 servers in 50 countries: the time from the tab press to the tab's
    // first frame, and the longest gap between frames while scrolling.
    void largeCatalogueOpensAndScrolls()
    {
        QVERIFY(signInAsDemo(*app));
        // A reference into the backend's own state, so servers added here are part of its next
        // catalogue reply.
        Json& servers = app->backend.backend.state().servers;
        const char* codes[] = {"AE", "AM", "AR", "AT", "AU", "AZ", "BE", "BG", "BR", "BY", "CA", "CH", "CL", "CO",
                               "CZ", "DK", "EE", "EG", "ES", "FR", "GB", "GE", "GR", "HK", "HR", "HU", "ID", "IE",
                               "IL", "IN", "IR", "IT", "KR", "KZ", "LT", "LU", "LV", "MD", "MX", "MY", "NO", "NZ",
                               "PH", "PL", "PT", "RO", "RS", "SA", "SE", "SG"};
        // Runs until the list holds 5,000 servers, counting those already there. For i = 57 the
        // country is codes[7], "BG", the city "City 1" and the score 97. Since 50 leaves a
        // remainder of 1 when divided by 7, the servers of one country spread over all seven
        // cities.
        for (int i = 0; servers.size() < 5000; ++i) {
            const std::string code = codes[i % 50];
            servers.push_back(Json{{"id", "x-" + std::to_string(i)}, {"country", code}, {"region", "x"},
                                   {"city", "City " + std::to_string(i % 7)}, {"host", "127.0.0.1:" + std::to_string(20000 + i)},
                                   {"hostname", "n" + std::to_string(i) + ".nodes.tarvex.test"}, {"score", 40 + i % 60},
                                   {"jurisdiction", code}, {"traffic_log_enabled", false}, {"traffic_log_retention_days", 0}});
        }
        AccountProvider* account = app->root->account();
        QList<LocationCountry> loaded;
        // Loads the enlarged catalogue before timing starts, so the figure is about the tab and
        // not the request. The pointers are passed as parameters because a coroutine copies those
        // into its own frame, and waitFor() blocks until it is done, so `loaded` is still alive
        // when it is written.
        QCoro::waitFor([](AccountProvider* a, QList<LocationCountry>* out) -> QCoro::Task<void> {
            *out = co_await a->ensureLocations(true);
        }(account, &loaded));
        int total = 0;
        for (const LocationCountry& c : loaded)
            for (const LocationCity& city : c.cities)
                total += int(city.servers.size());
        // Guards the measurement: with an older, smaller catalogue the times below would mean
        // nothing.
        QVERIFY2(total >= 5000, qPrintable(QString::number(total)));

        QQuickWindow* window = app->window();
        // Created just before the press, so that its clock covers the opening of the tab.
        FrameWatch watch(window);
        QVERIFY(press(QStringLiteral("navRail-1")));
        qint64 firstFrame = -1, readyAt = -1;
        // Works in two steps. First it notes when the list reports at least 50 rows, then it waits
        // for a frame drawn at or after that moment. With the list ready at 210 ms, a last frame
        // at 200 ms does not count, but one at 216 ms does.
        QVERIFY(AppFixture::waitUntil([&] {
            if (readyAt < 0) {
                QQuickItem* shownList = item(QStringLiteral("routes-locations-list"));
                if (shownList && shownList->property("count").toInt() >= 50)
                    readyAt = watch.elapsed();
            } else if (watch.frames().lastFrameMs >= readyAt) {
                firstFrame = watch.frames().lastFrameMs;
            }
            return firstFrame >= 0;
        }));
        // Open every country, so the list holds every server, then scroll it.
        QQuickItem* list = item(QStringLiteral("routes-locations-list"));
        QVERIFY(list);
        auto* vm = item(QStringLiteral("routes-locations"))->findChild<LocationsViewModel*>();
        QVERIFY(vm);
        QElapsedTimer opening;
        opening.start();
        // Goes from the last row up, because opening a country inserts its rows below it. The rows
        // above keep their numbers, whereas going down would run into the servers just inserted.
        for (int row = vm->rowsModel().rowCount() - 1; row >= 0; --row)
            vm->toggleRow(row);
        const qint64 openAll = opening.elapsed();
        QVERIFY(vm->rowsModel().rowCount() >= 5000);
        // Clears the gaps so that the pause from opening every country does not count as a
        // scrolling gap.
        watch.resetGaps();
        const int before = watch.frames().count;
        // Moves the list 120 times by 90 pixels, 10,800 in all. qWait() keeps the event loop
        // running between steps, which lets the window draw.
        for (int step = 0; step < 120; ++step) {
            list->setProperty("contentY", list->property("contentY").toReal() + 90);
            QTest::qWait(16);
        }
        const int scrolled = watch.frames().count - before;
        qInfo("routes tab with %d servers: first frame after %lld ms; every country opened in %lld ms; "
              "%d frames while scrolling, longest gap %lld ms",
              total, firstFrame, openAll, scrolled, watch.frames().longestGapMs);
        // The limits are wide, to catch a stalled window rather than a slow machine: more than 10
        // frames in the whole scroll, and a first frame within 3 seconds. The longest gap is only
        // reported.
        QVERIFY(scrolled > 10);
        QVERIFY2(firstFrame < 3000, qPrintable(QString::number(firstFrame)));
    }
};

// Supplies main(), which runs the private slots as tests. The moc output is included below because
// the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(RoutesTest)
#include "RoutesTest.moc"
