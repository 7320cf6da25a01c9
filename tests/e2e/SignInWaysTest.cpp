// The other ways in, with the real window: QR sign-in approved from another
// device, and the anonymous account signed up, saved to a file, signed out
// and signed in again with its number and passphrase. Each screen and state
// is walked as a screen reader meets it.

#include "e2e/AccessibilityWalk.h"
#include "e2e/ScreenSteps.h"

#include "account/AccountProvider.h"
#include "l10n/L10n.h"
#include "ui/SingletonSlot.h"
#include "appearance/LocaleProvider.h"
#include "appearance/ThemeProvider.h"

#include <QDir>
#include <QFile>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

class SignInWaysTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    // Presence is a non-null find(), so the tests also use the negated form to wait for a screen
    // to go away.
    bool shown(const QString& name) const { return app->find(name) != nullptr; }
    // The result is handed back so that the caller's QVERIFY stops the test at the control that
    // could not be pressed.
    bool press(const QString& name) { return pressOn(*app, name); }
    void verifyAllNamed(const char* where) { TARVEX_VERIFY_ALL_NAMED(*app, where); }

    void setLanguage(const char* code) { SingletonSlot<LocaleProvider>::get()->setLocaleCode(QString::fromLatin1(code)); }
    void setTheme(ThemeProvider::Mode mode) { SingletonSlot<ThemeProvider>::get()->setMode(mode); }

    // Screenshots of the shown screen in English and Persian (and dark).
    void shoot(const QString& name, bool dark = false)
    {
        // Without the variable the language and the theme are not touched at all, so an ordinary
        // run goes through the same steps minus these switches.
        if (qEnvironmentVariableIsEmpty("TARVEX_SCREENSHOT_DIR"))
            return;
        app->screenshot(name + QStringLiteral("-en"));
        setLanguage("fa");
        app->screenshot(name + QStringLiteral("-fa"));
        // English comes back before the dark picture and before the caller continues; later checks
        // such as the "Expires in " prefix would fail in Persian.
        setLanguage("en");
        if (dark) {
            // The dark picture is taken in English alone, and Light is set again afterwards, so
            // callers are expected to come in with English and Light.
            setTheme(ThemeProvider::Mode::Dark);
            app->screenshot(name + QStringLiteral("-dark"));
            setTheme(ThemeProvider::Mode::Light);
        }
    }

private Q_SLOTS:
    void init()
    {
        // A failed check in init() makes QtTest skip the test function, so the tests below can
        // rely on a window that is ready and has its size.
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
        // A tall, narrow window: the screens in these tests are walked and photographed at this
        // size.
        QVERIFY(app->resize(QSize(480, 800)));
    }
    // Destroys the fixture now. Otherwise the assignment in init() would build the next one while
    // the old one is still alive.
    void cleanup() { app.reset(); }

    void qrSignInApprovedElsewhere()
    {
        // The nonce holds a space and a slash on purpose, so that the check of the code's text
        // below shows whether it was encoded for a query.
        app->backend.backend.setNextQrNonce(QStringLiteral("a b/c"));
        QVERIFY(waitSettled(*app, QStringLiteral("login-method-qr")));
        QVERIFY(press(QStringLiteral("login-method-qr")));
        QVERIFY(waitSettled(*app, QStringLiteral("qrLogin-code")));
        // Traced from "a b/c": the space becomes "+", the slash becomes "%2F", and the letters
        // stay, which gives n=a+b%2Fc.
        QCOMPARE(textOf(*app, QStringLiteral("qrLogin-code")), QStringLiteral("tarvex-login://?n=a+b%2Fc"));
        // Compares the prefix alone, because the time after it keeps changing while the test runs.
        QVERIFY(textOf(*app, QStringLiteral("qrLogin-countdown")).startsWith(QStringLiteral("Expires in ")));
        verifyAllNamed("QR sign-in, waiting");
        shoot(QStringLiteral("qr-login-waiting"), true);

        // Approval takes the nonce as it was set, not in its encoded form. Nothing is pressed in
        // the window after this, so the sign-in that follows has to come from the client noticing
        // the approval.
        QVERIFY(app->backend.backend.approveQr(QStringLiteral("a b/c"), QString::fromLatin1(BackendFixture::kDemoEmail)));
        // The page, the connect screen and the end of the QR screen are waited for together, since
        // they need not change at the same moment.
        QVERIFY(AppFixture::waitUntil([&] {
            return app->page() == AuthGate::Page::Main && shown(QStringLiteral("connect-power"))
                && !shown(QStringLiteral("qrLoginScreen"));
        }));
        // Being on the main page does not tell who is signed in; this shows that it is the account
        // that approved the code.
        QCOMPARE(app->root->account()->me()->email, QString::fromLatin1(BackendFixture::kDemoEmail));
    }

    // Walks three endings in one window, each starting where the one before it left off. The 404
    // is set with once(), so it answers the first start request and the later starts get a real
    // code. The order matters: the unsupported step returns to the sign-in screen, from which the
    // expired step opens the QR screen again, and the rejected step uses the code that replaced
    // the expired one.
    void qrSignInEndedStates()
    {
        // Unsupported: its button leaves for the sign-in screen.
        app->backend.backend.setFault(QStringLiteral("/v1/auth/qr/start"), standin::Fault::reply(404, "{}").once());
        QVERIFY(waitSettled(*app, QStringLiteral("login-method-qr")));
        QVERIFY(press(QStringLiteral("login-method-qr")));
        QVERIFY(waitSettled(*app, QStringLiteral("qrLogin-unsupported-action")));
        verifyAllNamed("QR sign-in, unsupported");
        shoot(QStringLiteral("qr-login-unsupported"));
        QVERIFY(press(QStringLiteral("qrLogin-unsupported-action")));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("qrLoginScreen")); }));
        // The QR screen being gone is not enough: the e-mail field shows that the button led to
        // the sign-in form.
        QVERIFY(shown(QStringLiteral("login-email-input")));

        // Expired: "New QR code" shows a different code.
        QVERIFY(press(QStringLiteral("login-method-qr")));
        QVERIFY(waitSettled(*app, QStringLiteral("qrLogin-code")));
        // Kept before the code is expired, because the screen's text is replaced and the
        // comparison further down needs the old one.
        const QString first = textOf(*app, QStringLiteral("qrLogin-code"));
        // No nonce was set in this test, so the one behind the code on the screen is read from the
        // end of the backend's list.
        const QString nonce = app->backend.backend.qrNonces().last();
        QVERIFY(app->backend.backend.expireQr(nonce));
        QVERIFY(waitSettled(*app, QStringLiteral("qrLogin-expired-action")));
        verifyAllNamed("QR sign-in, expired");
        shoot(QStringLiteral("qr-login-expired"));
        QVERIFY(press(QStringLiteral("qrLogin-expired-action")));
        QVERIFY(waitSettled(*app, QStringLiteral("qrLogin-code")));
        QVERIFY(textOf(*app, QStringLiteral("qrLogin-code")) != first);

        // Rejected, then the app bar's back button.
        QVERIFY(app->backend.backend.rejectQr(app->backend.backend.qrNonces().last()));
        QVERIFY(waitSettled(*app, QStringLiteral("qrLogin-rejected-action")));
        verifyAllNamed("QR sign-in, rejected");
        QVERIFY(press(QStringLiteral("qrLogin-appbar-back")));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("qrLoginScreen")); }));
    }

    // Sign up anonymously, save the file, sign out, sign in again with the
    // number and passphrase typed into the sign-in screen.
    void anonymousAccountRoundTrip()
    {
        // Worked out from the fixture's own directory, so the saved file is looked for there. The
        // folder is made beforehand; mkpath also succeeds when it exists already.
        const QString downloads = *Paths::under(app->dir.path()).downloads;
        QVERIFY(QDir().mkpath(downloads));

        QVERIFY(waitSettled(*app, QStringLiteral("login-tabs-1")));
        // Tab 1 holds the sign-up methods; tab 0, pressed after the logout further down, holds the
        // sign-in methods.
        QVERIFY(press(QStringLiteral("login-tabs-1")));
        QVERIFY(waitSettled(*app, QStringLiteral("signup-method-passphrase")));
        QVERIFY(press(QStringLiteral("signup-method-passphrase")));
        QVERIFY(waitSettled(*app, QStringLiteral("psu-generate")));
        verifyAllNamed("anonymous sign-up, intro");
        shoot(QStringLiteral("passphrase-signup-intro"), true);

        QVERIFY(press(QStringLiteral("psu-generate")));
        QVERIFY(waitSettled(*app, QStringLiteral("psu-continue")));
        // Signed in underneath; the disclosure stays until the user leaves.
        QVERIFY(AppFixture::waitUntil([&] { return app->page() == AuthGate::Page::Main; }));
        // Gives the window time to close the disclosure wrongly. Checked at once, the next line
        // could pass just before the change of page took the disclosure away.
        QTest::qWait(200);
        QVERIFY(shown(QStringLiteral("psu-continue")));
        // Number and passphrase are generated, so they are read from the screen and serve as the
        // expected values for the file name, its contents and the second sign-in.
        const QString number = textOf(*app, QStringLiteral("psu-number-value"));
        const QString passphrase = textOf(*app, QStringLiteral("psu-passphrase-value"));
        QVERIFY(!number.isEmpty() && !passphrase.isEmpty());
        // The number on the screen has to be that of the account now signed in, or the user would
        // write down something of no use.
        QCOMPARE(app->root->account()->me()->accountNumber, number);
        verifyAllNamed("anonymous sign-up, disclosure");
        shoot(QStringLiteral("passphrase-signup-disclosure"), true);

        QVERIFY(press(QStringLiteral("psu-save-file")));
        // The name carries the number as displayed: for a number N the file is
        // tarvex-account-N.txt.
        const QString file = downloads + QStringLiteral("/tarvex-account-") + number + QStringLiteral(".txt");
        QVERIFY(AppFixture::waitUntil([&] { return QFile::exists(file); }));
        QFile saved(file);
        QVERIFY(saved.open(QIODevice::ReadOnly));
        const QString body = QString::fromUtf8(saved.readAll());
        // The line break is part of the match, so a line with extra characters after the number
        // fails, as it does for the passphrase below.
        QVERIFY(body.contains(QStringLiteral("Account number: ") + number + QLatin1Char('\n')));
        QVERIFY(body.contains(QStringLiteral("Passphrase: ") + passphrase + QLatin1Char('\n')));

        // Saving the file does not unlock Continue by itself; the box ticked in the next step
        // does.
        QVERIFY(!app->find(QStringLiteral("psu-continue"))->isEnabled());
        // Ticked through the accessibility interface's toggle action, the way a screen reader
        // would do it, and not by a mouse press.
        QVERIFY(actOn(*app, QStringLiteral("psu-saved"), QAccessibleActionInterface::toggleAction()));
        QVERIFY(AppFixture::waitUntil([&] { return app->find(QStringLiteral("psu-continue"))->isEnabled(); }));
        QVERIFY(press(QStringLiteral("psu-continue")));
        QVERIFY(AppFixture::waitUntil([&] {
            return !shown(QStringLiteral("passphraseSignupScreen")) && shown(QStringLiteral("connect-power"));
        }));

        // Signed out through the account's API, then in again by passphrase.
        app->root->account()->logout();
        QVERIFY(waitSettled(*app, QStringLiteral("login-method-passphrase")));
        QVERIFY(press(QStringLiteral("login-tabs-0")));
        QVERIFY(press(QStringLiteral("login-method-passphrase")));
        QVERIFY(waitSettled(*app, QStringLiteral("pli-submit")));
        verifyAllNamed("passphrase sign-in");

        // Typed in lower case without the dash: the field shows it formatted.
        app->type(app->find(QStringLiteral("pli-number-input")), number.toLower().remove(QLatin1Char('-')));
        // Compared with the number the disclosure showed, so both screens have to use the same
        // case and the same place for the dash.
        QCOMPARE(textOf(*app, QStringLiteral("pli-number-input")), number);
        // The number is right and the passphrase is wrong, yet the expected message names both and
        // does not tell which one failed.
        app->type(app->find(QStringLiteral("pli-passphrase-input")), QStringLiteral("wrong words"));
        QVERIFY(press(QStringLiteral("pli-submit")));
        QVERIFY(AppFixture::waitUntil([&] { return textOf(*app, QStringLiteral("pli-error")) == QStringLiteral("Invalid number or passphrase"); }));
        verifyAllNamed("passphrase sign-in, refused");
        shoot(QStringLiteral("passphrase-login-error"), true);

        // Emptied first, so that the refused words cannot end up joined to the real passphrase.
        app->find(QStringLiteral("pli-passphrase-input"))->setProperty("text", QString());
        app->type(app->find(QStringLiteral("pli-passphrase-input")), passphrase);
        QVERIFY(press(QStringLiteral("pli-submit")));
        QVERIFY(AppFixture::waitUntil([&] {
            return app->page() == AuthGate::Page::Main && shown(QStringLiteral("connect-power"))
                && !shown(QStringLiteral("passphraseLoginScreen"));
        }));
        // The same number as at sign-up shows that the passphrase led back to the first account
        // and not to a new one.
        QCOMPARE(app->root->account()->me()->accountNumber, number);
    }

    // A lost connection reads in each screen's own words, both from the one
    // table of sign-in errors: the e-mail form's line, then the passphrase
    // screen's, which also rewords the code the e-mail form left.
    void lostConnectionReadsInEachScreensWords()
    {
        // Neither fault is limited with once(), so both stay in force for the whole test.
        app->backend.backend.setFault(QStringLiteral("/v1/auth/login"), standin::Fault::closed());
        app->backend.backend.setFault(QStringLiteral("/v1/auth/passphrase/login"), standin::Fault::closed());
        AccountProvider* account = app->root->account();

        QVERIFY(waitSettled(*app, QStringLiteral("login-email-input")));
        app->type(app->find(QStringLiteral("login-email-input")), QString::fromLatin1(BackendFixture::kDemoEmail));
        app->type(app->find(QStringLiteral("login-password-input")), QStringLiteral("tarvex-demo-2026"));
        QVERIFY(press(QStringLiteral("login-submit")));
        QVERIFY(AppFixture::waitUntil([&] { return !account->busy() && account->loginError(); }));
        // The account holds a code, not a sentence. The two screens turn this one code into
        // different texts, which the comparisons below tell apart.
        QCOMPARE(account->loginErrorText(), QStringLiteral("network_error"));
        QCOMPARE(app->find(QStringLiteral("login-error"))->property("message").toString(),
                 QStringLiteral("Can't reach the server. Check your connection."));
        photograph(*app, QStringLiteral("login-network-error"));

        QVERIFY(press(QStringLiteral("login-method-passphrase")));
        QVERIFY(waitSettled(*app, QStringLiteral("pli-submit")));
        // Nothing has been submitted on this screen yet, so the line can only come from the error
        // the account still holds.
        QCOMPARE(textOf(*app, QStringLiteral("pli-error")), QStringLiteral("No connection to the server"));
        app->type(app->find(QStringLiteral("pli-number-input")), QString::fromLatin1(BackendFixture::kDemoAccountNumber));
        app->type(app->find(QStringLiteral("pli-passphrase-input")), QString::fromLatin1(BackendFixture::kDemoPassphrase));
        QVERIFY(press(QStringLiteral("pli-submit")));
        QVERIFY(AppFixture::waitUntil([&] { return !account->busy() && account->loginError(); }));
        QCOMPARE(account->loginErrorText(), QStringLiteral("network_error"));
        QCOMPARE(textOf(*app, QStringLiteral("pli-error")), QStringLiteral("No connection to the server"));
        // A sign-in that failed on the connection must not leave a session behind.
        QVERIFY(!account->hasSession());
        photograph(*app, QStringLiteral("passphrase-login-network-error"));
    }

    // The README's demo account, typed the way it is written there.
    void demoAccountSignsInByPassphrase()
    {
        QVERIFY(waitSettled(*app, QStringLiteral("login-method-passphrase")));
        QVERIFY(press(QStringLiteral("login-method-passphrase")));
        QVERIFY(waitSettled(*app, QStringLiteral("pli-submit")));
        const QString number = QString::fromLatin1(BackendFixture::kDemoAccountNumber);
        app->type(app->find(QStringLiteral("pli-number-input")), number);
        // A number typed in its final form has to pass through the field's formatting unchanged,
        // dash included.
        QCOMPARE(textOf(*app, QStringLiteral("pli-number-input")), number);
        app->type(app->find(QStringLiteral("pli-passphrase-input")), QString::fromLatin1(BackendFixture::kDemoPassphrase));
        QVERIFY(press(QStringLiteral("pli-submit")));
        // The failure message is the screen's own error line, read after the wait has ended, so a
        // refusal shows its reason in the test log.
        QVERIFY2(AppFixture::waitUntil([&] {
                     return app->page() == AuthGate::Page::Main && shown(QStringLiteral("connect-power"));
                 }),
                 qPrintable(textOf(*app, QStringLiteral("pli-error"))));
        // Signing in by number has to reach the same account that signs in by e-mail.
        QCOMPARE(app->root->account()->me()->email, QString::fromLatin1(BackendFixture::kDemoEmail));
    }

    void passphraseFieldsAreRequired()
    {
        QVERIFY(waitSettled(*app, QStringLiteral("login-method-passphrase")));
        QVERIFY(press(QStringLiteral("login-method-passphrase")));
        QVERIFY(waitSettled(*app, QStringLiteral("pli-submit")));
        // Blanks instead of nothing: the field is not empty, yet it must count as missing. The
        // number field is left untouched.
        app->type(app->find(QStringLiteral("pli-passphrase-input")), QStringLiteral("   "));
        // Empties the request log right before the submit, so that the zero checked below speaks
        // of this submit.
        app->backend.backend.clearRequests();
        QVERIFY(press(QStringLiteral("pli-submit")));
        QVERIFY(waitSettled(*app, QStringLiteral("pli-number-error")));
        QCOMPARE(textOf(*app, QStringLiteral("pli-number-error")), QStringLiteral("required"));
        QCOMPARE(textOf(*app, QStringLiteral("pli-passphrase-error")), QStringLiteral("required"));
        // Read after the field errors have appeared: the form was stopped in the client and no
        // request went out.
        QCOMPARE(app->backend.backend.hits(QStringLiteral("/v1/auth/passphrase/login")), 0);
        // Shown as typed, the field holds blanks alone: "required" under it
        // is what it says, where three dots would read as three letters.
        QVERIFY(press(QStringLiteral("pli-passphrase-toggle")));
        QVERIFY(AppFixture::waitUntil([&] {
            // 0 is TextInput.Normal, the echo mode that shows the characters as typed.
            return app->find(QStringLiteral("pli-passphrase-input"))->property("echoMode").toInt() == 0;
        }));
        photograph(*app, QStringLiteral("passphrase-required"));
        QVERIFY(press(QStringLiteral("pli-appbar-back")));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("passphraseLoginScreen")); }));
    }

    // The sign-in form's labels "Email", "Password" and "QR" and its field
    // errors "invalid" and "required" read the same in Persian as in English.
    void signInFormKeepsItsFixedTexts()
    {
        QVERIFY(waitSettled(*app, QStringLiteral("login-submit")));
        // Submitted while empty. The two fields answer differently: a missing address counts as
        // "invalid", a missing password as "required".
        QVERIFY(press(QStringLiteral("login-submit")));
        // Asks the outer field item, which carries errorText, and not the "-input" item inside it.
        // A field that is not found gives an empty text, so the wait below goes on instead of
        // crashing.
        const auto errorOf = [&](const char* name) {
            QQuickItem* field = app->find(QString::fromLatin1(name));
            return field ? field->property("errorText").toString() : QString();
        };
        QVERIFY(AppFixture::waitUntil([&] { return errorOf("login-email") == QStringLiteral("invalid"); }));
        QCOMPARE(errorOf("login-password"), QStringLiteral("required"));
        // The form is not submitted again, so the errors already on it must survive the change of
        // language.
        setLanguage("fa");
        QCOMPARE(errorOf("login-email"), QStringLiteral("invalid"));
        QCOMPARE(errorOf("login-password"), QStringLiteral("required"));
        QCOMPARE(accessibleName(app->find(QStringLiteral("login-email-input"))), QStringLiteral("Email"));
        QCOMPARE(accessibleName(app->find(QStringLiteral("login-password-input"))), QStringLiteral("Password"));
        QStringList labels;
        for (QQuickItem* item : app->shownItems()) {
            // Matched by class name because QQuickText has no public header; inherits() also
            // accepts types derived from it.
            if (item->inherits("QQuickText"))
                labels << item->property("text").toString();
        }
        // contains() on a string list compares whole entries, so "Email" has to be a label of its
        // own and not part of a longer text. The label doubles as the failure message.
        for (const char* fixed : {"Email", "Password", "QR"})
            QVERIFY2(labels.contains(QString::fromLatin1(fixed)), fixed);
        photograph(*app, QStringLiteral("signin-field-errors-fa"));
        setLanguage("en");
        photograph(*app, QStringLiteral("signin-field-errors"));
    }
};

QTEST_MAIN(SignInWaysTest)
#include "SignInWaysTest.moc"
