// The settings tab in the real window: each section and sheet walked as a
// screen reader meets it, the language change mirroring the window, and the
// tunnel settings reaching the stand-in engine.

#include "e2e/AccessibilityWalk.h"
#include "fixtures/AppFixture.h"
#include "e2e/LayoutCheck.h"

#include "appearance/LocaleProvider.h"
#include "appearance/ThemeProvider.h"
#include "l10n/L10n.h"
#include "tunnel/TunnelProvider.h"
#include "ui/SingletonSlot.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QQuickItem>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

// Drives the settings tab by item name through a fresh application for each test: a helper finds,
// presses or scrolls to an item, and the test then checks both what the window shows and what the
// provider behind it holds. The first test walks the sections and sheets in the default window,
// the second repeats the tall sheets in a narrow one, and the third changes a setting on a live
// tunnel. Screens and sheets open and close over time, so a press is followed by a wait for an
// item to appear or go before the next step.
Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

class SettingsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    QQuickItem* item(const QString& name) const { return app->find(name); }
    // Shown means here that the fixture finds the item; waitGone() is the same lookup, polled
    // until it fails.
    bool shown(const QString& name) const { return item(name) != nullptr; }
    bool waitShown(const QString& name) { return app->waitForItem(name); }
    bool waitGone(const QString& name) { return AppFixture::waitUntil([&] { return !shown(name); }); }
    bool press(const QString& name) { return pressOn(*app, name); }
    QString prop(const QString& name, const char* property) const
    {
        // A missing item reads as an empty string, so a comparison with an expected text fails
        // instead of crashing.
        QQuickItem* i = item(name);
        return i ? i->property(property).toString() : QString();
    }
    // Scrolls the settings list until `name` is in view.
    bool reveal(const QString& name)
    {
        QQuickItem* list = item(QStringLiteral("settings-list"));
        QQuickItem* target = item(name);
        if (!list || !target)
            return false;
        // Mapping into the content item gives the row's place in the whole list, whatever the
        // current scroll position is.
        const QPointF at = target->mapToItem(list->property("contentItem").value<QQuickItem*>(), QPointF(0, 0));
        // The farthest the list can scroll; content shorter than the view would give a negative
        // number, so it stops at 0.
        const qreal maxY = std::max<qreal>(0, list->property("contentHeight").toReal() - list->height());
        // Puts the row 40 below the top edge, within the list's range. With a content height of
        // 1400 and a view of 700, a row at 500 scrolls to 460, one at 900 stops at 700 and one at
        // 20 stays at 0.
        list->setProperty("contentY", std::min(maxY, std::max<qreal>(0, at.y() - 40)));
        // The list places the rows that scrolled in when it is polished.
        return app->settle();
    }
    void shoot(const QString& name) { app->screenshot(QStringLiteral("settings-") + name); }

private Q_SLOTS:
    void init()
    {
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
    }
    void cleanup() { app.reset(); }

    // The steps share one window and build on each other. The language change comes last because
    // the earlier steps compare English texts.
    void everySectionAndSheet()
    {
        QVERIFY(signInAsDemo(*app));
        QVERIFY(press(QStringLiteral("navRail-3")));
        QVERIFY(waitShown(QStringLiteral("settingsScreen")));
        QVERIFY(waitShown(QStringLiteral("settings-vpn-mode")));
        TARVEX_VERIFY_ALL_NAMED(*app, "settings");
        shoot(QStringLiteral("top"));
        QVERIFY(reveal(QStringLiteral("settings-licences")));
        shoot(QStringLiteral("bottom"));
        // The subtitle of an untouched setting; it has to be read before the sheet below sets an
        // override.
        QCOMPARE(prop(QStringLiteral("settings-fingerprint-subtitle"), "text"), QStringLiteral("Auto (use server pool)"));
        QVERIFY(!prop(QStringLiteral("settings-version-value"), "text").isEmpty());

        // Fingerprint sheet: 14 rows; choosing one shows it on the tile.
        QVERIFY(press(QStringLiteral("settings-fingerprint")));
        QVERIFY(waitShown(QStringLiteral("fingerprint-sheet-2")));
        TARVEX_VERIFY_ALL_NAMED(*app, "fingerprint sheet");
        shoot(QStringLiteral("fingerprint"));
        QVERIFY(press(QStringLiteral("fingerprint-sheet-2")));
        QVERIFY(waitGone(QStringLiteral("fingerprint-sheet-2")));
        // The choice is checked twice, in the provider and on the tile, so a tile that fails to
        // follow its provider is caught too.
        QCOMPARE(app->root->tunnel()->tlsFingerprintOverride(), QStringLiteral("chrome_120"));
        QCOMPARE(prop(QStringLiteral("settings-fingerprint-subtitle"), "text"), QStringLiteral("chrome_120"));

        // Theme sheet.
        QVERIFY(press(QStringLiteral("settings-theme")));
        QVERIFY(waitShown(QStringLiteral("theme-sheet-2")));
        TARVEX_VERIFY_ALL_NAMED(*app, "theme sheet");
        QVERIFY(press(QStringLiteral("theme-sheet-2")));
        QVERIFY(waitGone(QStringLiteral("theme-sheet-2")));
        QCOMPARE(SingletonSlot<ThemeProvider>::get()->mode(), ThemeProvider::Mode::Dark);
        QVERIFY(reveal(QStringLiteral("settings-theme")));
        shoot(QStringLiteral("dark"));

        // The DNS sheet is the one of the routes tab.
        QVERIFY(reveal(QStringLiteral("settings-dns")));
        QVERIFY(press(QStringLiteral("settings-dns")));
        QVERIFY(waitShown(QStringLiteral("dns-custom-input")));
        TARVEX_VERIFY_ALL_NAMED(*app, "DNS sheet");
        // Sets the text directly, without key events; only the apply button hands it on.
        item(QStringLiteral("dns-custom-input"))->setProperty("text", QStringLiteral("9.9.9.10"));
        QVERIFY(press(QStringLiteral("dns-custom-apply")));
        QVERIFY(AppFixture::waitUntil([&] { return app->root->tunnel()->dnsUpstream() == QStringLiteral("9.9.9.10:53"); }));
        QVERIFY(waitGone(QStringLiteral("dns-custom-input")));

        // Help sheet of a tile.
        QVERIFY(press(QStringLiteral("settings-kill-switch-title-help")));
        QVERIFY(waitShown(QStringLiteral("settings-kill-switch-title-help-sheet-close")));
        TARVEX_VERIFY_ALL_NAMED(*app, "kill switch help");
        QVERIFY(press(QStringLiteral("settings-kill-switch-title-help-sheet-close")));
        QVERIFY(waitGone(QStringLiteral("settings-kill-switch-title-help-sheet-close")));

        // Licences page.
        QVERIFY(reveal(QStringLiteral("settings-licences")));
        QVERIFY(press(QStringLiteral("settings-licences")));
        QVERIFY(waitShown(QStringLiteral("licences-list")));
        // The settings tile is still found while the licences page is open, so the two version
        // texts can be compared directly.
        QCOMPARE(prop(QStringLiteral("licences-version"), "text"), prop(QStringLiteral("settings-version-value"), "text"));
        TARVEX_VERIFY_ALL_NAMED(*app, "licences");
        shoot(QStringLiteral("licences"));
        QVERIFY(press(QStringLiteral("licences-back")));
        QVERIFY(waitGone(QStringLiteral("licences-list")));

        // The rows that open a screen of another area.
        for (const auto& [row, screen] : {std::pair{"settings-app-lock", "securitySettingsScreen"},
                                          std::pair{"settings-speed-test", "speedTestScreen"}}) {
            QVERIFY(reveal(QString::fromLatin1(row)));
            QVERIFY(press(QString::fromLatin1(row)));
            // The row's name is the failure message, as the loop would otherwise not tell which of
            // the two failed.
            QVERIFY2(waitShown(QString::fromLatin1(screen)), row);
            // Leaves through the navigator, so the loop needs no back button name for each screen.
            app->root->navigator()->back();
            QVERIFY(waitGone(QString::fromLatin1(screen)));
        }

        // The log viewer: the last 200 lines, copy and clear.
        const QString log = app->dir.filePath(QStringLiteral("local/tarvex/tarvex.log"));
        // Opening a file for writing does not create its directory.
        QDir().mkpath(QFileInfo(log).path());
        {
            // The inner block closes the file at its end, which writes out the buffered lines
            // before the viewer reads them.
            QFile f(log);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            for (int i = 1; i <= 201; ++i)
                f.write("line " + QByteArray::number(i) + "\n");
        }
        QVERIFY(reveal(QStringLiteral("settings-logs")));
        QVERIFY(press(QStringLiteral("settings-logs")));
        QVERIFY(waitShown(QStringLiteral("logs-copy")));
        QVERIFY(prop(QStringLiteral("logs-text"), "text").startsWith(QStringLiteral("line 2\n")));
        TARVEX_VERIFY_ALL_NAMED(*app, "log viewer");
        shoot(QStringLiteral("logs"));
        QVERIFY(press(QStringLiteral("logs-copy")));
        QCOMPARE(QGuiApplication::clipboard()->text(), prop(QStringLiteral("logs-text"), "text"));
        QVERIFY(press(QStringLiteral("logs-clear")));
        QVERIFY(waitShown(QStringLiteral("logs-state-text")));
        QVERIFY(prop(QStringLiteral("logs-state-text"), "text").startsWith(QStringLiteral("No log file found at:\n")));
        // The size is 0 for an emptied file and for a removed one, so either way of clearing
        // passes.
        QCOMPARE(QFileInfo(log).size(), 0);
        QVERIFY(press(QStringLiteral("logs-back")));
        QVERIFY(waitGone(QStringLiteral("logs-refresh")));

        // Language sheet: Persian mirrors the whole window at once.
        QVERIFY(reveal(QStringLiteral("settings-language")));
        QVERIFY(press(QStringLiteral("settings-language")));
        QVERIFY(waitShown(QStringLiteral("language-sheet-4")));
        TARVEX_VERIFY_ALL_NAMED(*app, "language sheet");
        shoot(QStringLiteral("languages"));
        QVERIFY(press(QStringLiteral("language-sheet-4")));
        QVERIFY(waitGone(QStringLiteral("language-sheet-4")));
        // The direction is polled, as the window may turn a moment after the sheet has closed.
        QVERIFY(AppFixture::waitUntil([&] { return app->root->l10n()->rightToLeft(); }));
        QCOMPARE(SingletonSlot<LocaleProvider>::get()->localeCode(), QStringLiteral("fa"));
        QVERIFY(reveal(QStringLiteral("settings-vpn-mode")));
        shoot(QStringLiteral("fa"));
        // Ends the dark theme chosen earlier, so the remaining pictures are taken in the light
        // one.
        QVERIFY(SingletonSlot<ThemeProvider>::get()->setMode(ThemeProvider::Mode::Light));
        for (const char* code : {"ru", "zh", "kk"}) {
            // Goes to the provider directly, without the sheet; these languages are only
            // photographed, and no text is compared.
            QVERIFY(SingletonSlot<LocaleProvider>::get()->setLocaleCode(QString::fromLatin1(code)));
            shoot(QString::fromLatin1(code));
        }
    }

    // In a narrow window a sheet taller than the window scrolls inside it:
    // the sheet stays within the window and its last row can be brought
    // into view above the window's bottom edge.
    void sheetsFitANarrowWindow()
    {
        // At this width the tabs are reached through navBar items, where the default window of the
        // other tests has navRail ones.
        QVERIFY(app->resize(QSize(480, 800)));
        QVERIFY(signInAsDemo(*app));
        QVERIFY(press(QStringLiteral("navBar-3")));
        QVERIFY(waitShown(QStringLiteral("settings-fingerprint")));
        QVERIFY(reveal(QStringLiteral("settings-fingerprint")));
        QVERIFY(press(QStringLiteral("settings-fingerprint")));
        // Rows count from 0, so 13 is the last of the 14.
        QVERIFY(waitShown(QStringLiteral("fingerprint-sheet-13")));
        TARVEX_VERIFY_LAYOUT(*app, "fingerprint sheet, narrow");
        QQuickItem* scroll = item(QStringLiteral("fingerprint-sheet-scroll"));
        QVERIFY(scroll);
        // The scroll position that shows the end of the sheet: 900 of content in a view of 600
        // gives 300.
        const qreal maxY = scroll->property("contentHeight").toReal() - scroll->height();
        // If the whole sheet fitted, there would be nothing to scroll and the check of the last
        // row would prove nothing.
        QVERIFY2(maxY > 0, "the fingerprint sheet should be taller than a narrow window allows");
        scroll->setProperty("contentY", maxY);
        QVERIFY(app->settle());
        QQuickItem* last = item(QStringLiteral("fingerprint-sheet-13"));
        // Scene coordinates are those of the window, so the row can be held against the window's
        // height whatever it is nested in.
        const QRectF lastAt = last->mapRectToScene(QRectF(0, 0, last->width(), last->height()));
        // Both edges count: in a window 800 high a row at 740..790 passes, while one at 780..830
        // is cut off and fails.
        QVERIFY2(lastAt.bottom() <= app->window()->height() && lastAt.top() >= 0,
                 qPrintable(QStringLiteral("last row at %1..%2").arg(lastAt.top()).arg(lastAt.bottom())));
        shoot(QStringLiteral("fingerprint-narrow-end"));
        // A press on the last row, closing the sheet, shows that it can be used there and not just
        // seen.
        QVERIFY(press(QStringLiteral("fingerprint-sheet-13")));
        QVERIFY(waitGone(QStringLiteral("fingerprint-sheet-13")));

        // The help sheet's long Persian text: the close button stays reachable.
        SingletonSlot<LocaleProvider>::get()->setLocaleCode(QStringLiteral("fa"));
        // The texts have changed language and may take other heights, so the row is scrolled to
        // anew.
        QVERIFY(reveal(QStringLiteral("settings-kill-switch-title-help")));
        QVERIFY(press(QStringLiteral("settings-kill-switch-title-help")));
        QVERIFY(waitShown(QStringLiteral("settings-kill-switch-title-help-sheet-close")));
        TARVEX_VERIFY_LAYOUT(*app, "kill switch help, narrow");
        shoot(QStringLiteral("help-narrow-fa"));
        QVERIFY(press(QStringLiteral("settings-kill-switch-title-help-sheet-close")));
        QVERIFY(waitGone(QStringLiteral("settings-kill-switch-title-help-sheet-close")));
    }

    // The tunnel has to be up before the settings are opened: a connected tunnel locks the IPv6
    // switch, while the kill switch stays usable and reaches the running engine.
    void tunnelSettingsWhileConnected()
    {
        QVERIFY(signInAsDemo(*app));
        QVERIFY(press(QStringLiteral("connect-power")));
        QVERIFY2(AppFixture::waitUntil([&] { return app->root->tunnel()->state() == TunnelState::Connected; }),
                 qPrintable(app->root->tunnel()->lastErrorText()));
        QVERIFY(press(QStringLiteral("navRail-3")));
        QVERIFY(waitShown(QStringLiteral("settings-ipv6-switch")));
        QVERIFY(!item(QStringLiteral("settings-ipv6-switch"))->isEnabled());
        QCOMPARE(prop(QStringLiteral("settings-ipv6-subtitle"), "text"), QStringLiteral("Disconnect the tunnel to change this"));
        QVERIFY(item(QStringLiteral("settings-kill-switch-switch"))->isEnabled());
        // Read first, so the test holds for either default: from false it expects true, and from
        // true false.
        const bool before = app->root->tunnel()->killSwitch();
        // Toggles through the accessibility action, the way a screen reader would, and not with a
        // click.
        QVERIFY(actOn(*app, QStringLiteral("settings-kill-switch-switch"), QAccessibleActionInterface::toggleAction()));
        // The engine's own state is what counts here, and it is polled because the change may
        // arrive later than the toggle; the provider is compared afterwards.
        QVERIFY(AppFixture::waitUntil([&] { return EngineStandin::state()["kill_switch"] == Json(!before); }));
        QCOMPARE(app->root->tunnel()->killSwitch(), !before);
    }
};

// Supplies main() for this test class. The moc file included after it is needed because a class
// with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(SettingsTest)
#include "SettingsTest.moc"
