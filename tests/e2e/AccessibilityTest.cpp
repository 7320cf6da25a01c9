// The screens of the main road as a screen reader meets them: every control a
// user can operate has an accessible name, and the accessibility actions
// (Press, Toggle) do what a click does.

#include "e2e/AccessibilityWalk.h"
#include "e2e/ScreenSteps.h"

#include "l10n/L10n.h"
#include "lock/LockProvider.h"
#include "tunnel/TunnelProvider.h"
#include "ui/widgets/TextFieldAccessible.h"

#include <QAccessible>
#include <QQmlComponent>
#include <QQmlContext>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>

// Registers the statically linked QML module; without it the engine could not resolve "import
// Tarvex", which the busy-page row below also uses. The macro has to stand outside the namespaces.
Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Where a case starts; each is reached the way a user gets there.
enum class Stage {
    SignIn,               // the sign-in tab
    SignUp,               // the sign-up tab
    PlaceholderOverLogin, // the QR method's screen (QR sign-in) opened over the sign-in screen
    MainNarrow,           // the main window with the bottom bar, on the connect screen
    MainWide,             // the main window with the rail, on the connect screen
    Connected,            // narrow, the tunnel up
    KillSwitchBanner,     // narrow, kill switch on and no tunnel
    Connecting,           // narrow, on the routes tab while a connect hangs
    Failed,               // narrow, on the routes tab after a failed connect
    PlaceholderOverMain,  // the QR scanner opened over the main window
    RulesUnread,          // wide, the policies after the account's rules failed to load (then reachable again)
    ListFailed,           // narrow, the usage screen's shared failure view (then reachable again)
    LockWaiting,          // narrow, the PIN lock counting down after five wrong PINs
};

} // namespace

// Declared ahead because Check and Reach take the test by reference; a reference in a function
// signature does not need the full class.
class AccessibilityTest;
// Whether a case's action has had its effect.
using Check = std::function<bool(AccessibilityTest&)>;
// Controls by objectName and the role each must announce.
using Roles = QList<std::pair<QString, QAccessible::Role>>;
// Opens a screen and gives the item a case reads, or null.
using Reach = std::function<QQuickItem*(AccessibilityTest&)>;
// The text a case expects, from the catalogue of the language in use.
using Expected = std::function<QString(const AppLocalizations&)>;

// Makes the column types known to Qt's meta-type system, through which addColumn and QFETCH store
// a cell and hand it back. The aliases also keep the comma inside Roles out of the macro's
// argument.
Q_DECLARE_METATYPE(Stage)
Q_DECLARE_METATYPE(Check)
Q_DECLARE_METATYPE(Roles)
Q_DECLARE_METATYPE(Reach)
Q_DECLARE_METATYPE(Expected)

namespace {

// The texts of the accessibility events that reach the platform's bridge.
QStringList& bridgeTexts()
{
    // The update handler is a plain function pointer and cannot carry state, so the record lives
    // in a function-local static. It outlasts the single tests, and a test that counts entries has
    // to clear it first.
    static QStringList texts;
    return texts;
}
// The event's type decides which subclass the pointer really is, so each cast is valid only under
// its own case label. Events of other types leave no entry.
void recordForBridge(QAccessibleEvent* event)
{
    switch (event->type()) {
    case QAccessible::TextInserted:
        bridgeTexts() << static_cast<QAccessibleTextInsertEvent*>(event)->textInserted();
        break;
    case QAccessible::TextRemoved:
        bridgeTexts() << static_cast<QAccessibleTextRemoveEvent*>(event)->textRemoved();
        break;
    case QAccessible::TextUpdated:
        // A replacement carries two texts and so adds two entries, the old text before the new
        // one; both could give a password away.
        bridgeTexts() << static_cast<QAccessibleTextUpdateEvent*>(event)->textRemoved()
                      << static_cast<QAccessibleTextUpdateEvent*>(event)->textInserted();
        break;
    case QAccessible::ValueChanged:
        bridgeTexts() << static_cast<QAccessibleValueChangeEvent*>(event)->value().toString();
        break;
    default:
        break;
    }
}

} // namespace

// Each test, and each row of a table, gets an application of its own: init() builds it, reach()
// walks it to the starting stage, and cleanup() takes it down. The _data slots run before init(),
// when there is no application yet, so their rows hold functions that receive the test object
// later instead of items or texts. Controls are found by objectName and operated through their
// accessibility actions.
class AccessibilityTest : public QObject {
    Q_OBJECT

public:
    // Set between init() and cleanup() and null outside them; the helpers below use it unchecked,
    // so they may be called only from a running test.
    std::unique_ptr<AppFixture> app;

    // Null when nothing is found. shown() is built on this, so an item that find() does not return
    // counts as not shown.
    QQuickItem* item(const QString& name) const { return app->find(name); }
    bool shown(const QString& name) const { return item(name) != nullptr; }
    bool waitShown(const QString& name) { return app->waitForItem(name); }

    TunnelProvider* tunnel() const { return app->root->tunnel(); }
    // Without a main screen the answer is -1, which equals no tab index, so a check for a tab
    // fails instead of reading a null item.
    int currentTab() const
    {
        QQuickItem* main = item(QStringLiteral("mainScreen"));
        return main ? main->property("currentTab").toInt() : -1;
    }

    bool act(const QString& name, const QString& action) { return actOn(*app, name, action); }
    bool press(const QString& name) { return act(name, QAccessibleActionInterface::pressAction()); }

    bool signIn() { return signInAsDemo(*app); }

    // Call it after the sign-in: it waits for the bottom bar and the power button, which belong to
    // the main window. Waiting for both makes sure that the new layout is there before a case
    // presses something in it.
    bool narrow()
    {
        return app->resize(QSize(480, 800)) && waitShown(QStringLiteral("bottomNavBar")) && waitShown(QStringLiteral("connect-power"));
    }

    // Leaves the connect screen for tab 1 and waits for the status strip there. Expects the narrow
    // layout, since it presses a button of the bottom bar.
    bool onRoutesWithStrip()
    {
        return press(QStringLiteral("navBar-1")) && waitShown(QStringLiteral("routesScreen"))
            && waitShown(QStringLiteral("connectionStatusBar"));
    }

    // Walks from a fresh application to the stage, and must be called at most once per test
    // because it starts with the sign-in screen. The steps are joined with && or early returns:
    // the first one that fails ends the walk with false, which the caller has to verify. Engine
    // scripts and server faults are set before the step that is to run into them.
    bool reach(Stage stage)
    {
        switch (stage) {
        case Stage::SignIn:
            return waitShown(QStringLiteral("login-email-input"));
        case Stage::SignUp:
            return waitShown(QStringLiteral("login-tabs-1")) && press(QStringLiteral("login-tabs-1"))
                && waitShown(QStringLiteral("signup-email-input"));
        case Stage::PlaceholderOverLogin:
            return waitShown(QStringLiteral("login-method-qr")) && press(QStringLiteral("login-method-qr"))
                && waitShown(QStringLiteral("qrLogin-appbar-back"));
        case Stage::MainNarrow:
            return signIn() && narrow();
        case Stage::MainWide:
            // The window is widened before the sign-in, so the main window opens straight into the
            // layout with the rail.
            return app->resize(QSize(1024, 720)) && signIn() && waitShown(QStringLiteral("navRail"));
        case Stage::Connected:
            // The press returns before the tunnel is up, so the stage counts as reached only when
            // the provider reports Connected.
            return signIn() && narrow() && press(QStringLiteral("connect-power"))
                && AppFixture::waitUntil([&] { return tunnel()->state() == TunnelState::Connected; });
        case Stage::KillSwitchBanner:
            if (!signIn() || !narrow())
                return false;
            // Not connected: stored at once, no engine to ask.
            QCoro::waitFor(tunnel()->setKillSwitch(true));
            return waitShown(QStringLiteral("killSwitchBanner"));
        case Stage::Connecting:
            if (!signIn() || !narrow())
                return false;
            // Both engine start calls are scripted, so the connect hangs whichever of them it
            // makes. The scripts must be in place before the press; cleanup() releases the held
            // call.
            EngineStandin::script("TarvexStartTunnel", {{"hang", true}});
            EngineStandin::script("TarvexStartDesktopVPN", {{"hang", true}});
            return press(QStringLiteral("connect-power"))
                && AppFixture::waitUntil([&] { return tunnel()->state() == TunnelState::Connecting; })
                && onRoutesWithStrip();
        case Stage::Failed:
            if (!signIn() || !narrow())
                return false;
            EngineStandin::script("TarvexStartTunnel", {{"reply", "dial failed"}});
            EngineStandin::script("TarvexStartDesktopVPN", {{"reply", "dial failed"}});
            if (!press(QStringLiteral("connect-power"))
                || !AppFixture::waitUntil([&] { return tunnel()->state() == TunnelState::Error; }))
                return false;
            // The failure has served its purpose once the state is Error. With the scripts gone a
            // retry can succeed, which the "status strip retry" row relies on.
            EngineStandin::unscript();
            return onRoutesWithStrip();
        case Stage::PlaceholderOverMain:
            return signIn() && narrow() && press(QStringLiteral("connect-scan-qr"))
                && waitShown(QStringLiteral("qrScanner-appbar-back"));
        case Stage::RulesUnread:
            // Set before the sign-in, so a load of the rules that starts with the main window
            // fails as well. The fault names GET, so it is aimed at reading the policy.
            app->backend.backend.setFault(QStringLiteral("/v1/me/policy"),
                                          standin::Fault{.method = "GET", .status = 503, .body = "{}"});
            if (!app->resize(QSize(1024, 720)) || !signIn() || !press(QStringLiteral("navRail-1"))
                || !waitShown(QStringLiteral("routes-segments-1")) || !press(QStringLiteral("routes-segments-1"))
                || !waitShown(QStringLiteral("policies-rules-retry")))
                return false;
            // Cleared as soon as the retry button shows: the screen keeps its failure, while the
            // next request gets a real answer. The "rules retry" row presses the button and
            // expects the rules to appear.
            app->backend.backend.clearFaults();
            return true;
        case Stage::ListFailed:
            if (!signIn() || !narrow())
                return false;
            // Has to come before the screen opens, because it is the load on opening that must
            // fail; it is cleared below in the same way, so that a retry works.
            app->backend.backend.setFault(QStringLiteral("/v1/me/usage"), standin::Fault::reply(500, R"({"error":"boom"})"));
            if (!openScreen(*app, Navigator::UsageStats, QStringLiteral("statsScreen"))
                || !waitShown(QStringLiteral("stats-state-retry")))
                return false;
            app->backend.backend.clearFaults();
            return true;
        // Sets 1234 as the PIN, locks, and then tries five other PINs directly on the provider.
        // The stage is reached when the provider reports the wait and the lock screen shows a text
        // for it, so a walk meets the countdown and not a blank lock.
        case Stage::LockWaiting: {
            if (!signIn() || !narrow() || !test::run(app->root->lock()->setPin(QStringLiteral("1234"))).value.value_or(false))
                return false;
            app->root->lock()->lockNow();
            for (const char* wrong : {"9999", "8888", "7777", "6666", "5555"})
                app->root->lock()->tryUnlockWithPin(QString::fromLatin1(wrong));
            return app->root->lock()->pinWaiting() && waitShown(QStringLiteral("pinLock-error"))
                && !textOf(*app, QStringLiteral("pinLock-error")).isEmpty();
        }
        }
        // The cases above all return by themselves; this answers for a value outside the
        // enumeration.
        return false;
    }

    void verifyAllNamed(const char* where) { TARVEX_VERIFY_ALL_NAMED(*app, where); }

    // Setting the code and having the new texts are two steps, so this waits until the catalogue
    // reports the language. A comparison made before that could still read the old one.
    bool setLanguage(const QString& code)
    {
        SingletonSlot<LocaleProvider>::get()->setLocaleCode(code);
        return AppFixture::waitUntil([&] { return app->root->l10n()->language() == code; });
    }
    // Ask again after a change of language instead of keeping the reference: the catalogue in use
    // may then be another one.
    const AppLocalizations& messages() const { return app->root->l10n()->messages(); }

private Q_SLOTS:
    // Stands where the platform's bridge takes the events: the window's
    // filter, installed after it, hands its events on to it.
    void initTestCase() { QAccessible::installUpdateHandler(&recordForBridge); }

    // Qt Test calls this before each test function and each table row. When the check fails, the
    // test function is not run, so the tests may take a ready application for granted.
    void init()
    {
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
    }
    void cleanup()
    {
        // A connect held by a hanging engine call ends before the client goes.
        EngineStandin::release();
        // tunnel() goes through app, which is null if init() did not get that far. The result of
        // the wait is ignored on purpose: after at most five seconds the application is taken down
        // anyway.
        if (app)
            AppFixture::waitUntil([&] { return tunnel()->state() != TunnelState::Connecting; }, 5000);
        app.reset();
    }

    // One row per stage. Add a row here together with a new Stage, and list controls that tell the
    // screen apart from its neighbours.
    void everyControlHasAName_data()
    {
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<Roles>("expected");
        // A few controls each screen must show, with the role they announce,
        // so that a walk of an empty or wrong screen cannot pass.
        constexpr QAccessible::Role button = QAccessible::Button;
        constexpr QAccessible::Role tab = QAccessible::PageTab;
        constexpr QAccessible::Role field = QAccessible::EditableText;
        QTest::newRow("sign-in tab") << Stage::SignIn
                                     << Roles{{"login-tabs-0", tab}, {"login-tabs-1", tab},
                                              {"login-email-input", field}, {"login-password-input", field},
                                              {"login-password-toggle", button}, {"login-submit", button},
                                              {"login-method-qr", button}, {"login-method-passphrase", button}};
        QTest::newRow("sign-up tab") << Stage::SignUp
                                     << Roles{{"signup-email-input", field}, {"signup-password-input", field},
                                              {"signup-password-toggle", button}, {"signup-submit", button},
                                              {"signup-method-passphrase", button}};
        QTest::newRow("screen over the sign-in screen") << Stage::PlaceholderOverLogin
                                                        << Roles{{"qrLogin-appbar-back", button}};
        QTest::newRow("main window, narrow") << Stage::MainNarrow
                                             << Roles{{"navBar-0", tab}, {"navBar-2", tab},
                                                      {"connect-power", button}, {"connect-scan-qr", button},
                                                      {"connect-setup-wizard", button}, {"connect-invite", button},
                                                      {"connect-location", button}};
        QTest::newRow("main window, wide") << Stage::MainWide
                                           << Roles{{"navRail-0", tab}, {"navRail-3", tab},
                                                    {"connect-power", button}, {"connect-location", button}};
        QTest::newRow("connect screen, connected") << Stage::Connected << Roles{{"connect-power", button}};
        QTest::newRow("kill-switch banner") << Stage::KillSwitchBanner
                                            << Roles{{"killSwitch-explain", button}, {"killSwitch-disable", button}};
        QTest::newRow("status strip, connecting") << Stage::Connecting
                                                  << Roles{{"statusBar-tap", button}, {"statusBar-action", button}};
        QTest::newRow("status strip, failed") << Stage::Failed
                                              << Roles{{"statusBar-tap", button}, {"statusBar-action", button}};
        QTest::newRow("screen over the main window") << Stage::PlaceholderOverMain
                                                     << Roles{{"qrScanner-appbar-back", button}};
        QTest::newRow("policies, rules not read") << Stage::RulesUnread << Roles{{"policies-rules-retry", button}};
        QTest::newRow("shared failure view") << Stage::ListFailed << Roles{{"stats-state-retry", button}};
        QTest::newRow("PIN lock, waiting") << Stage::LockWaiting << Roles{{"pinLock-forgot", button}};
    }
    // Works in two passes: the listed controls must exist and announce their role, which proves
    // that the right screen is up, and then the walk looks at the names of the controls on it.
    void everyControlHasAName()
    {
        QFETCH(Stage, stage);
        QFETCH(Roles, expected);
        QVERIFY(reach(stage));
        for (const auto& [name, role] : expected) {
            QQuickItem* control = item(name);
            QVERIFY2(control, qPrintable(name));
            // Qt creates the interface on request and keeps ownership of it, so it is not deleted
            // here. Null means that assistive technology would not see the control.
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(control);
            QVERIFY2(iface, qPrintable(name));
            // The role is printed in hexadecimal, as Qt's header lists the values: a button reads
            // 0x2b, a page tab 0x25.
            QVERIFY2(iface->role() == role, qPrintable(QStringLiteral("%1 announces role 0x%2")
                                                           .arg(name, QString::number(iface->role(), 16))));
        }
        verifyAllNamed(QTest::currentDataTag());
    }

    // Each row names a stage, a control on it, the action to send, and a check that must be false
    // before the action and become true after it.
    void actionsActLikeClicks_data()
    {
        QTest::addColumn<Stage>("stage");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("action");
        QTest::addColumn<Check>("done");
        const QString press = QAccessibleActionInterface::pressAction();

        // Looks for the new form and for the absence of the old one, so showing both at once does
        // not count as switching tabs.
        QTest::newRow("sign-up pill tab") << Stage::SignIn << "login-tabs-1" << press << Check([](AccessibilityTest& t) {
            return t.shown(QStringLiteral("signup-email-input")) && !t.shown(QStringLiteral("login-email-input"));
        });
        QTest::newRow("sign-in pill tab") << Stage::SignUp << "login-tabs-0" << press << Check([](AccessibilityTest& t) {
            return t.shown(QStringLiteral("login-email-input")) && !t.shown(QStringLiteral("signup-email-input"));
        });
        // Two effects are wanted: the field shows its text, and the button's name changes to what
        // the next press would do.
        QTest::newRow("password toggle") << Stage::SignIn << "login-password-toggle" << press
                                         << Check([](AccessibilityTest& t) {
            QQuickItem* input = t.item(QStringLiteral("login-password-input"));
            return input && input->property("echoMode").toInt() == 0 // TextInput.Normal
                && accessibleName(t.item(QStringLiteral("login-password-toggle")))
                == t.app->root->l10n()->messages().hidePassword();
        });
        QTest::newRow("QR method") << Stage::SignIn << "login-method-qr" << press << Check([](AccessibilityTest& t) {
            return t.shown(QStringLiteral("qrLoginScreen"));
        });
        QTest::newRow("bottom-bar tab") << Stage::MainNarrow << "navBar-2" << press << Check([](AccessibilityTest& t) {
            return t.currentTab() == 2 && t.shown(QStringLiteral("accountScreen"));
        });
        QTest::newRow("rail tab") << Stage::MainWide << "navRail-3" << press << Check([](AccessibilityTest& t) {
            return t.currentTab() == 3 && t.shown(QStringLiteral("settingsScreen"));
        });
        QTest::newRow("power button connects") << Stage::MainNarrow << "connect-power" << press
                                               << Check([](AccessibilityTest& t) {
            return t.tunnel()->state() == TunnelState::Connected;
        });
        QTest::newRow("power button disconnects") << Stage::Connected << "connect-power" << press
                                                  << Check([](AccessibilityTest& t) {
            return t.tunnel()->state() == TunnelState::Disconnected;
        });
        QTest::newRow("location chip") << Stage::MainNarrow << "connect-location" << press
                                       << Check([](AccessibilityTest& t) {
            return t.currentTab() == 1 && t.shown(QStringLiteral("routesScreen"));
        });
        // The stage stands on the routes tab, index 1, so arriving at index 0 can only come from
        // the press.
        QTest::newRow("status strip") << Stage::Connecting << "statusBar-tap" << press << Check([](AccessibilityTest& t) {
            return t.currentTab() == 0 && t.shown(QStringLiteral("connect-power"));
        });
        // Passes because the stage took the failing engine scripts away again; this connect meets
        // an engine that answers normally.
        QTest::newRow("status strip retry") << Stage::Failed << "statusBar-action" << press
                                            << Check([](AccessibilityTest& t) {
            return t.tunnel()->state() == TunnelState::Connected;
        });
        QTest::newRow("back over the sign-in screen") << Stage::PlaceholderOverLogin << "qrLogin-appbar-back" << press
                                                      << Check([](AccessibilityTest& t) {
            return !t.shown(QStringLiteral("qrLoginScreen")) && t.shown(QStringLiteral("login-email-input"));
        });
        QTest::newRow("back over the main window") << Stage::PlaceholderOverMain << "qrScanner-appbar-back" << press
                                                   << Check([](AccessibilityTest& t) {
            return !t.shown(QStringLiteral("qrScannerScreen")) && t.shown(QStringLiteral("connect-power"));
        });
        QTest::newRow("rules retry") << Stage::RulesUnread << "policies-rules-retry" << press
                                     << Check([](AccessibilityTest& t) {
            return !t.shown(QStringLiteral("policies-rules-failed")) && t.shown(QStringLiteral("policy-domain-edit-0"));
        });
        QTest::newRow("failure view retry") << Stage::ListFailed << "stats-state-retry" << press
                                            << Check([](AccessibilityTest& t) {
            return !t.shown(QStringLiteral("stats-state-retry")) && t.shown(QStringLiteral("stats-node-0"));
        });
    }
    // The order matters: the check is tried before the action, since an effect that is already
    // there would let a dead control pass. After the action it is polled, because screens and the
    // tunnel change with a delay.
    void actionsActLikeClicks()
    {
        QFETCH(Stage, stage);
        QFETCH(QString, target);
        QFETCH(QString, action);
        QFETCH(Check, done);
        QVERIFY(reach(stage));
        QVERIFY2(!done(*this), "already done before the action");
        QVERIFY(act(target, action));
        QVERIFY(AppFixture::waitUntil([&] { return done(*this); }));
    }

    // A field that shows dots gives assistive technology nothing more: read
    // the way the AT-SPI and UI Automation bridges read it, through its
    // accessible interface, it is a password field and all its text is mask.
    void passwordFieldsGiveOnlyTheirMask_data()
    {
        QTest::addColumn<Reach>("reach");
        QTest::addColumn<QString>("secret");
        QTest::addColumn<QString>("toggle"); // pressed first when given: the text shows, and so may be read
        // Builds the function that opens a stage and then, if given, a further screen, and returns
        // the field. Everything is captured by value, because it runs long after this slot has
        // returned. A missing open step is an empty function, which tests false and is skipped.
        const auto field = [](Stage stage, const char* name, std::function<bool(AccessibilityTest&)> open = {}) {
            return Reach([=](AccessibilityTest& t) -> QQuickItem* {
                if (!t.reach(stage) || (open && !open(t)) || !t.waitShown(QString::fromLatin1(name)))
                    return nullptr;
                return t.item(QString::fromLatin1(name));
            });
        };
        const auto pressing = [](const char* name) {
            return [=](AccessibilityTest& t) { return t.waitShown(QString::fromLatin1(name)) && t.press(QString::fromLatin1(name)); };
        };
        // Switching the app lock on is what leads to the PIN set-up. A switch is worked with the
        // toggle action rather than with press, and both waits ask for a settled item, not just a
        // present one.
        const auto pinSetUp = [](AccessibilityTest& t) {
            t.app->root->navigator()->open(Navigator::SecuritySettings);
            return waitSettled(*t.app, QStringLiteral("security-appLock-switch"))
                && t.act(QStringLiteral("security-appLock-switch"), QAccessibleActionInterface::toggleAction())
                && waitSettled(*t.app, QStringLiteral("pinSetup-first"));
        };
        QTest::newRow("e-mail sign-in password") << field(Stage::SignIn, "login-password-input") << "tarvex-demo-2026" << "";
        // The same field with its toggle pressed is the counterpart of the row above: it proves
        // that the mask comes from the hidden state and that a user who shows the text can also
        // have it read out.
        QTest::newRow("e-mail sign-in password, shown")
            << field(Stage::SignIn, "login-password-input") << "tarvex-demo-2026" << "login-password-toggle";
        QTest::newRow("sign-up password") << field(Stage::SignUp, "signup-password-input") << "long-enough-1" << "";
        QTest::newRow("passphrase")
            << field(Stage::SignIn, "pli-passphrase-input", pressing("login-method-passphrase"))
            << "amber-birch-cedar-delta-ember" << "";
        QTest::newRow("passphrase, shown")
            << field(Stage::SignIn, "pli-passphrase-input", pressing("login-method-passphrase"))
            << "amber-birch-cedar-delta-ember" << "pli-passphrase-toggle";
        QTest::newRow("PIN set-up") << field(Stage::MainNarrow, "pinSetup-first", pinSetUp) << "4826" << "";
    }
    // Types a secret, reads the field in the ways open to a client, then sends the events that
    // typing causes through the window's filter. With the text hidden, reads and events may hold
    // nothing but mask characters; with the text shown, they must give the real text.
    void passwordFieldsGiveOnlyTheirMask()
    {
        QFETCH(Reach, reach);
        QFETCH(QString, secret);
        QFETCH(QString, toggle);
        QQuickItem* field = reach(*this);
        QVERIFY(field);
        app->type(field, secret);
        // Confirms that the whole secret arrived. Otherwise the checks for its absence below would
        // pass on a field that never held it.
        QCOMPARE(field->property("text").toString(), secret);
        const bool shows = !toggle.isEmpty();
        if (shows)
            QVERIFY(press(toggle));

        QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(field);
        QVERIFY(iface);
        QCOMPARE(iface->role(), QAccessible::EditableText);
        QVERIFY(!iface->text(QAccessible::Name).isEmpty());
        // passwordEdit is a one-bit field; the conversion gives QCOMPARE two operands of the same
        // type.
        QCOMPARE(bool(iface->state().passwordEdit), !shows);
        QAccessibleTextInterface* text = iface->textInterface();
        QVERIFY(text);
        int start = 0, end = 0;
        // The same content by five routes: as value, as text with an end of -1 and with the real
        // count, and as the line and the word at an offset. A mask missing on one route would be
        // enough to give the text away. The interface demands start and end, which are not
        // examined.
        const QStringList reads{iface->text(QAccessible::Value), text->text(0, -1),
                                text->text(0, text->characterCount()),
                                text->textAtOffset(0, QAccessible::LineBoundary, &start, &end),
                                text->textAtOffset(1, QAccessible::WordBoundary, &start, &end)};

        // What went to the bridge as the user typed (the events a bridge
        // would send its clients), here told by the window's filter.
        bridgeTexts().clear();
        // The events are built by hand with the real secret inside, so the masking has to happen
        // in the filter between here and recordForBridge.
        QAccessibleTextInsertEvent typed(field, 0, secret);
        forwardAccessibilityUpdate(&typed);
        // The new text is the secret with one more character, as after another key press, so both
        // halves of the event contain the secret.
        QAccessibleTextUpdateEvent replaced(field, 0, secret, secret + QLatin1Char('9'));
        forwardAccessibilityUpdate(&replaced);
        QAccessibleValueChangeEvent value(field, secret);
        forwardAccessibilityUpdate(&value);
        // One text from the insertion, two from the replacement and one from the change of value.
        // The count also shows that the filter passed the events on; an empty record would leave
        // the loop below nothing to check.
        QCOMPARE(bridgeTexts().size(), 4);

        if (shows) {
            QCOMPARE(reads[0], secret);
            QCOMPARE(reads[1], secret);
            QCOMPARE(bridgeTexts().first(), secret);
            return;
        }
        // Taken from the field itself, so the test follows the mask character in use. front()
        // needs a string that is not empty.
        const QChar mask = field->property("passwordCharacter").toString().front();
        for (const QString& read : reads + bridgeTexts()) {
            // Two leading characters are enough to fail: for 4826 a read containing "48" is
            // already a leak, even if the rest is masked.
            QVERIFY2(!read.contains(secret.left(2)), qPrintable(read));
            // Each character must be the mask. An empty read fulfils this too, 0 == 0, which is
            // why the length of the value is checked separately.
            QVERIFY2(read.count(mask) == read.size(), qPrintable(read));
        }
        QCOMPARE(reads[0].size(), secret.size()); // as many dots as the screen shows
        // A name or description made from the field's content would go round the masking of the
        // value, so both are searched for the secret as well.
        QVERIFY(!iface->text(QAccessible::Name).contains(secret));
        QVERIFY(!iface->text(QAccessible::Description).contains(secret));
    }

    // Names and messages made in one language follow a change of language,
    // and a screen reader hears words, not markup.
    void textsFollowTheLanguage_data()
    {
        QTest::addColumn<Reach>("reach");
        QTest::addColumn<Expected>("expected");
        QTest::addColumn<bool>("shownText"); // the text on screen instead of the accessible name
        // Searches the scanner's object tree with findChild instead of item(), because the buttons
        // wanted here are hidden. Gives null if the stage cannot be reached or the name is not
        // found.
        const auto inScanner = [](const char* name) {
            return Reach([=](AccessibilityTest& t) -> QQuickItem* {
                if (!t.reach(Stage::PlaceholderOverMain))
                    return nullptr;
                // Without a camera here the buttons are hidden: read what they announce once shown.
                QQuickItem* screen = t.item(QStringLiteral("qrScannerScreen"));
                return screen ? screen->findChild<QQuickItem*>(QString::fromLatin1(name)) : nullptr;
            });
        };
        // The page is made from a line of QML, so no slow operation has to be staged to see it. If
        // creation fails the object is null, and the test ends at its check of the target.
        QTest::newRow("busy page") << Reach([](AccessibilityTest& t) -> QQuickItem* {
            QQmlComponent component(t.app->engine.get());
            component.setData("import Tarvex\nSpinnerPage {}", QUrl());
            auto* page = qobject_cast<QQuickItem*>(component.create());
            if (!page)
                return nullptr;
            // Sets the owner, not the visual parent: the page goes when the window's content does,
            // and it is not placed in the scene.
            page->setParent(t.app->window()->contentItem());
            return page->findChild<QQuickItem*>(QStringLiteral("spinnerPage-indicator"));
        }) << Expected([](const AppLocalizations& m) { return m.loading(); }) << false;
        QTest::newRow("torch button") << inScanner("qrScanner-torch")
                                      << Expected([](const AppLocalizations& m) { return m.scanQrTorchOn(); }) << false;
        QTest::newRow("camera-switch button") << inScanner("qrScanner-switch-camera")
                                              << Expected([](const AppLocalizations& m) { return m.scanQrSwitchCamera(); })
                                              << false;
        // The intro is announced as one name, the title directly followed by the body, so the
        // expected text joins the two without a separator.
        QTest::newRow("policies intro") << Reach([](AccessibilityTest& t) -> QQuickItem* {
            if (!t.reach(Stage::MainWide) || !t.press(QStringLiteral("navRail-1")) || !t.waitShown(QStringLiteral("routes-segments-1"))
                || !t.press(QStringLiteral("routes-segments-1")) || !t.waitShown(QStringLiteral("policies-intro")))
                return nullptr;
            return t.item(QStringLiteral("policies-intro"));
        }) << Expected([](const AppLocalizations& m) { return m.rtTrafficRulesTitle() + m.rtTrafficRulesBody(); }) << false;
        // Provokes the message first: a description of five characters, sent off. The error text
        // fills in after the press, so it is awaited; the item is returned only once it has
        // something to say.
        QTest::newRow("support form's field error") << Reach([](AccessibilityTest& t) -> QQuickItem* {
            if (!t.reach(Stage::MainNarrow) || !openScreen(*t.app, Navigator::SupportForm, QStringLiteral("support-submit")))
                return nullptr;
            t.app->type(t.item(QStringLiteral("support-description")), QStringLiteral("short"));
            if (!t.press(QStringLiteral("support-submit")))
                return nullptr;
            return AppFixture::waitUntil([&] { return !textOf(*t.app, QStringLiteral("support-description-error")).isEmpty(); })
                ? t.item(QStringLiteral("support-description-error"))
                : nullptr;
        }) << Expected([](const AppLocalizations& m) { return m.supportDescriptionTooShort(); }) << true;
    }
    // Keeps hold of one item through all the languages and compares what it says with the
    // catalogue after each change. A text fixed at creation would stay in the first language and
    // fail at the first step.
    void textsFollowTheLanguage()
    {
        QFETCH(Reach, reach);
        QFETCH(Expected, expected);
        QFETCH(bool, shownText);
        // A QPointer turns null when its item is destroyed. If a change of language rebuilt the
        // screen, the check in the loop would report that instead of reading freed memory.
        QPointer<QQuickItem> target = reach(*this);
        QVERIFY(target);
        // Evaluated anew on each call, so it gives the text of the moment; shownText decides
        // between the visible text and the announced name.
        const auto read = [&] { return shownText ? target->property("text").toString() : accessibleName(target); };
        QCOMPARE(read(), expected(messages()));
        const QString english = read();
        // Ends with English, so the way back is tested too and the search for markup below runs on
        // the English text.
        for (const char* language : {"ru", "zh", "fa", "kk", "en"}) {
            QVERIFY(setLanguage(QString::fromLatin1(language)));
            QVERIFY(target);
            QCOMPARE(read(), expected(messages()));
            // Matching the catalogue is not enough: an entry left in English would match itself.
            // Outside English the text therefore has to differ from the first reading.
            if (qstrcmp(language, "en") != 0)
                QVERIFY2(read() != english, language);
        }
        QVERIFY2(!read().contains(QLatin1Char('<')), qPrintable(read()));
    }

    // The banner's two dialogs, walked and answered through accessibility only.
    void killSwitchDialogs()
    {
        QVERIFY(reach(Stage::KillSwitchBanner));

        QVERIFY(press(QStringLiteral("killSwitch-explain")));
        QVERIFY(waitShown(QStringLiteral("killSwitch-explain-confirm")));
        verifyAllNamed("explanation dialog");
        photograph(*app, QStringLiteral("killswitch-explain"));
        QVERIFY(press(QStringLiteral("killSwitch-explain-cancel")));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("killSwitch-explain-cancel")); }));

        // From the explanation to the confirmation, which Cancel leaves unanswered.
        QVERIFY(press(QStringLiteral("killSwitch-explain")));
        QVERIFY(waitShown(QStringLiteral("killSwitch-explain-confirm")));
        QVERIFY(press(QStringLiteral("killSwitch-explain-confirm")));
        QVERIFY(waitShown(QStringLiteral("killSwitch-confirm-confirm")));
        // The walk that follows is meant for the confirmation, so the dialog before it has to be
        // gone first.
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("killSwitch-explain-confirm")); }));
        verifyAllNamed("confirmation dialog");
        // The explanation has finished closing (it goes once closed).
        QVERIFY(AppFixture::waitUntil([&] { return item(QStringLiteral("killSwitch-explain-confirm")) == nullptr; }));
        photograph(*app, QStringLiteral("killswitch-confirm"));
        QVERIFY(press(QStringLiteral("killSwitch-confirm-cancel")));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("killSwitch-confirm-cancel")); }));
        // Cancelling the confirmation must change nothing: the switch is still on and the banner
        // still there, which the rest of the test builds on.
        QVERIFY(tunnel()->killSwitch());
        QVERIFY(shown(QStringLiteral("killSwitchBanner")));
        // The banner as a user meets it, at both sizes and in the longest
        // language, beside the account's banners: the connection's state,
        // uptime and traffic stay in view without scrolling.
        const QStringList connection{QStringLiteral("connect-status"), QStringLiteral("connect-uptime"),
                                     QStringLiteral("connect-traffic")};
        // A failed check in a lambda leaves the lambda and not the test, so the loop below asks
        // currentTestFailed() and stops by itself. Settling first keeps positions from being read
        // in the middle of a layout change.
        const auto connectionInView = [&] {
            QVERIFY(app->settle());
            const QStringList faults = layout::notWhollyInView(*app, connection);
            QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        };
        QVERIFY(shown(QStringLiteral("connect-banners-pane")));
        connectionInView();
        photograph(*app, QStringLiteral("killswitch-banner"));
        LocaleProvider* locale = SingletonSlot<LocaleProvider>::get();
        // Goes wide and then back to the narrow size of the stage. The languages end with English,
        // so the steps after the loop start from the size and language they had before.
        for (const QSize size : {QSize(1024, 720), QSize(480, 800)}) {
            QVERIFY(layout::resizeTo(*app, size));
            QVERIFY(waitShown(QStringLiteral("killSwitchBanner")));
            for (const char* code : {"fa", "kk", "en"}) {
                locale->setLocaleCode(QString::fromLatin1(code));
                connectionInView();
                if (QTest::currentTestFailed())
                    return;
            }
            // Of the two sizes only 1024 passes this test; the narrow banner was photographed
            // before the loop.
            if (size.width() > 600)
                photograph(*app, QStringLiteral("killswitch-banner-wide"));
        }

        // The banner's own button opens the confirmation; confirming turns the switch off.
        QVERIFY(press(QStringLiteral("killSwitch-disable")));
        QVERIFY(waitShown(QStringLiteral("killSwitch-confirm-confirm")));
        QVERIFY(press(QStringLiteral("killSwitch-confirm-confirm")));
        // The provider's state is awaited first and the banner second, so a failure tells whether
        // the switch or its display did not follow.
        QVERIFY(AppFixture::waitUntil([&] { return !tunnel()->killSwitch(); }));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("killSwitchBanner")); }));
    }

    // A control that a click cannot reach while a sign-in runs ignores the
    // press too: no second sign-in, no other way in.
    // The check mark of the chosen location is drawn only: a screen reader
    // hears the chosen one, the "Auto" card or a country's row, as a checked
    // radio button, the others unchecked; the expand button names the
    // country whose servers it opens.
    void theChosenLocationIsSaid()
    {
        QVERIFY(reach(Stage::MainWide));
        QVERIFY(press(QStringLiteral("navRail-1")));
        QVERIFY(waitShown(QStringLiteral("routes-auto-card")));
        QVERIFY(waitShown(QStringLiteral("routes-country-DE")));
        // A default State has its flags clear, so an item without an interface reads as unchecked;
        // roleOf likewise gives NoRole. The roles are therefore compared first, which proves that
        // the two controls are there.
        const auto stateOf = [&](const char* name) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item(QString::fromLatin1(name)));
            return iface ? iface->state() : QAccessible::State();
        };
        const auto roleOf = [&](const char* name) {
            QAccessibleInterface* iface = QAccessible::queryAccessibleInterface(item(QString::fromLatin1(name)));
            return iface ? iface->role() : QAccessible::NoRole;
        };
        QCOMPARE(roleOf("routes-auto-card"), QAccessible::RadioButton);
        QCOMPARE(roleOf("routes-country-DE"), QAccessible::RadioButton);
        QVERIFY(stateOf("routes-auto-card").checked);
        QVERIFY(!stateOf("routes-country-DE").checked);

        QVERIFY(press(QStringLiteral("routes-country-DE")));
        // Waits for the new choice to be announced; after that the others are read at once,
        // because a moment with two checked radio buttons would be wrong in itself.
        QVERIFY(AppFixture::waitUntil([&] { return stateOf("routes-country-DE").checked; }));
        QVERIFY(!stateOf("routes-auto-card").checked);
        QVERIFY(!stateOf("routes-country-NL").checked);

        const QString country = item(QStringLiteral("routes-country-DE"))->property("title").toString();
        const QString expand = accessibleName(item(QStringLiteral("routes-expand-DE")));
        // The name has to hold both the country's title and the row's node text, so that several
        // expand buttons in one list can be told apart by ear.
        QVERIFY2(expand.contains(country) && expand.contains(item(QStringLiteral("routes-country-DE"))->property("nodeText").toString()),
                 qPrintable(expand));
        QVERIFY(press(QStringLiteral("routes-expand-DE")));
        QVERIFY(waitShown(QStringLiteral("routes-server-2")));
        QVERIFY(press(QStringLiteral("routes-server-2")));
        // A single server can be the choice as well as a country, and it must displace the "Auto"
        // card in the same way.
        QVERIFY(AppFixture::waitUntil([&] { return stateOf("routes-server-2").checked; }));
        QVERIFY(!stateOf("routes-auto-card").checked);
        verifyAllNamed("routes, a server chosen");
    }

    // A delayed login holds the sign-in form in its busy state while the controls are pressed
    // again. The test then checks that no other screen opened, that no field error appeared, and
    // that the server saw a single login.
    void disabledControlsIgnoreThePress()
    {
        QVERIFY(reach(Stage::SignIn));
        // The delay of 1.5 seconds is the window in which everything up to the wait for the main
        // page has to happen; the 100 ms pause below fits well inside it.
        app->backend.backend.setFault(QStringLiteral("/v1/auth/login"), standin::Fault::delay(1500));
        app->type(item(QStringLiteral("login-email-input")), QString::fromLatin1(BackendFixture::kDemoEmail));
        app->type(item(QStringLiteral("login-password-input")), QString::fromLatin1(BackendFixture::kDemoPassword));
        // Requests made before this point are forgotten, so the count at the end covers this
        // sign-in alone.
        app->backend.backend.clearRequests();
        QVERIFY(press(QStringLiteral("login-submit")));
        // The extra presses make sense only once the button is disabled; sent earlier, they would
        // meet a form that still accepts them.
        QVERIFY(AppFixture::waitUntil([&] { return !item(QStringLiteral("login-submit"))->isEnabled(); }));

        // A submit that acted would check the emptied field and show its error.
        item(QStringLiteral("login-email-input"))->setProperty("text", QString());
        // The action is delivered and press() still answers true; being ignored shows only in the
        // missing effects, which are checked below.
        QVERIFY(press(QStringLiteral("login-submit")));
        QVERIFY(press(QStringLiteral("login-method-qr")));
        QVERIFY(press(QStringLiteral("login-method-passphrase")));
        // Gives a wrongly accepted press time to open its screen or set its error; checking at
        // once could miss an effect that comes through the event loop.
        QTest::qWait(100);
        QVERIFY(!shown(QStringLiteral("qrLoginScreen")));
        QVERIFY(!shown(QStringLiteral("passphraseLoginScreen")));
        QCOMPARE(item(QStringLiteral("login-email"))->property("errorText").toString(), QString());

        // The first sign-in must still succeed although the e-mail field has been emptied since:
        // it works with what was entered when it was submitted.
        QVERIFY(AppFixture::waitUntil([&] { return app->page() == AuthGate::Page::Main; }));
        int logins = 0;
        for (const auto& r : app->backend.backend.requests())
            logins += r.route == QStringLiteral("/v1/auth/login") ? 1 : 0;
        QCOMPARE(logins, 1);
    }
};

// Creates a GUI application, unlike a guiless main: the tests open windows and read their
// accessible interfaces.
QTEST_MAIN(AccessibilityTest)
#include "AccessibilityTest.moc"
