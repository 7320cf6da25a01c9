// The subscription screen and the connect screen's banners in the whole
// window, against both stand-ins: what a user sees and presses, what reaches
// the browser and the backend, in English and Persian, light and dark.

#include "e2e/AccessibilityWalk.h"
#include "e2e/ScreenSteps.h"

#include "appearance/LocaleProvider.h"
#include "appearance/ThemeProvider.h"
#include "l10n/L10n.h"
#include "platform/PreferenceStore.h"
#include "support/UpdateProvider.h"
#include "ui/SingletonSlot.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

namespace {

// The LL makes the sums 64-bit: 330 days, the age of the oldest payment below, is 28,512,000,000
// ms and would not fit in an int.
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// Builds one announcement as the backend stores it. The "{origin}" in its texts and addresses is
// replaced by the backend's own address before the client gets it.
standin::Json announcement(const char* id, const char* style, const char* title, bool cta)
{
    standin::Json a{{"id", id}, {"locale", "en"}, {"style", style}, {"title", title},
                    {"body", "Tokyo is offline for maintenance until Sunday."}, {"dismissible", true}};
    // Without a call to action both keys are left out, which is how the tests get a strip without
    // that button.
    if (cta) {
        a["cta_url"] = "{origin}/app/servers";
        a["cta_label"] = "See servers";
    }
    return a;
}

QString iso(const standin::BackendState& state, qint64 offsetMs)
{
    return state.iso(state.nowMs() + offsetMs);
}

} // namespace

class SubscriptionTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    // A reference into the running backend, looked up afresh on each call, so a change made
    // through it is what the backend reports next. The demo account has to exist, as the pointer
    // is followed unchecked.
    standin::Account& demo()
    {
        return *app->backend.backend.state().accountByEmail(QString::fromLatin1(BackendFixture::kDemoEmail));
    }
    // Polls for the exact text, because the strips and notices appear after a reply has come in.
    bool waitText(const QString& name, const QString& text)
    {
        return AppFixture::waitUntil([&] { return textOf(*app, name) == text; });
    }
    void setLanguage(const char* code)
    {
        SingletonSlot<LocaleProvider>::get()->setLocaleCode(QString::fromLatin1(code));
    }
    void openSubscription()
    {
        app->root->navigator()->open(Navigator::Subscription);
    }
    // A new run of the client on the same files.
    void restart()
    {
        // The engine goes before the root: its QML was loaded by the root's show() and uses the
        // objects the root owns.
        app->engine.reset();
        app->root.reset();
        Root::Options options;
        options.fallbackFronts = {};
        options.account.builtInBaseUrl = app->backend.backend.apiBaseUrl();
        options.urlOpener = app->urlOpener;
        // Built on the same directory as before, so the session and the preferences written by the
        // first run are found again.
        app->root = std::make_unique<Root>(Paths::under(app->dir.path()), options);
        app->engine = std::make_unique<QQmlApplicationEngine>();
        app->root->show(*app->engine);
    }

private Q_SLOTS:
    void init()
    {
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
    }
    void cleanup()
    {
        app.reset();
    }

    // An announcement is the backend's text: one that starts with an image
    // tag shows the tag as it stands, and nothing asks for the address in it
    // (which would leave outside the tunnel).
    void anAnnouncementIsShownAsPlainText()
    {
        standin::BackendState& state = app->backend.backend.state();
        standin::Json a = announcement("tagged", "info", "<img src=\"{origin}/pixel.png\">Maintenance", false);
        a["body"] = "<b>Tokyo</b> <img src=\"{origin}/body.png\">";
        // Placed before the sign-in, so the first read of the announcements already returns it.
        state.announcements = standin::Json::array({a});
        QVERIFY(signInAsDemo(*app));
        const QString origin = app->backend.backend.rootBaseUrl();
        // The tag is expected as visible characters, with only "{origin}" filled in.
        QVERIFY(waitText(QStringLiteral("announcementBanner-title"),
                         QStringLiteral("<img src=\"") + origin + QStringLiteral("/pixel.png\">Maintenance")));
        QVERIFY(waitText(QStringLiteral("announcementBanner-body"),
                         QStringLiteral("<b>Tokyo</b> <img src=\"") + origin + QStringLiteral("/body.png\">")));
        // Qt Quick's default format guesses from the content and would take a text that begins
        // with a tag for markup, so the format has to be set to plain explicitly.
        for (const char* name : {"announcementBanner-title", "announcementBanner-body"})
            QCOMPARE(app->find(QString::fromLatin1(name))->property("textFormat").toInt(), int(Qt::PlainText));
        // A frame drawn with the text, and time for a fetch to go out.
        QVERIFY(QTest::qWaitForWindowExposed(app->window()));
        QTest::qWait(300);
        // Covers both addresses, as pixel.png and body.png end alike. The path is the failure
        // message, so a fetch that did go out is named.
        for (const auto& request : app->backend.backend.requests())
            QVERIFY2(!request.path.endsWith(".png"), request.path.constData());
    }

    void theBannersOfTheConnectScreen()
    {
        standin::BackendState& state = app->backend.backend.state();
        state.announcements = standin::Json::array(
            {announcement("maint", "warning", "Planned maintenance", true),
             announcement("news", "info", "Welcome to Tarvex", false)});
        // A trial whose subscription ends within 7 days: both strips.
        demo().plan = QStringLiteral("free");
        demo().isTrial = true;
        // Three days less an hour is 71 hours and is expected to read as 3 days, so the trial
        // count does not round down. The hour also keeps the time the test itself takes from
        // tipping the result into another day.
        demo().trialEndsMs = state.nowMs() + 3 * kDayMs - 3600 * 1000;
        // Ends in five days and an hour, 121 hours, and is expected to read as 5, so this count
        // does not round up.
        demo().subscriptions = standin::Json::array({standin::Json{
            {"id", "sub_t"}, {"plan_code", "pro_monthly"}, {"status", "trialing"}, {"provider", "card"},
            {"start_at", iso(state, -10 * kDayMs).toStdString()}, {"end_at", iso(state, 5 * kDayMs + 3600 * 1000).toStdString()},
            {"auto_renew", false}, {"cycle_months", 1}, {"cancelled_at", nullptr}}});
        QVERIFY(signInAsDemo(*app));

        QVERIFY(waitText(QStringLiteral("announcementBanner-title"), QStringLiteral("Planned maintenance")));
        QVERIFY(waitText(QStringLiteral("trialBanner-title"), QStringLiteral("Trial: 3 day(s) left")));
        QVERIFY(waitText(QStringLiteral("subscriptionBanner-title"), QStringLiteral("Subscription ends in 5 day(s)")));
        QVERIFY(waitText(QStringLiteral("updateBanner-title"), QStringLiteral("Version v0.2.0 available")));
        // The warning look: amber at 14 % behind the text.
        const QColor strip = app->find(QStringLiteral("announcementBanner"))->property("color").value<QColor>();
        QCOMPARE(strip.rgb(), QColor(0xFF, 0xC1, 0x07).rgb());
        // Rounded to whole percent, since a colour stores its alpha in fixed steps and does not
        // give back exactly 0.14. The comparison above uses rgb(), which leaves the alpha out.
        QCOMPARE(qRound(strip.alphaF() * 100), 14);
        TARVEX_VERIFY_ALL_NAMED(*app, "connect screen with every banner");
        // Each strip whole, with its buttons, and the connection's state,
        // uptime and traffic beside them without scrolling.
        const QStringList whole{QStringLiteral("announcementBanner"), QStringLiteral("announcement-cta"),
                                QStringLiteral("trialBanner"), QStringLiteral("trial-pay"),
                                QStringLiteral("subscriptionBanner"), QStringLiteral("subscription-renew"), QStringLiteral("updateBanner"),
                                QStringLiteral("connect-status"), QStringLiteral("connect-uptime"),
                                QStringLiteral("connect-traffic")};
        // Tries both languages, as their texts differ in length and direction, and goes back to
        // English for the checks that follow.
        const auto bannersWhole = [&](const char* where) {
            for (const char* code : {"en", "fa"}) {
                setLanguage(code);
                // The layout has to come to rest after the change of language, or old positions
                // would be measured.
                QVERIFY(app->settle());
                const QStringList faults = layout::notWhollyInView(*app, whole);
                QVERIFY2(faults.isEmpty(), qPrintable(QString::fromLatin1(where) + QLatin1Char(' ') + QLatin1String(code)
                                                      + QStringLiteral(":\n") + faults.join(QLatin1Char('\n'))));
            }
            setLanguage("en");
        };
        bannersWhole("1024x720");
        // A failed QVERIFY inside the lambda returns from the lambda alone, so the test has to
        // look at the result and stop here itself.
        if (QTest::currentTestFailed())
            return;
        photograph(*app, QStringLiteral("banners"));
        // Narrow, with every banner: the screen still fits or scrolls.
        QVERIFY(app->resize(QSize(480, 800)));
        // The bottom bar shows that the narrow layout has taken over; the navigation rail plays
        // the same part on the way back to the wide one.
        QVERIFY(app->waitForItem(QStringLiteral("bottomNavBar")));
        QVERIFY(waitText(QStringLiteral("updateBanner-title"), QStringLiteral("Version v0.2.0 available")));
        TARVEX_VERIFY_ALL_NAMED(*app, "narrow connect screen with every banner");
        bannersWhole("480x800");
        if (QTest::currentTestFailed())
            return;
        photograph(*app, QStringLiteral("banners-narrow"));
        QVERIFY(app->resize(QSize(1024, 720)));
        QVERIFY(app->waitForItem(QStringLiteral("navRail")));
        QVERIFY(waitText(QStringLiteral("announcementBanner-title"), QStringLiteral("Planned maintenance")));

        // The call to action opens its address; the strip itself does nothing.
        QVERIFY(pressOn(*app, QStringLiteral("announcement-cta")));
        // The whole list is compared, so exactly one address was opened, and with "{origin}"
        // already replaced.
        QCOMPARE(app->urlOpener->opened,
                 QList<QUrl>{QUrl(app->backend.backend.rootBaseUrl() + QStringLiteral("/app/servers"))});

        // Closing it tells the backend and shows the next one.
        QVERIFY(pressOn(*app, QStringLiteral("announcementBanner-close")));
        QVERIFY(waitText(QStringLiteral("announcementBanner-title"), QStringLiteral("Welcome to Tarvex")));
        // The window moves on to the next announcement by itself; this waits until the backend has
        // the closed one's id on record too.
        QVERIFY(AppFixture::waitUntil([&] { return demo().dismissedAnnouncements.contains(QStringLiteral("maint")); }));
        // The second announcement was made without a call to action, so the first one's button
        // must not linger.
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("announcement-cta")); }));

        // Persian: the announcements are read again in it.
        app->backend.backend.clearRequests();
        setLanguage("fa");
        QVERIFY(AppFixture::waitUntil([&] {
            // The log was cleared before the switch, so an earlier English read cannot pass for
            // the new one. The empty check comes first because last() needs an entry.
            const auto reads = app->backend.backend.requestsTo(QStringLiteral("/v1/me/announcements"));
            return !reads.isEmpty() && reads.last().queryValue(QStringLiteral("lang")) == QStringLiteral("fa");
        }));
        // The expected text is taken from the app's own messages for 3 days, in the language just
        // set.
        QVERIFY(waitText(QStringLiteral("trialBanner-title"), L10n::instance()->messages().trialBannerDaysLeft(3)));
        // The maintenance strip was closed above: the welcome news shows now,
        // in its own look (the maintenance strip's looks are in "banners-*").
        QVERIFY(waitText(QStringLiteral("announcementBanner-title"), QStringLiteral("Welcome to Tarvex")));
        QVERIFY(!app->find(QStringLiteral("announcement-cta")));
        app->screenshot(QStringLiteral("banners-welcome-fa"));
        SingletonSlot<ThemeProvider>::get()->setMode(ThemeProvider::Mode::Dark);
        app->screenshot(QStringLiteral("banners-welcome-fa-dark"));
        setLanguage("en");
        app->screenshot(QStringLiteral("banners-welcome-en-dark"));
        SingletonSlot<ThemeProvider>::get()->setMode(ThemeProvider::Mode::Light);

        // Later hides the offer, also in the next run.
        QVERIFY(pressOn(*app, QStringLiteral("updateBanner-close")));
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("updateBanner")); }));
        // The next run checks again at once: no check is on record.
        app->root->preferences().remove(QString::fromLatin1(UpdateProvider::kLastCheckKey));
        // Taken before the restart and compared with "greater than" below, so the count tells the
        // new run's check from the earlier ones.
        const int checks = app->backend.backend.hits(QStringLiteral("/v1/public/updates/:platform"));
        restart();
        QVERIFY(app->ready());
        // Nobody signs in after the restart: the main page has to come from the session kept on
        // disk. If it does not, the failure message gives the page's number.
        const bool mainShown = AppFixture::waitUntil([&] { return app->page() == AuthGate::Page::Main; });
        QVERIFY2(mainShown, qPrintable(QString::number(int(app->page()))));
        QVERIFY(app->waitForItem(QStringLiteral("trialBanner")));
        // Waits until the new run holds the offer. A missing banner would otherwise prove nothing,
        // as the offer might just not have arrived.
        QVERIFY(AppFixture::waitUntil([&] {
            return app->backend.backend.hits(QStringLiteral("/v1/public/updates/:platform")) > checks
                && app->root->updates()->available().has_value();
        }));
        // Time for the banner to appear, if it were going to.
        QTest::qWait(100);
        QVERIFY(!app->find(QStringLiteral("updateBanner")));
    }

    void aLapsedAccountRedeemsACode()
    {
        demo().plan = QStringLiteral("free");
        // With the free plan and no subscription, the strip reads as lapsed instead of counting
        // days.
        demo().subscriptions = standin::Json::array();
        // Emptied so that no announcement strip stands beside the one under test.
        app->backend.backend.state().announcements = standin::Json::array();
        QVERIFY(signInAsDemo(*app));
        QVERIFY(waitText(QStringLiteral("trialBanner-title"), QStringLiteral("Access inactive")));
        photograph(*app, QStringLiteral("trial-lapsed"));

        QVERIFY(pressOn(*app, QStringLiteral("trial-promo")));
        QVERIFY(app->waitForItem(QStringLiteral("promoDialog-input")));
        TARVEX_VERIFY_ALL_NAMED(*app, "promo dialog");
        QQuickItem* field = app->find(QStringLiteral("promoDialog-input"));
        app->type(field, QStringLiteral("USED-2025"));
        QVERIFY(pressOn(*app, QStringLiteral("promoDialog-apply")));
        QVERIFY(waitText(QStringLiteral("promoDialog-error"), QStringLiteral("You've already redeemed this code.")));
        // A refused code stays in the field, so the user can correct it instead of typing it
        // again.
        QCOMPARE(field->property("text").toString(), QStringLiteral("USED-2025"));
        app->screenshot(QStringLiteral("promo-dialog-error-en"));

        // Cleared before the next code, or the two could run together.
        field->setProperty("text", QString());
        app->type(field, QStringLiteral("WELCOME30"));
        QVERIFY(pressOn(*app, QStringLiteral("promoDialog-apply")));
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("promoDialog")); }));
        // The dialog is closed by now, so the outcome is told by the window's notice.
        QVERIFY(waitText(QStringLiteral("noticeText"), QStringLiteral("Promo applied — 30 day(s) added.")));
        // The redemption gave a subscription: the strip goes.
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("trialBanner")); }));
    }

    void theSubscriptionScreen()
    {
        demo().payments = standin::Json::array();
        // Twelve payments, 30 days apart, from the newest back: the second is refunded, the third
        // failed and the others succeeded. That is two more than the ten rows the screen is
        // expected to show.
        for (int i = 0; i < 12; ++i)
            demo().payments.push_back(standin::Json{
                {"id", "pay_" + std::to_string(i)}, {"subscription_id", "sub_2"}, {"provider", "card"},
                {"amount_cents", 1299}, {"currency", "usd"}, {"status", i == 1 ? "refunded" : i == 2 ? "failed" : "succeeded"},
                {"created_at", iso(app->backend.backend.state(), -i * 30 * kDayMs).toStdString()}});
        QVERIFY(signInAsDemo(*app));

        // A failed read shows a failure, not a free plan, nor "No payments yet".
        app->backend.backend.setFault(QStringLiteral("/v1/me/billing/subscription"),
                                      standin::Fault::reply(500, R"({"error":"internal"})"));
        // The two reads fail in different ways, so the payments' message about the connection
        // cannot be borrowed from the subscription's server error.
        app->backend.backend.setFault(QStringLiteral("/v1/me/billing/payments"), standin::Fault::closed());
        // Opened after the faults are set, so that the first reads are the ones that fail.
        openSubscription();
        QVERIFY(app->waitForItem(QStringLiteral("subscription-error")));
        QVERIFY(!app->find(QStringLiteral("subscription-account-title")));
        QCOMPARE(textOf(*app, QStringLiteral("subscription-payments-error")),
                 QStringLiteral("Can't reach the server. Check your connection."));
        QVERIFY(app->find(QStringLiteral("subscription-payments-retry")));
        QVERIFY(!app->find(QStringLiteral("subscription-payments-empty")));
        TARVEX_VERIFY_ALL_NAMED(*app, "subscription screen, failed load");
        photograph(*app, QStringLiteral("subscription-failed"));
        app->backend.backend.clearFaults();
        // A single press is expected to bring back both parts: the payments' own retry button is
        // not used, yet their rows are waited for below.
        QVERIFY(pressOn(*app, QStringLiteral("subscription-retry")));

        QVERIFY(waitText(QStringLiteral("subscription-status"), QStringLiteral("ACTIVE")));
        QCOMPARE(textOf(*app, QStringLiteral("subscription-plan")), QStringLiteral("PRO_MONTHLY"));
        QVERIFY(AppFixture::waitUntil([&] {
            // Counts the rows by the item name they share, and polls because they arrive with
            // their own reply.
            int rows = 0;
            for (QQuickItem* item : app->shownItems())
                rows += item->objectName() == QLatin1String("payment-amount") ? 1 : 0;
            return rows == 10;
        }));
        // 1299 cents in "usd" read as 12.99 USD. The payments have the same amount, so it does not
        // matter which row is found.
        QCOMPARE(textOf(*app, QStringLiteral("payment-amount")), QStringLiteral("12.99 USD"));
        QVERIFY(!app->find(QStringLiteral("subscription-payments-error")));
        TARVEX_VERIFY_ALL_NAMED(*app, "subscription screen");
        photograph(*app, QStringLiteral("subscription"));

        // A refused code keeps the field and says why.
        QQuickItem* field = app->find(QStringLiteral("subscription-promo-input"));
        app->type(field, QStringLiteral("USED-2025"));
        QVERIFY(pressOn(*app, QStringLiteral("subscription-promo-apply")));
        QVERIFY(waitText(QStringLiteral("subscription-promo-error"), QStringLiteral("You've already redeemed this code.")));
        QCOMPARE(field->property("text").toString(), QStringLiteral("USED-2025"));

        // A browser that cannot open: the web base is copied and the notice names it.
        app->urlOpener->answer = false;
        QVERIFY(pressOn(*app, QStringLiteral("subscription-cabinet")));
        const QString base = app->backend.backend.rootBaseUrl();
        QVERIFY(waitText(QStringLiteral("noticeText"), QStringLiteral("Could not open browser. Link copied: ") + base));
        QCOMPARE(QGuiApplication::clipboard()->text(), base);
        QCOMPARE(app->urlOpener->opened.size(), 1);
        // The address tried was a /handoff/ one, while the clipboard and the notice get the plain
        // web base.
        QVERIFY(app->urlOpener->opened.first().path().startsWith(QLatin1String("/handoff/")));

        setLanguage("fa");
        QVERIFY(waitText(QStringLiteral("subscription-status"), L10n::instance()->messages().subscriptionStatusActive()));
        app->screenshot(QStringLiteral("subscription-fa"));
        SingletonSlot<ThemeProvider>::get()->setMode(ThemeProvider::Mode::Dark);
        app->screenshot(QStringLiteral("subscription-fa-dark"));

        QVERIFY(pressOn(*app, QStringLiteral("subscription-back")));
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("subscriptionScreen")); }));
    }
};

QTEST_MAIN(SubscriptionTest)
#include "SubscriptionTest.moc"
