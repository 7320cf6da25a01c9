// The referral screens in the real window against both stand-ins: opened
// from the account tab and from the connect screen's invite chip, walked as
// a screen reader meets them, the link copied, a failed load retried.

#include "e2e/AccessibilityWalk.h"
#include "e2e/ScreenSteps.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives the referral and statistics screens by item name and compares what they show, and what
// the clipboard holds, with the demo account's referral record in the backend. Both tests get a
// fresh fixture from init, which edits that record and then signs in, so the app starts from known
// numbers. The tests go on changing the record or the backend's fault between screens and wait for
// a screen to settle or a text to appear, since loads finish later than the press that starts
// them.
Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

// Qt Test runs the private slots as tests, with init before and cleanup after each one; the
// helpers above them are plain private methods, so they are not run on their own.
class ReferralTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    // Returns a reference into the backend's own state, so an edit here changes what the next load
    // answers and not what a screen already shows. The account must exist, as the lookup's result
    // is dereferenced at once.
    standin::Account& demo()
    {
        return *app->backend.backend.state().accountByEmail(QString::fromLatin1(BackendFixture::kDemoEmail));
    }
    // False both for an item that is not found and for one that is there but hidden, itself or
    // through a parent, so a negated check accepts either.
    bool shown(const QString& name) const
    {
        QQuickItem* item = app->find(name);
        return item && item->isVisible();
    }
    bool waitText(const QString& name, const QString& text)
    {
        return AppFixture::waitUntil([&] { return textOf(*app, name) == text; });
    }
    QString link() const
    {
        QString origin = app->backend.backend.apiBaseUrl();
        origin.chop(4); // "/api"
        return origin + QStringLiteral("/app/en/sign-up?ref=DEMO-7Q2K");
    }
    bool openAccountTab()
    {
        return pressOn(*app, QStringLiteral("navBar-2")) && waitSettled(*app, QStringLiteral("account-referral"));
    }

private Q_SLOTS:
    void init()
    {
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
        QVERIFY(app->resize(QSize(480, 800)));
        // Counters that disagree with the list; an anonymous user, one
        // without a date and one whose reward expired.
        demo().referrals["invited_count"] = 6;
        demo().referrals["pending_rewards"] = 7;
        demo().referrals["granted_rewards"] = 14;
        // The three entries pushed here come up as statistics rows 2, 3 and 4, in this order; the
        // checks by row name depend on it.
        demo().referrals["invited"].push_back(standin::Json
            {{"email", ""}, {"created_at", "2026-02-14T09:00:00Z"}, {"reward_status", "pending"}, {"reward_amount", 7}});
        demo().referrals["invited"].push_back(standin::Json{{"email", "no***@date.test"}, {"reward_status", "granted"}, {"reward_amount", 0}});
        demo().referrals["invited"].push_back(standin::Json{{"email", "a-very-long-address-that-needs-cutting@friends.example.test"},
                                               {"created_at", "2026-01-05T10:00:00Z"},
                                               {"reward_status", "expired"}, {"reward_amount", 7}});
        // Comes after the edits, so nothing the signed-in app loads can hold the earlier numbers.
        QVERIFY(signInAsDemo(*app));
    }
    void cleanup() { app.reset(); }

    void fromTheAccountTab()
    {
        QVERIFY(openAccountTab());
        QVERIFY(pressOn(*app, QStringLiteral("account-referral")));
        QVERIFY(waitSettled(*app, QStringLiteral("referral-copyLink")));
        QCOMPARE(textOf(*app, QStringLiteral("referral-link")), link());
        QQuickItem* qr = app->find(QStringLiteral("referral-qr"));
        QCOMPARE(qr->property("text").toString(), link());
        QVERIFY(qr->property("valid").toBool());
        // The margin counts on both sides, so the code itself must be 168 wide: with a margin of
        // 16 the item would be 200.
        QCOMPARE(qr->width() - 2 * qr->property("margin").toReal(), 168.0);
        QCOMPARE(textOf(*app, QStringLiteral("referral-copyCode")), QStringLiteral("DEMO-7Q2K"));
        TARVEX_VERIFY_ALL_NAMED(*app, "referral screen");
        photograph(*app, QStringLiteral("referral"));
        if (!qEnvironmentVariableIsEmpty("TARVEX_SCREENSHOT_DIR")) {
            // The wide window (the screenshot waits for the theme's fade back to light).
            QVERIFY(app->resize(QSize(1024, 720)));
            app->screenshot(QStringLiteral("referral-wide-en"));
        }
        // Runs whether or not the wide picture was taken, so the remaining steps have the same
        // narrow window in both cases.
        QVERIFY(app->resize(QSize(480, 800)));

        // Text left on the clipboard from before could otherwise let the copy check pass without a
        // copy.
        QGuiApplication::clipboard()->clear();
        QVERIFY(pressOn(*app, QStringLiteral("referral-copyLink")));
        // Read without waiting: the link must be on the clipboard by the time the press returns.
        QCOMPARE(QGuiApplication::clipboard()->text(), link());
        QVERIFY(AppFixture::waitUntil([&] { return noticeText(*app) == QStringLiteral("Copied"); }));
        QVERIFY(pressOn(*app, QStringLiteral("referral-copyCode")));
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("DEMO-7Q2K"));

        // The statistics from the title bar.
        QVERIFY(pressOn(*app, QStringLiteral("referral-stats")));
        // Row 4 is the last entry pushed in init, so waiting for it means the rows checked below
        // are there too.
        QVERIFY(waitSettled(*app, QStringLiteral("referralStats-row-4")));
        QCOMPARE(textOf(*app, QStringLiteral("referralStats-invited-value")), QStringLiteral("6"));
        QCOMPARE(textOf(*app, QStringLiteral("referralStats-pending-value")), QStringLiteral("7"));
        QCOMPARE(textOf(*app, QStringLiteral("referralStats-granted-value")), QStringLiteral("14"));
        QCOMPARE(textOf(*app, QStringLiteral("referralStats-row-2-name")), QStringLiteral("Anonymous user"));
        QVERIFY(shown(QStringLiteral("referralStats-row-2-date")));
        QVERIFY(!shown(QStringLiteral("referralStats-row-3-date")));
        // The chip does not depend on the amount: row 3 is granted with amount 0 and has one, row
        // 4 is expired with amount 7 and has none.
        QVERIFY(shown(QStringLiteral("referralStats-row-3-chip")));
        QVERIFY(!shown(QStringLiteral("referralStats-row-4-chip")));
        TARVEX_VERIFY_ALL_NAMED(*app, "referral statistics");
        photograph(*app, QStringLiteral("referral-stats"));

        // Back to the referral screen, then to the tab; the tab's second row
        // opens the statistics directly.
        QVERIFY(pressOn(*app, QStringLiteral("referralStats-back")));
        QVERIFY(waitSettled(*app, QStringLiteral("referral-copyLink")));
        QVERIFY(pressOn(*app, QStringLiteral("referral-back")));
        // Waits until the screen can no longer be found, so the next press lands on the tab and
        // not on a screen still leaving.
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("referralScreen")); }));
        // Counters without a list: no "No invitees yet." under "6 invited".
        demo().referrals["invited"] = standin::Json::array();
        QVERIFY(pressOn(*app, QStringLiteral("account-referral-stats")));
        // The list is empty now but the counter is still 6, which selects the "unlisted" text
        // below; only with the counters at 0 as well does the "empty" text appear.
        QVERIFY(waitText(QStringLiteral("referralStats-invited-value"), QStringLiteral("6")));
        QVERIFY(!shown(QStringLiteral("referralStats-list")));
        QVERIFY(!shown(QStringLiteral("referralStats-empty")));
        QVERIFY(shown(QStringLiteral("referralStats-unlisted-text")));
        photograph(*app, QStringLiteral("referral-stats-counted"));
        QVERIFY(pressOn(*app, QStringLiteral("referralStats-back")));
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("referralStatsScreen")); }));
        QVERIFY(waitSettled(*app, QStringLiteral("account-referral-stats")));
        // Nothing counted and nobody invited: the empty list says so.
        demo().referrals["invited_count"] = 0;
        demo().referrals["pending_rewards"] = 0;
        demo().referrals["granted_rewards"] = 0;
        QVERIFY(pressOn(*app, QStringLiteral("account-referral-stats")));
        QVERIFY(waitSettled(*app, QStringLiteral("referralStats-empty")));
        QCOMPARE(textOf(*app, QStringLiteral("referralStats-empty")), QStringLiteral("No invitees yet. Share your link to start earning."));
        QCOMPARE(textOf(*app, QStringLiteral("referralStats-invited-value")), QStringLiteral("0"));
        TARVEX_VERIFY_ALL_NAMED(*app, "referral statistics without invitees");
        photograph(*app, QStringLiteral("referral-stats-empty"));
    }

    void fromTheInviteChipWithAFailedLoad()
    {
        // The fault stays until it is cleared, so the one setting fails both the referral screen
        // and the statistics opened from it.
        app->backend.backend.setFault(QStringLiteral("/v1/me/referrals"),
                                      standin::Fault::reply(500, R"({"error":"referrals store unavailable"})"));
        QVERIFY(pressOn(*app, QStringLiteral("connect-invite")));
        QVERIFY(waitSettled(*app, QStringLiteral("referral-state-retry")));
        QCOMPARE(textOf(*app, QStringLiteral("referral-state-text")), QStringLiteral("Failed to load referral data"));
        QVERIFY(!app->find(QStringLiteral("referral-card")));
        TARVEX_VERIFY_ALL_NAMED(*app, "referral screen, failed load");
        photograph(*app, QStringLiteral("referral-error"));

        // The statistics fail the same way; Retry recovers once the backend does.
        QVERIFY(pressOn(*app, QStringLiteral("referral-stats")));
        QVERIFY(waitSettled(*app, QStringLiteral("referralStats-state-retry")));
        QCOMPARE(textOf(*app, QStringLiteral("referralStats-state-text")), QStringLiteral("Failed to load referral data"));
        TARVEX_VERIFY_ALL_NAMED(*app, "referral statistics, failed load");
        // Must come before Retry is pressed, or that load would fail like the first.
        app->backend.backend.clearFault(QStringLiteral("/v1/me/referrals"));
        QVERIFY(pressOn(*app, QStringLiteral("referralStats-state-retry")));
        QVERIFY(waitText(QStringLiteral("referralStats-invited-value"), QStringLiteral("6")));
        QVERIFY(pressOn(*app, QStringLiteral("referralStats-back")));
        // The statistics' recovery does not reach the screen beneath: it still shows its own
        // failure and needs its own Retry.
        QVERIFY(waitSettled(*app, QStringLiteral("referral-state-retry")));
        QVERIFY(pressOn(*app, QStringLiteral("referral-state-retry")));
        QVERIFY(waitText(QStringLiteral("referral-link"), link()));
        QVERIFY(pressOn(*app, QStringLiteral("referral-back")));
        // Back leads to where the screen was opened from, here the connect screen and not the
        // account tab.
        QVERIFY(AppFixture::waitUntil([&] { return shown(QStringLiteral("connectScreen")); }));
    }
};

// Supplies main, which creates the application object and runs the class. The moc include has to
// follow the class because Q_OBJECT is used in a .cpp file.
QTEST_MAIN(ReferralTest)
#include "ReferralTest.moc"
