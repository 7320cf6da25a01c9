// The app lock in the real window: the PIN lock covers everything (pages,
// screens over them, open dialogs) and hands the window back as the user
// left it; the keypad; the forgotten-PIN road; the security settings with
// the PIN set-up and the policy sheet; the re-authentication gate before an
// approval. Every screen and dialog is walked as a screen reader meets it.

#include "e2e/AccessibilityWalk.h"
#include "e2e/ScreenSteps.h"
#include "fakes/TaskRunner.h"

#include "account/AccountProvider.h"
#include "appearance/LocaleProvider.h"
#include "appearance/ThemeProvider.h"
#include "lock/LockProvider.h"
#include "platform/SecretStore.h"
#include "tunnel/TunnelProvider.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/lock/LocalAuthGate.h"

#include <QCoroTask>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives the real window through the app lock and checks what a user could see, press and read at
// each step. Each test gets a fresh, signed-in fixture from init() and acts through item names or
// window key events, then checks both the items on screen and the providers behind them. Actions
// that go through the event loop are followed by a wait, since their outcome does not show at
// once. GuardedApproval stands in for a screen that must pass the gate before it sends something,
// and its members tell a test how far it came.
Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

namespace {

// A screen's sensitive action behind the gate, as the QR approval runs it.
struct GuardedApproval {
    // Handed to the gate with the question, as a screen would hand over itself.
    QObject caller;
    // Three states: empty while the gate's question is open, then true or false with the answer.
    // Tests wait on has_value() to know that the user has decided at all.
    std::optional<bool> approved;
    // Turns true only when the account call itself gives true. A refusal at the gate or an
    // exception leaves it false.
    bool sent = false;

    // A QCoro task starts running when it is called and goes on after its Task is dropped, so the
    // tests call this without awaiting it and then watch approved and sent while they work the
    // dialog.
    QCoro::Task<void> run(AccountProvider* account, QString nonce)
    {
        // The coroutine rests here until the dialog is answered. Nothing has been sent up to this
        // point.
        approved = co_await LocalAuthGate::instance()->authenticate(QStringLiteral("Approve sign-in?"), &caller);
        if (!*approved)
            co_return;
        try {
            // Reached only after a yes, so a request for this nonce shows that the gate let it
            // through.
            sent = co_await account->approveQrLogin(QStringLiteral("Windows (via QR)"), nonce);
        } catch (...) {
            // Nobody awaits this task, so an exception could reach no test. It is turned into a
            // plain "not sent".
            sent = false;
        }
    }
};

// True for the lock's layer itself and for whatever has it as a visual parent at some height. It
// follows parentItem(), not the QObject parent, because what matters is where an item is drawn.
bool insideLayer(const QQuickItem* item)
{
    for (const QQuickItem* i = item; i; i = i->parentItem()) {
        if (i->objectName() == QLatin1String("pinLockLayer"))
            return true;
    }
    return false;
}

} // namespace

// The slots are independent: init() builds the app anew before each one, so a PIN, a policy or an
// open dialog does not carry over to the next.
class LockTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    LockProvider* lock() const { return app->root->lock(); }
    QQuickItem* item(const QString& name) const { return app->find(name); }
    // Goes by whether find() gives an item, so the negative checks below rely on find() passing
    // over what the lock has covered.
    bool shown(const QString& name) const { return item(name) != nullptr; }
    bool waitGone(const QString& name)
    {
        return AppFixture::waitUntil([&] { return !shown(name); });
    }
    bool press(const QString& name) { return pressOn(*app, name); }
    bool toggle(const QString& name) { return actOn(*app, name, QAccessibleActionInterface::toggleAction()); }
    // A missing item gives a marker and not an empty string. Otherwise a check that an error text
    // is empty would also pass when the label is not there.
    QString text(const QString& name) const
    {
        QQuickItem* i = item(name);
        return i ? i->property("text").toString() : QStringLiteral("<not shown>");
    }

    // Goes straight through the navigator, so the tests of this screen do not depend on the road a
    // user takes to it.
    bool openSecurity()
    {
        app->root->navigator()->open(Navigator::SecuritySettings);
        return waitSettled(*app, QStringLiteral("securitySettingsScreen"));
    }
    // Shown controls that a user could reach outside the lock.
    QStringList reachableBeneath() const
    {
        QStringList out;
        for (QQuickItem* i : app->shownItems()) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(i);
            // Both conditions count: the lock's own keys are interactive too, and only those
            // outside its layer are a leak. Each is listed with its path, so a failure names the
            // control.
            if (isInteractive(i, iface) && !insideLayer(i))
                out << pathOf(i) + QLatin1Char(' ') + typeName(i);
        }
        return out;
    }
    // Sends the keys to the window, not to an item, so they land wherever the focus is. The tests
    // use this to prove who holds the focus. Only Latin-1 characters survive the conversion.
    void typeKeys(const QString& keys)
    {
        for (QChar c : keys)
            QTest::keyClick(app->window(), c.toLatin1());
    }
    // The language stays set afterwards. Callers take "fa" first and "en" last, because the texts
    // compared later are English. The picture is named by both parts: "lock-forgot" in "fa" gives
    // "lock-forgot-fa".
    void inLanguage(const QString& code, const QString& shot)
    {
        SingletonSlot<LocaleProvider>::get()->setLocaleCode(code);
        app->screenshot(shot + QLatin1Char('-') + code);
    }

private Q_SLOTS:
    void init()
    {
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
        QVERIFY(signInAsDemo(*app));
    }
    void cleanup()
    {
        // A connection still being set up gets up to five seconds to come to an end before the app
        // is torn down around it. The result is not checked, so a stuck one delays the teardown
        // but does not prevent it.
        if (app)
            AppFixture::waitUntil([&] { return app->root->tunnel()->state() != TunnelState::Connecting; }, 5000);
        app.reset();
    }

    void lockCoversAnOpenDialogAndGivesItBack()
    {
        // The user is on the routes tab with the gate's PIN dialog open and half typed.
        QVERIFY(press(QStringLiteral("navRail-1")));
        QVERIFY(AppFixture::waitUntil([&] { return item(QStringLiteral("mainScreen"))->property("currentTab") == 1; }));
        // Set before the gate is asked: with a PIN the gate shows its PIN field, without one it
        // shows only a warning to confirm. Setting the PIN does not lock the window by itself. A
        // run that gives no value counts as a failure.
        QVERIFY(test::run(lock()->setPin(QStringLiteral("1234"))).value.value_or(false));
        GuardedApproval approval;
        // The nonce matches no sign-in, which does not matter here: this test looks at the gate's
        // answer and never at sent.
        approval.run(app->root->account(), QStringLiteral("no-such-nonce"));
        QVERIFY(waitSettled(*app, QStringLiteral("localAuth-pinInput")));
        verifyNamed("gate's PIN dialog");
        // The pointer is kept because the field cannot be looked up by name once the lock covers
        // it, while its text must still be read then.
        QQuickItem* field = item(QStringLiteral("localAuth-pinInput"));
        app->type(field, QStringLiteral("12"));
        QCOMPARE(field->property("text").toString(), QStringLiteral("12"));
        // Taken while the dialog is on screen, so that the later click aims at the very spot where
        // the field lies under the lock.
        const QPointF fieldCentre = field->mapToScene(QPointF(field->width() / 2, field->height() / 2));

        lock()->lockNow();
        QVERIFY(waitSettled(*app, QStringLiteral("pinLockScreen")));
        // The list has to be empty: one button or field still exposed outside the lock's layer is
        // enough to fail, and it is printed.
        QVERIFY2(reachableBeneath().isEmpty(), qPrintable(reachableBeneath().join(QLatin1Char('\n'))));
        QVERIFY(!shown(QStringLiteral("localAuth-pinInput")));
        QVERIFY(!shown(QStringLiteral("mainScreen")));
        verifyNamed("PIN lock screen");
        app->screenshot(QStringLiteral("lock-over-dialog"));

        // Keys reach the lock, not the field; a click where the field is does nothing to it.
        typeKeys(QStringLiteral("9"));
        // The dots count the digits entered so far, so one dot proves that the key went to the
        // lock.
        QCOMPARE(item(QStringLiteral("pinLock-dots"))->property("count").toInt(), 1);
        QTest::keyClick(app->window(), Qt::Key_Backspace);
        QCOMPARE(item(QStringLiteral("pinLock-dots"))->property("count").toInt(), 0);
        QTest::mouseClick(app->window(), Qt::LeftButton, Qt::NoModifier, fieldCentre.toPoint());
        // Escape closes a dialog elsewhere. Here it must neither lift the lock nor close the
        // dialog under it, which the checks after the Tab loop confirm.
        QTest::keyClick(app->window(), Qt::Key_Escape);
        // The click may have met a key of the lock's own pad.
        for (int i = 0; i < 6; ++i)
            QTest::keyClick(app->window(), Qt::Key_Backspace);
        // Back at zero dots, so the PIN typed later starts from an empty entry. Six Backspaces are
        // enough even for a full entry, as a PIN has at most six digits.
        QCOMPARE(item(QStringLiteral("pinLock-dots"))->property("count").toInt(), 0);
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(app->window(), Qt::Key_Tab);
            QQuickItem* focus = app->window()->activeFocusItem();
            // Tab has to go round inside the lock. Losing the focus altogether also fails, since
            // keys would then reach nothing.
            QVERIFY2(focus && insideLayer(focus), qPrintable(focus ? pathOf(focus) : QStringLiteral("no focus")));
        }
        QCOMPARE(field->property("text").toString(), QStringLiteral("12"));
        QVERIFY(lock()->locked());
        // Tests the optional for being empty, not for holding false: a dialog that had closed with
        // a refusal would fail here as well.
        QVERIFY2(!approval.approved, "the dialog beneath must stay open");

        // No Return is needed: the fourth digit completes this PIN and opens the lock.
        typeKeys(QStringLiteral("1234"));
        QVERIFY(waitGone(QStringLiteral("pinLockScreen")));
        QVERIFY(!lock()->locked());
        // As the user left it: the tab, the dialog, the text typed, the focus.
        QCOMPARE(item(QStringLiteral("mainScreen"))->property("currentTab").toInt(), 1);
        QVERIFY(waitSettled(*app, QStringLiteral("localAuth-pinInput")));
        QCOMPARE(field->property("text").toString(), QStringLiteral("12"));
        // The focus has to be back in the field without a click, or the next keys would miss it.
        QVERIFY(field->hasActiveFocus());
        // Added to the "12" typed before the lock, this makes "1234", so the gate accepts it only
        // if the first half was kept.
        typeKeys(QStringLiteral("34"));
        QTest::keyClick(app->window(), Qt::Key_Return);
        QVERIFY(AppFixture::waitUntil([&] { return approval.approved.has_value(); }));
        QVERIFY(*approval.approved);
        QVERIFY(waitGone(QStringLiteral("localAuth-pinInput")));
    }

    void keypad()
    {
        // Six digits, the longest PIN allowed, so that the steps below can tell five digits from a
        // complete entry.
        QVERIFY(test::run(lock()->setPin(QStringLiteral("123456"))).value.value_or(false));
        lock()->lockNow();
        QVERIFY(waitSettled(*app, QStringLiteral("pinLockScreen")));
        // No biometric unlock: its slot stays empty.
        QVERIFY(!shown(QStringLiteral("pinKey-biometric")));
        for (const char* key : {"pinKey-9", "pinKey-9", "pinKey-9", "pinKey-9", "pinKey-9", "pinKey-9"})
            QVERIFY(press(QString::fromLatin1(key)));
        // Six nines fill the entry, which is then judged and emptied without a submit key.
        QCOMPARE(text(QStringLiteral("pinLock-error")), QStringLiteral("Wrong PIN"));
        QCOMPARE(item(QStringLiteral("pinLock-dots"))->property("count").toInt(), 0);
        app->screenshot(QStringLiteral("lock-wrong-pin"));
        for (const char* key : {"pinKey-1", "pinKey-2", "pinKey-3", "pinKey-4", "pinKey-5"})
            QVERIFY(press(QString::fromLatin1(key)));
        // Five digits of the right PIN are not enough, and they are not judged as a wrong one
        // either.
        QVERIFY(lock()->locked());
        // A new entry takes away the message of the failed one.
        QCOMPARE(text(QStringLiteral("pinLock-error")), QString());
        QVERIFY(press(QStringLiteral("pinKey-6")));
        QVERIFY(waitGone(QStringLiteral("pinLockScreen")));
        QVERIFY(shown(QStringLiteral("connect-power")));
    }

    // Five wrong PINs: the lock screen counts the wait down and its keypad
    // takes nothing, while "Forgot PIN?" stays.
    void wrongPinsWait()
    {
        QVERIFY(test::run(lock()->setPin(QStringLiteral("1234"))).value.value_or(false));
        lock()->lockNow();
        QVERIFY(waitSettled(*app, QStringLiteral("pinLockScreen")));
        // Each attempt is followed by four Backspaces, so that no digit left on the pad runs into
        // the next one and all five count as separate four-digit entries.
        for (const char* wrong : {"9999", "8888", "7777", "6666", "5555"}) {
            typeKeys(QString::fromLatin1(wrong));
            for (int i = 0; i < 4; ++i)
                QTest::keyClick(app->window(), Qt::Key_Backspace);
        }
        QVERIFY(lock()->pinWaiting());
        // Only the beginning is compared, since the seconds run on while the test does. The "0:"
        // still pins the wait to less than a minute.
        QVERIFY2(text(QStringLiteral("pinLock-error")).startsWith(QStringLiteral("Too many wrong PINs. Try again in 0:")),
                 qPrintable(text(QStringLiteral("pinLock-error"))));
        // This is the right PIN. During the wait it must not even fill a dot, let alone open the
        // lock.
        typeKeys(QStringLiteral("1234"));
        QCOMPARE(item(QStringLiteral("pinLock-dots"))->property("count").toInt(), 0);
        QVERIFY(lock()->locked());
        QVERIFY(item(QStringLiteral("pinLock-forgot"))->isEnabled());
        // A screen reader reads the wait in its words.
        QAccessibleInterface* wait = QAccessible::queryAccessibleInterface(item(QStringLiteral("pinLock-error")));
        QVERIFY(wait);
        QVERIFY(!wait->state().invisible);
        // Both sides are read in one go with no turn of the event loop between them, so the
        // countdown cannot step from one to the other.
        QCOMPARE(wait->text(QAccessible::Name), text(QStringLiteral("pinLock-error")));
        verifyNamed("PIN lock screen, waiting");
        photograph(*app, QStringLiteral("lock-wait"));
    }

    void forgottenPinEndsOnTheSignInScreen()
    {
        QVERIFY(test::run(lock()->setPin(QStringLiteral("2468"))).value.value_or(false));
        QVERIFY(press(QStringLiteral("connect-power")));
        // The tunnel has to be up first, so that the reset below really has an engine to stop.
        QVERIFY(AppFixture::waitUntil([&] { return app->root->tunnel()->state() == TunnelState::Connected; }));
        lock()->lockNow();
        QVERIFY(waitSettled(*app, QStringLiteral("pinLock-forgot")));

        // Dismissed: nothing changes.
        QVERIFY(press(QStringLiteral("pinLock-forgot")));
        QVERIFY(waitSettled(*app, QStringLiteral("pinLock-forgot-confirm")));
        // Gives true at once when the dialog is still open, and only otherwise presses the link
        // again. The check calls it after changing the window's size, which the dialog may not
        // survive.
        const auto reopenForgot = [&] {
            return shown(QStringLiteral("pinLock-forgot-confirm"))
                || (press(QStringLiteral("pinLock-forgot")) && waitSettled(*app, QStringLiteral("pinLock-forgot-confirm")));
        };
        TARVEX_VERIFY_ALL_NAMED_BOTH_SIZES(*app, "forgotten-PIN dialog", reopenForgot);
        inLanguage(QStringLiteral("fa"), QStringLiteral("lock-forgot"));
        inLanguage(QStringLiteral("en"), QStringLiteral("lock-forgot"));
        QTest::keyClick(app->window(), Qt::Key_Escape);
        QVERIFY(waitGone(QStringLiteral("pinLock-forgot-confirm")));
        // Asking for the reset and then backing out leaves the lock as it was.
        QVERIFY(lock()->locked());

        // The reset shows while the engine's stop is held, and takes no second press.
        EngineStandin::script("TarvexStopTunnel", {{"hang", true}});
        QVERIFY(press(QStringLiteral("pinLock-forgot")));
        QVERIFY(waitSettled(*app, QStringLiteral("pinLock-forgot-confirm")));
        QVERIFY(press(QStringLiteral("pinLock-forgot-confirm")));
        // The stop is being held, so the reset cannot finish and its busy sign stays long enough
        // to be seen.
        QVERIFY(AppFixture::waitUntil([&] {
            QQuickItem* busy = item(QStringLiteral("pinLock-resetting"));
            return busy && busy->isVisible();
        }));
        QVERIFY(!item(QStringLiteral("pinLock-forgot"))->isEnabled());
        app->screenshot(QStringLiteral("lock-resetting"));
        // Comes after the checks of the busy state. Released earlier, the reset could be over
        // before they ran; never released, the sign-in screen would not come.
        EngineStandin::release("TarvexStopTunnel");
        QVERIFY(waitSettled(*app, QStringLiteral("login-email-input")));
        // Waited for on its own, as the sign-in field showing does not by itself prove that the
        // PIN is gone.
        QVERIFY(AppFixture::waitUntil([&] { return !lock()->hasPin(); }));
        QCOMPARE(app->page(), AuthGate::Page::Login);
        QVERIFY(!shown(QStringLiteral("pinLockScreen")));
        // The provider's word is not enough: the stored hash must be gone too, or the PIN could be
        // back at the next start.
        QVERIFY(!app->root->secrets().read(QString::fromLatin1(LockProvider::kPinHashKey)));
        QCOMPARE(app->root->tunnel()->state(), TunnelState::Disconnected);
        // The reset ends the whole session, so the configurations go along with the connection.
        QVERIFY(app->root->tunnel()->configs().empty());
    }

    void securitySettingsAndPinSetup()
    {
        QVERIFY(openSecurity());
        // No usable biometrics on this build: both switches off and disabled once asked.
        QVERIFY(AppFixture::waitUntil([&] {
            return item(QStringLiteral("security-connectBiometric"))->property("subtitle").toString()
                == QStringLiteral("Not available on this device");
        }));
        QVERIFY(!item(QStringLiteral("security-connectBiometric-switch"))->isEnabled());
        // The row for changing a PIN exists only while there is one. Its coming and going is used
        // below to tell that the screen has followed the lock.
        QVERIFY(!shown(QStringLiteral("security-changePin")));
        verifyNamed("security settings without a PIN");
        app->screenshot(QStringLiteral("security-no-pin"));

        // The switch asks for a PIN and shows the lock's state meanwhile.
        QVERIFY(toggle(QStringLiteral("security-appLock-switch")));
        QVERIFY(waitSettled(*app, QStringLiteral("pinSetup-first")));
        verifyNamed("PIN set-up");
        app->type(item(QStringLiteral("pinSetup-first")), QStringLiteral("123"));
        QVERIFY(press(QStringLiteral("pinSetup-submit")));
        // Three digits are refused, and the set-up stays on its first step.
        QCOMPARE(text(QStringLiteral("pinSetup-error")), QStringLiteral("PIN must be 4–6 digits."));
        // Completes the "123" still in the field to "1234", which works only if the refusal kept
        // both the text and the focus. Return then submits as the button does.
        typeKeys(QStringLiteral("4"));
        QTest::keyClick(app->window(), Qt::Key_Return);
        QVERIFY(waitSettled(*app, QStringLiteral("pinSetup-confirm")));
        QCOMPARE(text(QStringLiteral("pinSetup-title")), QStringLiteral("Confirm PIN"));
        app->type(item(QStringLiteral("pinSetup-confirm")), QStringLiteral("1235"));
        QVERIFY(press(QStringLiteral("pinSetup-submit")));
        // "1235" against "1234": the set-up stays on the second step and empties only that field,
        // so the first PIN need not be typed again.
        QCOMPARE(text(QStringLiteral("pinSetup-error")), QStringLiteral("PINs don't match. Try again."));
        QCOMPARE(text(QStringLiteral("pinSetup-confirm")), QString());
        // The field's underline says what the red text under it says.
        QCOMPARE(item(QStringLiteral("pinSetup-confirm"))->property("background").value<QQuickItem*>()->property("color"),
                 item(QStringLiteral("pinSetup-error"))->property("color"));
        app->screenshot(QStringLiteral("pin-setup-mismatch"));
        // Nothing is stored before both entries agree.
        QVERIFY(!lock()->hasPin());
        app->type(item(QStringLiteral("pinSetup-confirm")), QStringLiteral("1234"));
        QVERIFY(press(QStringLiteral("pinSetup-submit")));

        QVERIFY(waitGone(QStringLiteral("pinSetupScreen")));
        QVERIFY(lock()->hasPin());
        // Asks the lock directly, to prove that the PIN stored is the one typed and not just that
        // some PIN exists.
        QVERIFY(lock()->tryUnlockWithPin(QStringLiteral("1234")));
        QVERIFY(AppFixture::waitUntil([&] { return text(QStringLiteral("noticeText")) == QStringLiteral("App lock enabled"); }));
        QVERIFY(item(QStringLiteral("security-appLock-switch"))->property("checked").toBool());
        QVERIFY(waitSettled(*app, QStringLiteral("security-changePin")));
        QVERIFY(shown(QStringLiteral("security-noRecovery")));
        verifyNamed("security settings with a PIN");
        inLanguage(QStringLiteral("fa"), QStringLiteral("security-pin"));
        SingletonSlot<ThemeProvider>::get()->setMode(ThemeProvider::Mode::Dark);
        inLanguage(QStringLiteral("en"), QStringLiteral("security-pin-dark"));
        // Puts the light theme back, so that the pictures after this one are not dark.
        SingletonSlot<ThemeProvider>::get()->setMode(ThemeProvider::Mode::Light);

        // The policy sheet: the current line selected; a choice closes it.
        QVERIFY(press(QStringLiteral("security-policy")));
        QVERIFY(waitSettled(*app, QStringLiteral("security-policy-2")));
        QVERIFY(item(QStringLiteral("security-policy-0"))->property("checked").toBool());
        verifyNamed("lock policy sheet");
        app->screenshot(QStringLiteral("security-policy-sheet"));
        // The wide window: the sheet keeps its own width, its scrim dims the
        // whole window, not only the strip above the sheet.
        {
            const QSizeF window = app->window()->contentItem()->size();
            QQuickItem* scrim = item(QStringLiteral("security-policySheet-scrim"));
            QQuickItem* sheet = item(QStringLiteral("security-policySheet-scroll"));
            QVERIFY(scrim && sheet);
            // The margin of 100 makes sure the sheet is clearly narrower than the window, not just
            // short of it by a border.
            QVERIFY(sheet->width() < window.width() - 100);
            QCOMPARE(scrim->mapRectToScene(QRectF(0, 0, scrim->width(), scrim->height())), QRectF(QPointF(0, 0), window));
        }
        QVERIFY(press(QStringLiteral("security-policy-2")));
        QVERIFY(waitGone(QStringLiteral("security-policy-2")));
        // The choice is checked in the provider and then in the row's text, since either could
        // change without the other.
        QCOMPARE(lock()->policy(), LockPolicy::After5m);
        QCOMPARE(item(QStringLiteral("security-policy"))->property("value").toString(),
                 QStringLiteral("After 5 minutes"));

        // Turning the lock off asks first; Cancel keeps it.
        QVERIFY(toggle(QStringLiteral("security-appLock-switch")));
        QVERIFY(waitSettled(*app, QStringLiteral("security-disable-confirm")));
        // The switch goes on showing the real state while the question is open. It follows the
        // PIN, not the press.
        QVERIFY(item(QStringLiteral("security-appLock-switch"))->property("checked").toBool());
        verifyNamed("disable dialog");
        photograph(*app, QStringLiteral("security-disable"));
        QVERIFY(press(QStringLiteral("security-disable-cancel")));
        QVERIFY(waitGone(QStringLiteral("security-disable-confirm")));
        QVERIFY(lock()->hasPin());
        // The same road again, this time confirmed, which also shows that Cancel left the switch
        // usable.
        QVERIFY(toggle(QStringLiteral("security-appLock-switch")));
        QVERIFY(waitSettled(*app, QStringLiteral("security-disable-confirm")));
        QVERIFY(press(QStringLiteral("security-disable-confirm")));
        QVERIFY(AppFixture::waitUntil([&] { return !lock()->hasPin(); }));
        QVERIFY(waitGone(QStringLiteral("security-changePin")));
        QVERIFY(!item(QStringLiteral("security-appLock-switch"))->property("checked").toBool());

        // Leaving the set-up by its back button keeps the old state.
        QVERIFY(toggle(QStringLiteral("security-appLock-switch")));
        QVERIFY(waitSettled(*app, QStringLiteral("pinSetup-first")));
        app->type(item(QStringLiteral("pinSetup-first")), QStringLiteral("5555"));
        QVERIFY(press(QStringLiteral("pinSetup-submit")));
        QVERIFY(waitSettled(*app, QStringLiteral("pinSetup-confirm")));
        // Pressed on the second step, back leaves the set-up as a whole and does not return to the
        // first entry. The "5555" typed there is dropped.
        QVERIFY(press(QStringLiteral("pinSetup-back")));
        QVERIFY(waitGone(QStringLiteral("pinSetupScreen")));
        QVERIFY(!lock()->hasPin());
        QVERIFY(press(QStringLiteral("security-back")));
        QVERIFY(waitGone(QStringLiteral("securitySettingsScreen")));
    }

    void gateWithoutPinSendsTheApprovalAfterContinue()
    {
        // A sign-in that the fake backend really has pending, so that the approval can succeed and
        // set sent.
        const QString nonce = app->backend.backend.state().startQr(QStringLiteral("Other")).nonce;
        {
            GuardedApproval cancelled;
            cancelled.run(app->root->account(), nonce);
            QVERIFY(waitSettled(*app, QStringLiteral("localAuth-confirm")));
            QVERIFY(press(QStringLiteral("localAuth-cancel")));
            QVERIFY(AppFixture::waitUntil([&] { return cancelled.approved.has_value(); }));
            // A refusal is an answer too: approved holds false and is no longer empty.
            QVERIFY(!*cancelled.approved);
        }
        // Forgets the requests made so far, so that the count below covers the second attempt
        // alone.
        app->backend.backend.clearRequests();
        GuardedApproval approval;
        // The same nonce again: cancelling at the gate has not used it up.
        approval.run(app->root->account(), nonce);
        QVERIFY(waitSettled(*app, QStringLiteral("localAuth-confirm")));
        verifyNamed("gate's warning without a PIN");
        photograph(*app, QStringLiteral("gate-no-pin"));
        QVERIFY(press(QStringLiteral("localAuth-confirm")));
        // Waits for sent and not for approved, because the request goes out only after the gate
        // has answered.
        QVERIFY(AppFixture::waitUntil([&] { return approval.sent; }));
        int approvals = 0;
        for (const auto& r : app->backend.backend.requests())
            approvals += r.route == QStringLiteral("/v1/auth/qr/approve") ? 1 : 0;
        // Exactly one: none would mean the approval never left, two that a single Continue sent it
        // twice.
        QCOMPARE(approvals, 1);
        QVERIFY(waitGone(QStringLiteral("localAuth-confirm")));
    }

private:
    void verifyNamed(const char* where) { TARVEX_VERIFY_ALL_NAMED(*app, where); }
};

// The test class is declared in this source file, so the code moc writes for its Q_OBJECT is
// included below, where the class is already known.
QTEST_MAIN(LockTest)
#include "LockTest.moc"
