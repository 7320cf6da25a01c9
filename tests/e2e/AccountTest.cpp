// The account tab in the real window: signed in as the demo account, its
// header and rows walked through accessibility, then signed out back to the
// sign-in screen.

#include "e2e/AccessibilityWalk.h"
#include "e2e/ScreenSteps.h"

#include "appearance/LocaleProvider.h"
#include "l10n/L10n.h"
#include "ui/SingletonSlot.h"

#include <QGuiApplication>
#include <QClipboard>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Runs one case on a fixture built for it: init makes the client, sizes its window to 480 by 800
// and signs in, and cleanup destroys it. The case is a single chain, where each step starts from
// the state the last one left: copy the account id, switch the language under the notice, cancel
// the sign-out, then confirm it. The helpers look items up by name on each call, so a polling wait
// follows the screen as it changes.
Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

class AccountTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    bool shown(const QString& name) const
    {
        QQuickItem* item = app->find(name);
        return item && item->isVisible();
    }
    // Gives an empty string when the host is missing or not showing, so text left in the host by
    // an earlier notice does not count as shown.
    QString noticeText() const
    {
        QQuickItem* host = app->find(QStringLiteral("noticeHost"));
        return host && host->property("showing").toBool() ? host->property("currentText").toString() : QString();
    }
    // A missing item reads as empty text, so a wait on it keeps polling instead of following a
    // null pointer.
    QString textOf(const QString& name) const
    {
        QQuickItem* item = app->find(name);
        return item ? item->property("text").toString() : QString();
    }

private Q_SLOTS:
    void init()
    {
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
        QVERIFY(app->resize(QSize(480, 800)));
        QVERIFY(signInAsDemo(*app));
    }
    void cleanup() { app.reset(); }

    void walkAndSignOut()
    {
        QVERIFY(pressOn(*app, QStringLiteral("navBar-2")));
        QVERIFY(AppFixture::waitUntil([&] { return shown(QStringLiteral("accountScreen")); }));
        QVERIFY(AppFixture::waitUntil([&] { return textOf(QStringLiteral("account-headline")) == QStringLiteral("demo@tarvex.test"); }));
        QVERIFY(shown(QStringLiteral("account-id-copy")));
        TARVEX_VERIFY_ALL_NAMED(*app, "account tab");
        app->screenshot(QStringLiteral("account-en"));

        QVERIFY(pressOn(*app, QStringLiteral("account-id-copy")));
        // There is no wait here: the copy has to be done by the time pressOn returns.
        QCOMPARE(QGuiApplication::clipboard()->text(), textOf(QStringLiteral("account-id")));
        // The notice turns with the language while it shows.
        QVERIFY(AppFixture::waitUntil([&] { return noticeText() == QStringLiteral("Copied"); }));
        // The notice has to stay up through both language switches; once it hides, noticeText is
        // empty and the waits time out.
        SingletonSlot<LocaleProvider>::get()->setLocaleCode(QStringLiteral("fa"));
        QVERIFY(AppFixture::waitUntil([&] { return noticeText() == L10n::instance()->messages().copied(); }));
        // Without this, a Farsi text that fell back to the English one would satisfy the wait
        // above.
        QVERIFY(noticeText() != QStringLiteral("Copied"));
        SingletonSlot<LocaleProvider>::get()->setLocaleCode(QStringLiteral("en"));
        QVERIFY(AppFixture::waitUntil([&] { return noticeText() == QStringLiteral("Copied"); }));

        // Cancelling the confirmation changes nothing.
        QVERIFY(pressOn(*app, QStringLiteral("account-sign-out")));
        QVERIFY(AppFixture::waitUntil([&] { return shown(QStringLiteral("account-signOut-confirm")); }));
        // Brings the confirmation back for the check at both sizes. It returns true at once if the
        // dialog is still open; otherwise it goes through the tab again, and the first step that
        // fails makes it false.
        const auto reopenSignOut = [&] {
            if (shown(QStringLiteral("account-signOut-confirm")))
                return true;
            // The account tab goes by one of two names, so the rail is looked up first and the bar
            // is the fallback.
            const QString tab = app->find(QStringLiteral("navRail-2")) ? QStringLiteral("navRail-2") : QStringLiteral("navBar-2");
            return pressOn(*app, tab) && AppFixture::waitUntil([&] { return shown(QStringLiteral("account-sign-out")); })
                && pressOn(*app, QStringLiteral("account-sign-out"))
                && AppFixture::waitUntil([&] { return shown(QStringLiteral("account-signOut-confirm")); });
        };
        TARVEX_VERIFY_ALL_NAMED_BOTH_SIZES(*app, "sign-out confirmation", reopenSignOut);
        photograph(*app, QStringLiteral("account-sign-out"));
        QVERIFY(pressOn(*app, QStringLiteral("account-signOut-cancel")));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("account-signOut-confirm")); }));
        // Still on the account screen, so the cancel did not sign out.
        QVERIFY(shown(QStringLiteral("accountScreen")));

        QVERIFY(pressOn(*app, QStringLiteral("account-sign-out")));
        QVERIFY(AppFixture::waitUntil([&] { return shown(QStringLiteral("account-signOut-confirm")); }));
        QVERIFY(pressOn(*app, QStringLiteral("account-signOut-confirm")));
        QVERIFY(AppFixture::waitUntil([&] { return shown(QStringLiteral("loginScreen")); }, 10000));
        QVERIFY(!shown(QStringLiteral("accountScreen")));
    }
};

QTEST_MAIN(AccountTest)
#include "AccountTest.moc"
