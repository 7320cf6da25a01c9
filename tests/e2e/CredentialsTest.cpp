// Credentials the user must see, with the real window: a new anonymous
// account and a newly linked passphrase are disclosed also when the user
// left their screen while the backend made them; and the secrets copied
// from those disclosures are marked for the clipboard's history and leave
// it at the sign-out, while a plain copy stays; so do those copied from the
// shown text with the keyboard.

#include "e2e/ScreenSteps.h"

#include "account/AccountProvider.h"
#include "fakes/TaskRunner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Where new credentials come from; for the clipboard, also what is copied.
enum class Source { SignUpPassphrase, SignUpBoth, LinkedPassphrase, AccountNumber };

QString clipboardText() { return QGuiApplication::clipboard()->text(); }
bool markedSecret()
{
    return QGuiApplication::clipboard()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")) == "secret";
}

} // namespace

Q_DECLARE_METATYPE(Source)

class CredentialsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    bool shown(const QString& name) const { return app->find(name) != nullptr; }
    bool press(const QString& name) { return pressWhenShown(*app, name); }
    standin::StandinBackend& backend() { return app->backend.backend; }

    // From the sign-in screen: the sign-up tab, the anonymous way, Generate.
    bool startSignUp()
    {
        return waitSettled(*app, QStringLiteral("login-tabs-1")) && press(QStringLiteral("login-tabs-1"))
            && waitSettled(*app, QStringLiteral("signup-method-passphrase"))
            && press(QStringLiteral("signup-method-passphrase")) && waitSettled(*app, QStringLiteral("psu-generate"))
            && press(QStringLiteral("psu-generate"));
    }
    // Signed in as the demo account without a passphrase, on the login
    // methods: Link.
    bool startLink()
    {
        if (!signInAsDemo(*app) || !run(app->root->account()->detachPassphrase()).ok())
            return false;
        app->root->navigator()->open(Navigator::AuthMethods);
        return waitSettled(*app, QStringLiteral("am-passphrase-action"))
            && AppFixture::waitUntil([&] { return textOf(*app, QStringLiteral("am-passphrase-action")) == "Link"; })
            && press(QStringLiteral("am-passphrase-action"));
    }
    // The signed-in account's passphrase, as the backend has it.
    QString backendPassphrase()
    {
        const auto& me = app->root->account()->me();
        const standin::Account* a = me ? backend().state().accountByNumber(me->accountNumber) : nullptr;
        return a ? a->passphrase : QString();
    }

private Q_SLOTS:
    void init()
    {
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
        QVERIFY(app->resize(QSize(480, 800)));
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    }
    void cleanup() { app.reset(); }

    // The user leaves the screen by its back button while the backend makes
    // the credentials: the disclosure comes all the same, over the main
    // window, with what the backend made, and goes when the user leaves it.
    void leftWhileMadeStillShown_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<QString>("endpoint");
        QTest::addColumn<QString>("back");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("leave");
        QTest::newRow("anonymous sign-up") << Source::SignUpPassphrase << "/v1/auth/passphrase/signup"
                                           << "psu-appbar-back" << "psu-passphrase-value" << "psu-appbar-back";
        QTest::newRow("linked passphrase") << Source::LinkedPassphrase << "/v1/me/auth/passphrase"
                                           << "am-appbar-back" << "am-disclosure-value" << "am-disclosure-saved";
    }
    void leftWhileMadeStillShown()
    {
        QFETCH(Source, source);
        QFETCH(QString, endpoint);
        QFETCH(QString, back);
        QFETCH(QString, value);
        QFETCH(QString, leave);
        if (source == Source::LinkedPassphrase)
            QVERIFY(signInAsDemo(*app) && run(app->root->account()->detachPassphrase()).ok());
        backend().setFault(endpoint, standin::Fault::delay(800).onMethod("POST").once());
        if (source == Source::LinkedPassphrase) {
            app->root->navigator()->open(Navigator::AuthMethods);
            QVERIFY(waitSettled(*app, QStringLiteral("am-passphrase-action")));
            QVERIFY(AppFixture::waitUntil([&] { return textOf(*app, QStringLiteral("am-passphrase-action")) == "Link"; }));
            QVERIFY(press(QStringLiteral("am-passphrase-action")));
        } else {
            QVERIFY(startSignUp());
        }
        const QString screen = source == Source::LinkedPassphrase ? QStringLiteral("loginMethodsScreen")
                                                                   : QStringLiteral("passphraseSignupScreen");
        QVERIFY(press(back));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(screen); }));
        QVERIFY(!shown(value));

        QVERIFY(AppFixture::waitUntil([&] { return !textOf(*app, value).isEmpty(); }));
        QVERIFY(AppFixture::waitUntil([&] { return app->page() == AuthGate::Page::Main; }));
        QCOMPARE(textOf(*app, value), backendPassphrase());
        if (source == Source::SignUpPassphrase)
            QCOMPARE(textOf(*app, QStringLiteral("psu-number-value")), app->root->account()->me()->accountNumber);
        QTest::qWait(200);
        QVERIFY(shown(value));  // it stays until the user leaves it
        TARVEX_VERIFY_ALL_NAMED(*app, "disclosure after leaving");
        photograph(*app, source == Source::LinkedPassphrase ? QStringLiteral("linked-passphrase-after-back")
                                                            : QStringLiteral("new-account-after-back"));

        QVERIFY(press(leave));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(value); }));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("screenStack")); }));
    }

    // Each copy of a disclosure is a secret: marked, and gone from the
    // clipboard once the account signs out through the account tab. The
    // account number is no secret and stays.
    void copiedSecretsGoAtSignOut_data()
    {
        QTest::addColumn<Source>("source");
        QTest::addColumn<QString>("copy");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("leave");
        QTest::addColumn<bool>("secret");
        QTest::newRow("sign-up passphrase") << Source::SignUpPassphrase << "psu-passphrase-copy"
                                            << "psu-passphrase-value" << "psu-appbar-back" << true;
        QTest::newRow("sign-up, copy both") << Source::SignUpBoth << "psu-copy-both" << "psu-passphrase-value"
                                            << "psu-appbar-back" << true;
        QTest::newRow("linked passphrase") << Source::LinkedPassphrase << "am-disclosure-copy" << "am-disclosure-value"
                                           << "am-disclosure-saved" << true;
        // Ctrl+C on the selected text of a shown passphrase.
        QTest::newRow("sign-up passphrase, keyboard") << Source::SignUpPassphrase << "" << "psu-passphrase-value"
                                                      << "psu-appbar-back" << true;
        QTest::newRow("linked passphrase, keyboard") << Source::LinkedPassphrase << "" << "am-disclosure-value"
                                                     << "am-disclosure-saved" << true;
        QTest::newRow("account number") << Source::AccountNumber << "account-id-copy" << "account-id" << "" << false;
    }
    void copiedSecretsGoAtSignOut()
    {
        QFETCH(Source, source);
        QFETCH(QString, copy);
        QFETCH(QString, value);
        QFETCH(QString, leave);
        QFETCH(bool, secret);
        switch (source) {
        case Source::SignUpPassphrase:
        case Source::SignUpBoth:
            QVERIFY(startSignUp());
            break;
        case Source::LinkedPassphrase:
            QVERIFY(startLink());
            break;
        case Source::AccountNumber:
            QVERIFY(signInAsDemo(*app));
            QVERIFY(press(QStringLiteral("navBar-2")));
            break;
        }
        QVERIFY(AppFixture::waitUntil([&] { return !textOf(*app, value).isEmpty(); }));
        if (copy.isEmpty()) {
            QQuickItem* text = app->find(value);
            QVERIFY(text);
            QVERIFY(QMetaObject::invokeMethod(text, "selectAll"));
            text->forceActiveFocus();
            QVERIFY(text->hasActiveFocus());
            QTest::keyClick(app->window(), Qt::Key_C, Qt::ControlModifier);
        } else {
            QVERIFY(press(copy));
        }
        const QString shownValue = textOf(*app, value);
        if (source == Source::SignUpBoth)
            QVERIFY(clipboardText().contains(QStringLiteral("Passphrase: ") + shownValue));
        else
            QCOMPARE(clipboardText(), shownValue);
        QCOMPARE(markedSecret(), secret);
        // A secret's time on the clipboard runs.
        QCOMPARE(app->root->clipboard()->secretPending(), secret);
        const QString copied = clipboardText();

        if (!leave.isEmpty()) {
            QVERIFY(press(leave));
            QVERIFY(AppFixture::waitUntil([&] { return !shown(value); }));
            if (source == Source::LinkedPassphrase)
                QVERIFY(press(QStringLiteral("am-appbar-back")));
            QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("screenStack")); }));
            QVERIFY(press(QStringLiteral("navBar-2")));
        }
        QVERIFY(press(QStringLiteral("account-sign-out")));
        QVERIFY(press(QStringLiteral("account-signOut-confirm")));
        QVERIFY(AppFixture::waitUntil([&] { return shown(QStringLiteral("loginScreen")); }));
        QCOMPARE(clipboardText(), secret ? QString() : copied);
    }
};

QTEST_MAIN(CredentialsTest)
#include "CredentialsTest.moc"
