// The fields of a password or a passphrase, with the real window: Ctrl+C and
// Ctrl+X of a shown secret put it on the clipboard marked as a secret, and
// it leaves the clipboard at its time; a hidden one copies nothing.

#include "e2e/ScreenSteps.h"

#include "account/AccountProvider.h"
#include "fakes/TaskRunner.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Each table row opens a fresh window, walks to one secret field with reach(), types a known text
// and tries copy and cut twice: first while the field hides its text, then after its toggle shows
// it. The system clipboard is the shared state between the steps, so every step leaves a known
// content there before the next one looks. A second test runs the copy on the e-mail field as a
// contrast.
Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;
using namespace std::chrono_literals;

namespace {

// Where the field is.
enum class Road { SignIn, SignUp, PassphraseSignIn, LinkEmail };

QString clipboardText() { return QGuiApplication::clipboard()->text(); }
bool markedSecret()
{
    // mimeData() may be null, and a missing format reads as empty bytes, so both count as
    // unmarked. The format is the one KDE's clipboard history looks at to leave passwords out.
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    return data && data->data(QStringLiteral("x-kde-passwordManagerHint")) == "secret";
}

} // namespace

// Gives Qt's meta-type system the enum that the table's typed column carries; the macro has to
// stand outside any namespace.
Q_DECLARE_METATYPE(Road)

class SecretFieldCopyTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    bool press(const QString& name) { return pressWhenShown(*app, name); }

    // Returns false at the first step that fails, so the caller's QVERIFY stops there; true means
    // that the field itself has settled. Sign-in needs no step.
    bool reach(Road road, const QString& field)
    {
        switch (road) {
        case Road::SignIn:
            break;
        case Road::SignUp:
            if (!waitSettled(*app, QStringLiteral("login-tabs-1")) || !press(QStringLiteral("login-tabs-1")))
                return false;
            break;
        case Road::PassphraseSignIn:
            if (!waitSettled(*app, QStringLiteral("login-method-passphrase"))
                || !press(QStringLiteral("login-method-passphrase")))
                return false;
            break;
        case Road::LinkEmail:
            // Takes the e-mail off the account first, so that the methods screen opened next
            // offers to link one.
            if (!signInAsDemo(*app) || !run(app->root->account()->detachEmail()).ok())
                return false;
            app->root->navigator()->open(Navigator::AuthMethods);
            // A settled button is not enough: its label has to read "Link" before the press, or
            // the press could meet the action for an e-mail still attached.
            if (!waitSettled(*app, QStringLiteral("am-email-action"))
                || !AppFixture::waitUntil([&] { return textOf(*app, QStringLiteral("am-email-action")) == "Link"; })
                || !press(QStringLiteral("am-email-action")))
                return false;
            break;
        }
        return waitSettled(*app, field);
    }
    // Selects the whole field and presses `key` with Ctrl in it.
    void pressInField(QQuickItem* field, Qt::Key key)
    {
        // Without a selection Ctrl+C would copy nothing even from a shown field, and the hidden
        // case would prove nothing.
        QVERIFY(QMetaObject::invokeMethod(field, "selectAll"));
        field->forceActiveFocus();
        // The key is sent to the window, which hands it to the item with focus.
        QVERIFY(field->hasActiveFocus());
        QTest::keyClick(app->window(), key, Qt::ControlModifier);
    }

private Q_SLOTS:
    void init()
    {
        // A secret stays on the clipboard for only 300 ms here. That keeps the waits short, but
        // the checks right after a copy or cut have to run within that time.
        app = std::make_unique<AppFixture>(std::function<void(BackendFixture&)>{},
                                           [](Root::Options& o) { o.clipboardSecretLifetime = 300ms; });
        QVERIFY(app->ready());
        QVERIFY(app->resize(QSize(480, 800)));
    }
    void cleanup() { app.reset(); }

    void shownSecretsAreCopiedAsSecrets_data()
    {
        QTest::addColumn<Road>("road");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("toggle");
        // The values follow the order of the columns: road, field, toggle.
        QTest::newRow("e-mail sign-in") << Road::SignIn << "login-password-input" << "login-password-toggle";
        QTest::newRow("e-mail sign-up") << Road::SignUp << "signup-password-input" << "signup-password-toggle";
        QTest::newRow("passphrase sign-in") << Road::PassphraseSignIn << "pli-passphrase-input"
                                            << "pli-passphrase-toggle";
        QTest::newRow("link e-mail") << Road::LinkEmail << "am-password-input" << "am-password-toggle";
    }
    void shownSecretsAreCopiedAsSecrets()
    {
        QFETCH(Road, road);
        QFETCH(QString, field);
        QFETCH(QString, toggle);
        QVERIFY(reach(road, field));
        QQuickItem* input = app->find(field);
        QVERIFY(input);
        const QString secret = QStringLiteral("amber-birch-cedar");
        app->type(input, secret);
        QCOMPARE(input->property("text").toString(), secret);

        // Hidden: neither copy nor cut takes anything.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        pressInField(input, Qt::Key_C);
        pressInField(input, Qt::Key_X);
        // The text set beforehand would be replaced by the secret as well as by its masking dots,
        // so either leak shows.
        QCOMPARE(clipboardText(), QStringLiteral("before"));
        QCOMPARE(input->property("text").toString(), secret);

        // Shown: a copy goes on as a secret and leaves at its time.
        QVERIFY(press(toggle));
        // 0 is TextInput.Normal, the mode that shows the text as typed.
        QCOMPARE(input->property("echoMode").toInt(), 0);
        pressInField(input, Qt::Key_C);
        QCOMPARE(clipboardText(), secret);
        QVERIFY(markedSecret());
        QVERIFY(app->root->clipboard()->secretPending());
        // The cut below relies on this wait: with the clipboard empty again, the secret found
        // there next can only come from the cut.
        QVERIFY(AppFixture::waitUntil([] { return clipboardText().isEmpty(); }));
        QVERIFY(!app->root->clipboard()->secretPending());

        // So does a cut, which takes the text out of the field.
        pressInField(input, Qt::Key_X);
        QCOMPARE(clipboardText(), secret);
        QVERIFY(markedSecret());
        QCOMPARE(input->property("text").toString(), QString());
        QVERIFY(AppFixture::waitUntil([] { return clipboardText().isEmpty(); }));
    }

    // A field that holds no secret copies as it always has.
    void plainFieldsCopyPlainly()
    {
        QVERIFY(waitSettled(*app, QStringLiteral("login-email-input")));
        QQuickItem* input = app->find(QStringLiteral("login-email-input"));
        QVERIFY(input);
        app->type(input, QStringLiteral("demo@tarvex.test"));
        pressInField(input, Qt::Key_C);
        QCOMPARE(clipboardText(), QStringLiteral("demo@tarvex.test"));
        QVERIFY(!markedSecret());
        QVERIFY(!app->root->clipboard()->secretPending());
    }
};

QTEST_MAIN(SecretFieldCopyTest)
#include "SecretFieldCopyTest.moc"
