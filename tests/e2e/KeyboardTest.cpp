// The main road with the keyboard alone: Tab and Shift+Tab to move, Space to
// press, Escape to leave a screen on top. Each stop of the focus must be a
// shown control with its focus drawn.

#include "e2e/AccessibilityWalk.h"
#include "e2e/ScreenSteps.h"

#include "appearance/LocaleProvider.h"
#include "appearance/ThemeProvider.h"
#include "tunnel/TunnelProvider.h"
#include "ui/SingletonSlot.h"

#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQuickTest/quicktest.h>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

class KeyboardTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;
    // Every stop of the focus on the way, for a failure message.
    QStringList stops;

    QQuickItem* focused() const { return app->window()->activeFocusItem(); }

    // The focused item, or the named control it lies in.
    static QQuickItem* namedAround(QQuickItem* item)
    {
        for (QQuickItem* i = item; i; i = i->parentItem()) {
            if (!i->objectName().isEmpty())
                return i;
        }
        return item;
    }

    bool focusIsOn(const QString& name) const
    {
        for (QQuickItem* i = focused(); i; i = i->parentItem()) {
            if (i->objectName() == name)
                return true;
        }
        return false;
    }

    // Whether a user can see where the focus is: the item and its ancestors
    // are shown, it lies inside the window, and a control draws its focus
    // (visualFocus is what the controls' focus rings follow).
    QString hiddenReason(QQuickItem* item) const
    {
        if (!item)
            return QStringLiteral("no item has the focus");
        for (QQuickItem* i = item; i; i = i->parentItem()) {
            if (!i->isVisible() || i->opacity() < 0.01)
                return QStringLiteral("inside a hidden item");
        }
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        if (!r.intersects(QRectF(0, 0, app->window()->width(), app->window()->height())))
            return QStringLiteral("outside the window");
        if (item->inherits("QQuickControl") && !item->inherits("QQuickPage") && !item->inherits("QQuickTextField")
            && !item->inherits("QQuickTextArea") && !item->property("visualFocus").toBool())
            return QStringLiteral("its focus is not drawn");
        return QString();
    }

    // Tab (or Shift+Tab) until `name` has the focus; false, with the stops,
    // when it is not reached within `limit` presses or the focus stops where
    // a user cannot see it.
    bool tabTo(const QString& name, bool backwards = false, int limit = 60)
    {
        for (int i = 0; i < limit; ++i) {
            QTest::keyClick(app->window(), Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
            // Judged as the user sees it: after the layouts have placed what
            // just appeared (a banner that arrived meanwhile has no size
            // until then) and the screen has scrolled to the focus.
            QQuickTest::qWaitForPolish(app->window());
            QQuickItem* now = focused();
            stops << describe(now);
            const QString hidden = hiddenReason(now);
            if (!hidden.isEmpty()) {
                qWarning("focus stop %s: %s", qPrintable(stops.last()), qPrintable(hidden));
                return false;
            }
            if (focusIsOn(name))
                return true;
        }
        qWarning("%s not reached; stops: %s", qPrintable(name), qPrintable(stops.join(QStringLiteral(", "))));
        return false;
    }

    static QString describe(QQuickItem* item)
    {
        QQuickItem* named = namedAround(item);
        return named ? typeName(named) + QLatin1Char(':') + named->objectName() : QStringLiteral("none");
    }

    void press(Qt::Key key = Qt::Key_Space) { QTest::keyClick(app->window(), key); }
    void typeKeys(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(app->window(), c.toLatin1());
    }

    TunnelProvider* tunnel() const { return app->root->tunnel(); }

private Q_SLOTS:
    void init()
    {
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
        // Keys go to the active window only; on a display without a window
        // manager nothing activates it on its own.
        app->window()->requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(app->window()));
        stops.clear();
    }
    void cleanup() { app.reset(); }

    void signInConnectChooseAServerAndGoBack()
    {
        QVERIFY(app->waitForItem(QStringLiteral("login-email-input")));
        QVERIFY(tabTo(QStringLiteral("login-email-input")));
        typeKeys(QString::fromLatin1(BackendFixture::kDemoEmail));
        QVERIFY(tabTo(QStringLiteral("login-password-input")));
        typeKeys(QString::fromLatin1(BackendFixture::kDemoPassword));
        QVERIFY(tabTo(QStringLiteral("login-submit")));
        press();
        QVERIFY(AppFixture::waitUntil([&] {
            return app->page() == AuthGate::Page::Main && app->find(QStringLiteral("connect-power"))
                && tunnel()->activeConfig();
        }));

        // Connect from the power button.
        QVERIFY(tabTo(QStringLiteral("connect-power")));
        press();
        QVERIFY(AppFixture::waitUntil([&] { return tunnel()->state() == TunnelState::Connected; }));

        // Shift+Tab walks the same stops backwards.
        QVERIFY(tabTo(QStringLiteral("connect-location")));
        const QString atLocation = stops.last();
        QVERIFY(tabTo(QStringLiteral("connect-power"), true));
        QVERIFY(tabTo(QStringLiteral("connect-location")));
        QCOMPARE(stops.last(), atLocation);

        // The routes tab, Germany opened, its second server chosen.
        QVERIFY(tabTo(QStringLiteral("navRail-1")));
        press();
        QVERIFY(app->waitForItem(QStringLiteral("routes-expand-DE")));
        QVERIFY(tabTo(QStringLiteral("routes-expand-DE")));
        press();
        QVERIFY(app->waitForItem(QStringLiteral("routes-server-2")));
        QVERIFY(tabTo(QStringLiteral("routes-server-2")));
        const int before = int(EngineStandin::calls("TarvexStartTunnel").size() + EngineStandin::calls("TarvexStartDesktopVPN").size());
        press();
        QVERIFY(AppFixture::waitUntil([&] {
            const int now = int(EngineStandin::calls("TarvexStartTunnel").size() + EngineStandin::calls("TarvexStartDesktopVPN").size());
            return now > before && tunnel()->state() == TunnelState::Connected && tunnel()->activeConfig()
                && tunnel()->activeConfig()->server == QStringLiteral("127.0.0.1:18502");
        }));

        // Back to the servers tab, the other way round.
        QVERIFY(tabTo(QStringLiteral("navRail-0"), true));
        press();
        QVERIFY(app->waitForItem(QStringLiteral("connect-power")));
        QCOMPARE(app->find(QStringLiteral("mainScreen"))->property("currentTab").toInt(), 0);

        // A screen on top: Tab starts in it, Escape leaves it.
        QVERIFY(tabTo(QStringLiteral("connect-setup-wizard")));
        press();
        QVERIFY(waitSettled(*app, QStringLiteral("setupWizard")));
        QVERIFY(tabTo(QStringLiteral("wizard-choice-0-0")));
        press(Qt::Key_Escape);
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("setupWizard")); }));
        QVERIFY(tabTo(QStringLiteral("connect-power")));
    }

    // What an open screen covers takes no focus: Tab walks the screen's own
    // controls and never reaches a field of the page beneath it.
    void tabStaysInTheScreenOnTop_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<int>("screen");
        QTest::addColumn<QString>("name");
        QTest::newRow("passphrase over the sign-in") << false << int(Navigator::PassphraseLogin) << "passphraseLoginScreen";
        QTest::newRow("QR over the sign-in") << false << int(Navigator::QrLogin) << "qrLoginScreen";
        QTest::newRow("security over the settings tab") << true << int(Navigator::SecuritySettings) << "securitySettingsScreen";
    }
    void tabStaysInTheScreenOnTop()
    {
        QFETCH(bool, signedIn);
        QFETCH(int, screen);
        QFETCH(QString, name);
        if (signedIn) {
            QVERIFY(signInAsDemo(*app));
            QQuickItem* main = app->find(QStringLiteral("mainScreen"));
            QVERIFY(main);
            // The settings tab, which opens the security screens.
            QVERIFY(QMetaObject::invokeMethod(main, "selectTab", Q_ARG(QVariant, QVariant(3))));
            QVERIFY(app->waitForItem(QStringLiteral("settingsScreen")));
        } else {
            QVERIFY(app->waitForItem(QStringLiteral("login-email-input")));
        }
        QVERIFY(openScreen(*app, Navigator::Screen(screen), name));
        QVERIFY(waitSettled(*app, name));
        QQuickItem* gate = app->window()->findChild<QQuickItem*>(QStringLiteral("gatePage"));
        QVERIFY(gate);
        for (int i = 0; i < 40; ++i) {
            QTest::keyClick(app->window(), Qt::Key_Tab);
            stops << describe(focused());
            QVERIFY2(focused(), qPrintable(QStringLiteral("no item has the focus after ") + stops.join(", ")));
            for (QQuickItem* item = focused(); item; item = item->parentItem())
                QVERIFY2(item != gate, qPrintable(QStringLiteral("Tab reached the covered page: ") + stops.join(", ")));
        }
    }

    // Every settings sheet by the keyboard alone: Space on its tile opens it
    // on the row in effect, an arrow key or Tab reaches the second row,
    // Space or Enter chooses it, and the focus is back on the tile.
    // Whether the second row of the sheet opened from `tile` is in effect.
    bool secondChoiceInEffect(const QString& tile) const
    {
        if (tile == QLatin1String("settings-language"))
            return SingletonSlot<LocaleProvider>::get()->locale() == std::optional(QStringLiteral("en"));
        if (tile == QLatin1String("settings-theme"))
            return SingletonSlot<ThemeProvider>::get()->mode() == ThemeProvider::Mode::Light;
        if (tile == QLatin1String("settings-fingerprint"))
            return tunnel()->tlsFingerprintOverride() == QStringLiteral("chrome_auto");
        return tunnel()->dnsUpstream() == QStringLiteral("8.8.8.8:53");
    }

    void settingsSheetsByKeyboard_data()
    {
        QTest::addColumn<QString>("tile");
        QTest::addColumn<QString>("firstRow");
        QTest::addColumn<QString>("secondRow");
        QTest::addColumn<int>("move");
        QTest::addColumn<int>("choose");
        QTest::newRow("language, Down and Space") << "settings-language" << "language-sheet-0" << "language-sheet-1"
                                                  << int(Qt::Key_Down) << int(Qt::Key_Space);
        QTest::newRow("theme, Tab and Enter") << "settings-theme" << "theme-sheet-0" << "theme-sheet-1"
                                              << int(Qt::Key_Tab) << int(Qt::Key_Return);
        QTest::newRow("fingerprint, Down and keypad Enter") << "settings-fingerprint" << "fingerprint-sheet-0"
                                                            << "fingerprint-sheet-1" << int(Qt::Key_Down)
                                                            << int(Qt::Key_Enter);
        QTest::newRow("DNS preset, Tab and Space") << "settings-dns" << "dns-preset-0" << "dns-preset-1"
                                                   << int(Qt::Key_Tab) << int(Qt::Key_Space);
    }
    void settingsSheetsByKeyboard()
    {
        QFETCH(QString, tile);
        QFETCH(QString, firstRow);
        QFETCH(QString, secondRow);
        QFETCH(int, move);
        QFETCH(int, choose);
        const auto chosen = [&](KeyboardTest& t) { return t.secondChoiceInEffect(tile); };
        QVERIFY(signInAsDemo(*app));
        QQuickItem* main = app->find(QStringLiteral("mainScreen"));
        QVERIFY(main);
        QVERIFY(QMetaObject::invokeMethod(main, "selectTab", Q_ARG(QVariant, QVariant(3))));
        QVERIFY(app->waitForItem(QStringLiteral("settingsScreen")));
        QVERIFY(!chosen(*this));

        QVERIFY(tabTo(tile));
        press();
        // The row in effect (the first) has the focus, drawn.
        QVERIFY2(AppFixture::waitUntil([&] { return focusIsOn(firstRow); }), qPrintable(describe(focused())));
        QVERIFY2(hiddenReason(focused()).isEmpty(), qPrintable(describe(focused()) + ": " + hiddenReason(focused())));
        QTest::keyClick(app->window(), Qt::Key(move));
        QVERIFY2(focusIsOn(secondRow), qPrintable(describe(focused())));
        QVERIFY2(hiddenReason(focused()).isEmpty(), qPrintable(describe(focused()) + ": " + hiddenReason(focused())));
        // Up goes back, Down forth again.
        QTest::keyClick(app->window(), Qt::Key_Up);
        QVERIFY2(focusIsOn(firstRow), qPrintable(describe(focused())));
        QTest::keyClick(app->window(), Qt::Key_Down);
        QVERIFY2(focusIsOn(secondRow), qPrintable(describe(focused())));
        press(Qt::Key(choose));
        QVERIFY(AppFixture::waitUntil([&] { return chosen(*this); }));
        // Back on the tile, its focus drawn.
        QVERIFY2(AppFixture::waitUntil([&] {
                     return focusIsOn(tile) && !app->find(secondRow) && hiddenReason(focused()).isEmpty();
                 }),
                 qPrintable(describe(focused()) + ": " + hiddenReason(focused())));
        // Escape closes a sheet without choosing; the tile has the focus again.
        press();
        QVERIFY(AppFixture::waitUntil([&] { return focusIsOn(firstRow) || focusIsOn(secondRow); }));
        press(Qt::Key_Escape);
        QVERIFY2(AppFixture::waitUntil([&] {
                     return focusIsOn(tile) && !app->find(secondRow) && hiddenReason(focused()).isEmpty();
                 }),
                 qPrintable(describe(focused()) + ": " + hiddenReason(focused())));
        QVERIFY(chosen(*this));
        // The sheet as a keyboard user sees it, the row in effect ringed.
        press();
        QVERIFY(AppFixture::waitUntil([&] { return focusIsOn(secondRow); }));
        photograph(*app, QStringLiteral("keyboard-") + tile);
    }

    // Tab and Shift+Tab leave the support form's description and a ticket's
    // reply for the next and the previous control; no tab is typed.
    void tabLeavesTheTextAreas()
    {
        QVERIFY(signInAsDemo(*app));
        QVERIFY(openScreen(*app, Navigator::SupportForm, QStringLiteral("supportScreen")));
        QVERIFY(waitSettled(*app, QStringLiteral("supportScreen")));
        QVERIFY(tabTo(QStringLiteral("support-description")));
        typeKeys(QStringLiteral("slow"));
        QTest::keyClick(app->window(), Qt::Key_Tab);
        QVERIFY2(focusIsOn(QStringLiteral("support-attach-logs")), qPrintable(describe(focused())));
        QTest::keyClick(app->window(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY2(focusIsOn(QStringLiteral("support-description")), qPrintable(describe(focused())));
        QTest::keyClick(app->window(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY2(focusIsOn(QStringLiteral("support-type")), qPrintable(describe(focused())));
        QCOMPARE(textOf(*app, QStringLiteral("support-description")), QStringLiteral("slow"));
        press(Qt::Key_Escape);
        QVERIFY(AppFixture::waitUntil([&] { return !app->find(QStringLiteral("supportScreen")); }));

        app->root->navigator()->open(Navigator::TicketThread, {{QStringLiteral("ticketId"), QStringLiteral("tk-1042")}});
        QVERIFY(waitSettled(*app, QStringLiteral("ticketThreadScreen")));
        QVERIFY(app->waitForItem(QStringLiteral("thread-reply")));
        QVERIFY(tabTo(QStringLiteral("thread-reply")));
        typeKeys(QStringLiteral("hi"));
        QTest::keyClick(app->window(), Qt::Key_Tab);
        QVERIFY2(focusIsOn(QStringLiteral("thread-send")), qPrintable(describe(focused())));
        QTest::keyClick(app->window(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY2(focusIsOn(QStringLiteral("thread-reply")), qPrintable(describe(focused())));
        QTest::keyClick(app->window(), Qt::Key_Tab, Qt::ShiftModifier);
        QVERIFY2(!focusIsOn(QStringLiteral("thread-reply")), qPrintable(describe(focused())));
        QCOMPARE(textOf(*app, QStringLiteral("thread-reply")), QStringLiteral("hi"));
    }
};

QTEST_MAIN(KeyboardTest)
#include "KeyboardTest.moc"
