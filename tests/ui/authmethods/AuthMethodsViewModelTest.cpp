// The login-methods screen's rules and view-model, against the stand-in
// backend with an anonymous (passphrase-only) account.

#include "fixtures/SignInFixture.h"
#include "backend/HttpTypes.h"
#include "l10n/Bidi.h"
#include "l10n/L10n.h"
#include "platform/Clipboard.h"
#include "ui/NewCredentials.h"
#include "ui/Notices.h"
#include "ui/screens/authmethods/AuthMethodsRules.h"
#include "ui/screens/authmethods/AuthMethodsViewModel.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include "ui/SecretMarks.h"

using namespace tarvex;
using namespace tarvex::test;

// Drives the login-methods view model through linking and removing methods, and checks what the
// user is told and what the backend has stored. An action returns false when it is refused on the
// spot; otherwise it runs on, emits actionFinished and reports through the shared Notices
// instance, a sequence that noticeOf() wraps. A newly linked passphrase takes another path: it
// goes to NewCredentials, which outlives the view model and holds the buttons until the passphrase
// is closed. The rules for rows, error texts and input checks are free functions and are tested
// without a view model.
class AuthMethodsViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;
    // Owns the account that the view models and credentials point to, so it has to outlive both.
    std::unique_ptr<SignInFixture> fx;
    std::unique_ptr<Clipboard> clipboard;
    // What outlives the screen, as the root holds it.
    std::unique_ptr<NewCredentials> credentials;

    // Each call gives a new screen over the same account and credentials. Tests use this to leave
    // the screen and open it again while a request is still running.
    std::unique_ptr<AuthMethodsViewModel> model()
    {
        return std::make_unique<AuthMethodsViewModel>(fx->account.get(), credentials.get());
    }
    // Runs an action and returns the notice it ended with.
    QString noticeOf(AuthMethodsViewModel& vm, const std::function<bool()>& action)
    {
        // Both spies are attached before the action starts, so that one which ends within the call
        // is recorded too.
        QSignalSpy finished(&vm, &AuthMethodsViewModel::actionFinished);
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        // The two placeholder texts match no real notice, so a comparison in the caller fails and
        // shows which stage was not reached.
        if (!action())
            return QStringLiteral("<not started>");
        // wait() counts only signals that come after it is called. Without the isEmpty() check, an
        // action already finished would cost the full ten seconds and be reported as unfinished.
        if (finished.isEmpty() && !finished.wait(10000))
            return QStringLiteral("<did not finish>");
        fx->settle();
        return notices.isEmpty() ? QString() : notices.last()[0].toString();
    }

private Q_SLOTS:
    void initTestCase()
    {
        l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        L10n::setInstance(l10n.get());
    }
    void init()
    {
        // A secret stays on the clipboard for 60 ms here, short enough for a test to wait until it
        // is cleared.
        clipboard = std::make_unique<Clipboard>(std::chrono::milliseconds(60));
        fx = std::make_unique<SignInFixture>();
        QVERIFY(fx->server.ready());
        fx->start();
        credentials = std::make_unique<NewCredentials>(fx->account.get(), clipboard.get());
    }
    void cleanup()
    {
        // Credentials go first, as they were given raw pointers to the account and the clipboard.
        credentials.reset();
        fx.reset();
        clipboard.reset();
    }

    void rows_data()
    {
        QTest::addColumn<bool>("passphrase");
        QTest::addColumn<bool>("password");
        QTest::addColumn<QString>("email");
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QString>("subtitle");
        QTest::newRow("passphrase only") << true << false << "" << "" << "";
        QTest::newRow("e-mail with password") << false << true << "a@b.c" << "" << "a@b.c";
        // The password alone decides whether e-mail counts as linked; an empty address only leaves
        // the subtitle empty.
        QTest::newRow("password, empty address") << false << true << "" << "" << "";
        // The reverse case: an address that came without a password is not a login method, and so
        // it is not shown as a subtitle either.
        QTest::newRow("address without password") << false << false << "a@b.c" << "google" << "";
    }
    void rows()
    {
        QFETCH(bool, passphrase);
        QFETCH(bool, password);
        QFETCH(QString, email);
        QFETCH(QString, provider);
        QFETCH(QString, subtitle);
        MeResponse me;
        me.hasPassphrase = passphrase;
        me.hasPassword = password;
        me.email = email;
        me.oauthProvider = provider;
        const auto r = authmethods::rowsOf(me);
        QCOMPARE(r.passphraseLinked, passphrase);
        QCOMPARE(r.emailLinked, password);
        QCOMPARE(r.emailSubtitle, subtitle);
        QCOMPARE(r.googleLinked, provider == QLatin1String("google"));
        // Without a profile no row is linked.
        const auto none = authmethods::rowsOf(std::nullopt);
        QVERIFY(!none.passphraseLinked && !none.emailLinked && !none.googleLinked);
    }

    void failureTexts()
    {
        const AppLocalizations& m = l10n->messages();
        // The generic parameter keeps the concrete exception type inside the exception_ptr. The
        // function under test has to tell these types apart, so a common base type here would
        // spoil the check.
        auto text = [&](auto e) { return authmethods::actionErrorText(std::make_exception_ptr(e), m); };
        // This case and the next share status 409 and still get different texts: the error code
        // decides, not the status.
        QCOMPARE(text(ApiException(QStringLiteral("last_auth_method"), 409)),
                 QStringLiteral("This is your only login method — link another one first"));
        QCOMPARE(text(ApiException(QStringLiteral("email_taken"), 409)),
                 QStringLiteral("This email is already linked to another account"));
        QCOMPARE(text(AuthException(QStringLiteral("refresh_rejected"), 401)),
                 QStringLiteral("Authorization error: refresh_rejected"));
        // A state failure is shown as its bare code, the same text withoutAServer() expects from a
        // whole action.
        QCOMPARE(text(AccountStateFailure(QStringLiteral("server_url_missing"))), QStringLiteral("server_url_missing"));
        // A code without a text of its own falls back to the general message, with the exception's
        // description in brackets.
        QCOMPARE(text(ApiException(QStringLiteral("HTTP 500: oops"), 500)),
                 QStringLiteral("Action failed (ApiException(500): HTTP 500: oops)"));
    }

    void emailDialogValidation()
    {
        // The checks return message keys, not translated text, and an empty string means that the
        // input is accepted.
        QCOMPARE(authmethods::emailErrorMessage(QString()), QStringLiteral("amInvalidEmail"));
        QCOMPARE(authmethods::emailErrorMessage(QStringLiteral("no-at")), QStringLiteral("amInvalidEmail"));
        // The check is lenient: a domain without a dot passes.
        QCOMPARE(authmethods::emailErrorMessage(QStringLiteral("a@b")), QString());
        // Seven and eight characters, the two sides of the minimum length.
        QCOMPARE(authmethods::passwordErrorMessage(QStringLiteral("1234567")), QStringLiteral("amPasswordTooShort"));
        QCOMPARE(authmethods::passwordErrorMessage(QStringLiteral("12345678")), QString());
    }

    // A passphrase-only account: its one method cannot go; an e-mail is
    // linked (a seven-character password refused first); then the
    // passphrase can go, and a new one is disclosed once.
    void anonymousAccountMethods()
    {
        const auto created = run(fx->account->passphraseSignup(QStringLiteral("en")));
        // Two layers are checked: that the call ended without an exception, and that it brought a
        // value.
        QVERIFY(created.ok() && created.value->has_value());
        fx->settle();
        auto vm = model();
        QVERIFY(vm->passphraseLinked());
        QVERIFY(!vm->emailLinked());

        // The action does start, and the refusal comes back as a notice; afterwards the row is
        // still linked and the buttons are free.
        QCOMPARE(noticeOf(*vm, [&] { return vm->detachPassphrase(); }),
                 QStringLiteral("This is your only login method — link another one first"));
        QVERIFY(!vm->busy());
        QVERIFY(vm->passphraseLinked());

        // Refused by the input check, so linkEmail() returns false and the error appears at the
        // field instead of in a notice.
        QVERIFY(!vm->linkEmail(QStringLiteral("new@tarvex.test"), QStringLiteral("seven77")));
        QCOMPARE(vm->passwordError(), QStringLiteral("At least 8 characters"));
        {
            // The shown error follows a language change.
            QSignalSpy changed(vm.get(), &AuthMethodsViewModel::changed);
            // A failing check returns from the test at once. The guard still restores English, on
            // which the later tests rely because they share one L10n object.
            const auto english = qScopeGuard([&] { l10n->setChosenLanguage(QStringLiteral("en")); });
            l10n->setChosenLanguage(QStringLiteral("fa"));
            QVERIFY(!changed.isEmpty());
            // Direction marks are stripped before the comparison; the zero-width non-joiner is
            // part of the Persian spelling and stays in the expected text.
            QCOMPARE(bidi::withoutMarks(vm->passwordError()), QString::fromUtf8("دست\u200cکم ۸ نویسه"));
        }
        QVERIFY(!vm->linkEmail(QStringLiteral("nope"), QStringLiteral("long enough")));
        QCOMPARE(vm->emailError(), QStringLiteral("Enter a valid email"));
        // Address and password both pass the local checks, so this refusal comes from the backend,
        // where the demo account already has the address.
        QCOMPARE(noticeOf(*vm, [&] { return vm->linkEmail(QString::fromLatin1(BackendFixture::kDemoEmail), QStringLiteral("long enough")); }),
                 QStringLiteral("This email is already linked to another account"));
        // The password is nine characters with its leading space. Trimming it would store a
        // password other than the one typed, which the comparison with the backend's copy below
        // would reveal.
        QCOMPARE(noticeOf(*vm, [&] { return vm->linkEmail(QStringLiteral("  new@tarvex.test "), QStringLiteral(" eight888")); }),
                 QStringLiteral("Email linked. Check your inbox to confirm."));
        QTRY_VERIFY(vm->emailLinked());
        // The address went trimmed, the password as typed.
        QCOMPARE(vm->emailSubtitle(), QStringLiteral("new@tarvex.test"));
        QVERIFY(fx->backend().state().accountByEmail(QStringLiteral("new@tarvex.test")));
        QCOMPARE(fx->backend().state().accountByEmail(QStringLiteral("new@tarvex.test"))->password, QStringLiteral(" eight888"));

        // The same call that was refused above now succeeds, since the e-mail is a second method.
        QCOMPARE(noticeOf(*vm, [&] { return vm->detachPassphrase(); }), QStringLiteral("Passphrase deleted"));
        QTRY_VERIFY(!vm->passphraseLinked());

        // A new passphrase: disclosed, the buttons held until "I've saved it".
        QSignalSpy finished(vm.get(), &AuthMethodsViewModel::actionFinished);
        // Called directly and not through noticeOf(), because the state while the request runs has
        // to be checked as well.
        QVERIFY(vm->linkPassphrase());
        QVERIFY(vm->busy());
        // A second request during the first is refused, so one disclosure cannot be overtaken by
        // another.
        QVERIFY(!vm->linkPassphrase());
        QVERIFY(finished.wait(10000));
        QVERIFY(credentials->passphraseShown());
        const QString linked = credentials->linkedPassphrase();
        QVERIFY(!linked.isEmpty());
        // The request is over, yet the view model stays busy: the passphrase on display now holds
        // it, and removing the e-mail is refused for the same reason.
        QVERIFY(vm->busy());
        QVERIFY(!vm->detachEmail());
        // Copied as a secret, and off the clipboard after its time.
        credentials->copyLinkedPassphrase();
        QCOMPARE(QGuiApplication::clipboard()->text(), linked);
        QVERIFY(test::clipboardMarkedSecret());
        // The 60 ms given to the clipboard in init() run out here, and the text must be gone as
        // well as the pending flag.
        QTRY_VERIFY(!clipboard->secretPending());
        QCOMPARE(QGuiApplication::clipboard()->text(), QString());
        // Closing does two things: it frees the buttons and drops the passphrase from memory held
        // for display.
        credentials->closePassphrase();
        QVERIFY(!vm->busy());
        QVERIFY(credentials->linkedPassphrase().isEmpty());
        QTRY_VERIFY(vm->passphraseLinked());
    }

    // The notice comes also when the screen has gone meanwhile.
    void noticeAfterLeaving()
    {
        QVERIFY(fx->login());
        auto vm = model();
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        // The delay of 200 ms keeps the request running while the view model is destroyed two
        // lines below.
        fx->backend().setFault(QStringLiteral("/v1/me/auth/email"), standin::Fault::delay(200));
        QVERIFY(vm->detachEmail());
        vm.reset();
        QVERIFY(notices.wait(10000));
        QCOMPARE(notices.last()[0].toString(), QStringLiteral("Email deleted"));
    }

    // The screen left while the passphrase is linked: the passphrase still
    // comes with its disclosure, and a screen opened meanwhile waits for it.
    void linkLeftWhileRunningIsStillDisclosed()
    {
        QVERIFY(fx->login());
        // The demo account's passphrase is removed first, so that there is one to link.
        run(fx->account->detachPassphrase());
        fx->settle();
        auto vm = model();
        QTRY_VERIFY(!vm->passphraseLinked());
        // Limited to one request, so only the link itself is slowed down.
        fx->backend().setFault(QStringLiteral("/v1/me/auth/passphrase"), standin::Fault::delay(200).once());
        QVERIFY(vm->linkPassphrase());
        vm.reset();

        auto reopened = model();
        // Busy from the start although this view model began nothing: the running link is known to
        // the shared credentials, not only to the screen that started it.
        QVERIFY(reopened->busy());
        QTRY_VERIFY_WITH_TIMEOUT(credentials->passphraseShown(), 10000);
        QVERIFY(!credentials->linkedPassphrase().isEmpty());
        // Compared with the backend's own copy, so what is disclosed is the passphrase that really
        // opens the account.
        QCOMPARE(credentials->linkedPassphrase(), fx->backendAccount(BackendFixture::kDemoEmail).passphrase);
        QVERIFY(reopened->busy());
        credentials->closePassphrase();
        QVERIFY(!reopened->busy());
        QTRY_VERIFY(reopened->passphraseLinked());
    }

    // A refused link ends in its notice, and the buttons come back.
    void refusedLinkSaysWhy()
    {
        QVERIFY(fx->login());
        auto vm = model();
        fx->backend().setFault(QStringLiteral("/v1/me/auth/passphrase"),
                               standin::Fault::reply(500, R"({"error":"boom"})").once());
        // Only the first 15 characters are compared, up to and including the bracket; what follows
        // is the exception's description.
        QCOMPARE(noticeOf(*vm, [&] { return vm->linkPassphrase(); }).left(15), QStringLiteral("Action failed ("));
        // A failed link must leave no disclosure open, as that would keep the buttons held.
        QVERIFY(!credentials->passphraseShown());
        QVERIFY(!vm->busy());
    }

    void withoutAServer()
    {
        fx = std::make_unique<SignInFixture>();
        // Cleared before start(), so the account comes up with no server address at all.
        fx->options.builtInBaseUrl.clear();
        fx->start();
        auto vm = model();
        // The action is still accepted and fails while running. Had it been refused at once,
        // noticeOf() would return "<not started>".
        QCOMPARE(noticeOf(*vm, [&] { return vm->detachEmail(); }), QStringLiteral("server_url_missing"));
    }
};

QTEST_MAIN(AuthMethodsViewModelTest)
#include "AuthMethodsViewModelTest.moc"
