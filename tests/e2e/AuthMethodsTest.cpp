// The login-methods screen with the real window, opened the way the account
// tab opens it: its rows, its dialogs and the one-time disclosure of a new
// passphrase, walked, answered through accessibility and photographed.

#include "e2e/AccessibilityWalk.h"
#include "e2e/ScreenSteps.h"

#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Both cases start from the same setup: init builds a fresh client, signs in as the demo account
// and opens the screen through the navigator. One case deletes the e-mail, gives up linking it
// again and is refused the deletion of the passphrase; the other deletes the passphrase and links
// a new one. A row's action text, Delete or Link, tells whether that method is linked, and the
// cases wait for it to change before they press the row again.
Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

class AuthMethodsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    // Does no visibility check of its own: the waits for a dialog to close rely on find giving
    // null once the item is hidden or gone.
    bool shown(const QString& name) const { return app->find(name) != nullptr; }

private Q_SLOTS:
    void init()
    {
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
        QVERIFY(app->resize(QSize(480, 800)));
        QVERIFY(signInAsDemo(*app));
        QVERIFY(app->root->navigator()->open(Navigator::AuthMethods));
        // The cases use the rows straight away, so setup ends only when the e-mail row has
        // settled.
        QVERIFY(waitSettled(*app, QStringLiteral("am-email-action")));
    }
    void cleanup() { app.reset(); }

    void rowsAndDialogs()
    {
        // The demo account has both: both rows offer "Delete".
        QCOMPARE(textOf(*app, QStringLiteral("am-passphrase-action")), QStringLiteral("Delete"));
        QCOMPARE(textOf(*app, QStringLiteral("am-email-action")), QStringLiteral("Delete"));
        TARVEX_VERIFY_ALL_NAMED(*app, "login methods");
        photograph(*app, QStringLiteral("login-methods"));

        QVERIFY(pressOn(*app, QStringLiteral("am-email-action")));
        QVERIFY(waitSettled(*app, QStringLiteral("am-detach-email-confirm")));
        TARVEX_VERIFY_ALL_NAMED(*app, "delete e-mail confirmation");
        photograph(*app, QStringLiteral("login-methods-delete-email"));
        QVERIFY(pressOn(*app, QStringLiteral("am-detach-email-cancel")));
        // The same row is pressed next, so the cancelled dialog has to be gone first.
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("am-detach-email-confirm")); }));

        QVERIFY(pressOn(*app, QStringLiteral("am-email-action")));
        // This also shows that the cancel deleted nothing: with the e-mail gone the row would
        // offer Link, and this confirmation would not open.
        QVERIFY(waitSettled(*app, QStringLiteral("am-detach-email-confirm")));
        QVERIFY(pressOn(*app, QStringLiteral("am-detach-email-confirm")));
        QVERIFY(AppFixture::waitUntil([&] { return noticeText(*app) == QStringLiteral("Email deleted"); }));
        // The notice alone is not enough to go on: the next press must meet Link, since a row
        // still on Delete stands for the other dialog.
        QVERIFY(AppFixture::waitUntil([&] { return textOf(*app, QStringLiteral("am-email-action")) == QStringLiteral("Link"); }));

        // Link again: the dialog refuses seven characters.
        QVERIFY(pressOn(*app, QStringLiteral("am-email-action")));
        QVERIFY(waitSettled(*app, QStringLiteral("am-email-link")));
        TARVEX_VERIFY_ALL_NAMED(*app, "link e-mail dialog");
        app->type(app->find(QStringLiteral("am-email-input")), QStringLiteral("again@tarvex.test"));
        // Seven characters, s-e-v-e-n-7-7, one short of the eight that the error text names.
        app->type(app->find(QStringLiteral("am-password-input")), QStringLiteral("seven77"));
        QVERIFY(pressOn(*app, QStringLiteral("am-email-link")));
        QVERIFY(AppFixture::waitUntil([&] { return textOf(*app, QStringLiteral("am-password-error")) == QStringLiteral("At least 8 characters"); }));
        photograph(*app, QStringLiteral("login-methods-email-dialog"));
        // Leaving without a link keeps the e-mail deleted, which the refusal below depends on.
        QVERIFY(pressOn(*app, QStringLiteral("am-email-cancel")));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("am-email-link")); }));

        // The passphrase, now the only method, cannot go.
        QVERIFY(pressOn(*app, QStringLiteral("am-passphrase-action")));
        QVERIFY(waitSettled(*app, QStringLiteral("am-detach-passphrase-confirm")));
        QVERIFY(pressOn(*app, QStringLiteral("am-detach-passphrase-confirm")));
        // The refusal comes only after the confirmation, as a notice; the row and its dialog work
        // as usual until then.
        QVERIFY(AppFixture::waitUntil([&] {
            return noticeText(*app) == QStringLiteral("This is your only login method — link another one first");
        }));
        QVERIFY(pressOn(*app, QStringLiteral("am-appbar-back")));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("loginMethodsScreen")); }));
    }

    void newPassphraseIsShownOnce()
    {
        // The e-mail is still linked in this case, so the deletion that rowsAndDialogs sees
        // refused goes through here.
        QVERIFY(pressOn(*app, QStringLiteral("am-passphrase-action")));
        QVERIFY(pressWhenShown(*app, QStringLiteral("am-detach-passphrase-confirm")));
        QVERIFY(AppFixture::waitUntil([&] { return noticeText(*app) == QStringLiteral("Passphrase deleted"); }));
        QVERIFY(AppFixture::waitUntil([&] { return textOf(*app, QStringLiteral("am-passphrase-action")) == QStringLiteral("Link"); }));

        // The new passphrase stays on screen until the user says it is saved;
        // the rows wait meanwhile.
        QVERIFY(pressOn(*app, QStringLiteral("am-passphrase-action")));
        // Linking a passphrase has no form to fill in: the press on the row leads straight to the
        // disclosure.
        QVERIFY(waitSettled(*app, QStringLiteral("am-disclosure-saved")));
        QVERIFY(!textOf(*app, QStringLiteral("am-disclosure-value")).isEmpty());
        // The pointer is used unchecked, so the row must still be found beneath the disclosure,
        // only disabled.
        QVERIFY(!app->find(QStringLiteral("am-email-action"))->isEnabled());
        TARVEX_VERIFY_ALL_NAMED(*app, "passphrase disclosure");
        photograph(*app, QStringLiteral("login-methods-disclosure"));
        QVERIFY(pressOn(*app, QStringLiteral("am-disclosure-saved")));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("am-disclosure-saved")); }));
        QVERIFY(AppFixture::waitUntil([&] { return app->find(QStringLiteral("am-email-action"))->isEnabled(); }));
        // Compared without a wait: by the time the rows are enabled again, this one must already
        // offer Delete.
        QCOMPARE(textOf(*app, QStringLiteral("am-passphrase-action")), QStringLiteral("Delete"));
    }
};

QTEST_MAIN(AuthMethodsTest)
#include "AuthMethodsTest.moc"
