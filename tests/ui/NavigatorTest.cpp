// The navigator's stack without QML: its table, the arguments it takes, the
// results it hands back, what it tells the window, and the gate's new page
// closing every screen.

#include "ui/AuthGate.h"
#include "ui/Navigator.h"

#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using S = Navigator::Screen;

class NavigatorTest : public QObject {
    Q_OBJECT

    static QList<S> allScreens()
    {
        QList<S> all;
        const QMetaEnum e = QMetaEnum::fromType<S>();
        for (int i = 0; i < e.keyCount(); ++i)
            if (S(e.value(i)) != S::None)
                all.append(S(e.value(i)));
        return all;
    }

private Q_SLOTS:
    // Every screen has its row, and its file is in the module.
    void everyScreenHasItsFile()
    {
        const QList<S> all = allScreens();
        QCOMPARE(all.size(), 21);
        for (S s : all) {
            const Navigator::Route& r = Navigator::route(s);
            QCOMPARE(r.screen, s);
            QVERIFY2(r.file, QMetaEnum::fromType<S>().valueToKey(s));
            QVERIFY2(QFile::exists(QStringLiteral(":/qt/qml/Tarvex/") + QLatin1String(r.file)), r.file);
        }
    }

    void argumentsAreChecked_data()
    {
        QTest::addColumn<S>("screen");
        QTest::addColumn<QVariantMap>("args");
        QTest::addColumn<bool>("opens");
        QTest::newRow("none needed") << S::Devices << QVariantMap{} << true;
        QTest::newRow("one too many") << S::Devices << QVariantMap{{"ticketId", "t1"}} << false;
        QTest::newRow("the one it takes") << S::TicketThread << QVariantMap{{"ticketId", "t1"}} << true;
        QTest::newRow("missing") << S::TicketThread << QVariantMap{} << false;
        QTest::newRow("misnamed") << S::PinSetup << QVariantMap{{"change", true}} << false;
        QTest::newRow("no such screen") << S::None << QVariantMap{} << false;
    }
    void argumentsAreChecked()
    {
        QFETCH(S, screen);
        QFETCH(QVariantMap, args);
        QFETCH(bool, opens);
        Navigator nav(nullptr, nullptr);
        QSignalSpy pushed(&nav, &Navigator::pushed);
        QCOMPARE(nav.open(screen, args, Navigator::ResultHandler{}), opens);
        QCOMPARE(nav.depth(), opens ? 1 : 0);
        QCOMPARE(pushed.size(), opens ? 1 : 0);
        if (opens) {
            QCOMPARE(pushed[0][0].toUrl(), QUrl(QStringLiteral("qrc:/qt/qml/Tarvex/") + Navigator::route(screen).file));
            QCOMPARE(pushed[0][1].toMap(), args);
        }
    }

    // The scanner's result reaches its opener once the scanner has gone, so
    // the opener may open the approval in its place; leaving the approval
    // by back runs nothing.
    void resultReachesTheOpenerAfterTheScreenLeft()
    {
        Navigator nav(nullptr, nullptr);
        QSignalSpy pushed(&nav, &Navigator::pushed);
        QSignalSpy closed(&nav, &Navigator::closed);
        QVERIFY(nav.open(S::Sessions));
        QStringList scanned;
        QList<S> stackAtResult;
        int approvals = 0;
        QVERIFY(nav.open(S::QrScanner, {{"mode", 1}}, [&](const QVariant& text) {
            scanned << text.toString();
            stackAtResult = nav.stack();
            nav.open(S::QrApprove, {{"nonce", text}}, [&](const QVariant&) { ++approvals; });
        }));
        QCOMPARE(pushed.last()[2].toString(), QStringLiteral("scanned"));
        nav.finish(QStringLiteral("tarvex-login://?n=abc"));
        QCOMPARE(scanned, QStringList{"tarvex-login://?n=abc"});
        QCOMPARE(stackAtResult, QList<S>{S::Sessions});
        QCOMPARE(nav.stack(), (QList<S>{S::Sessions, S::QrApprove}));
        QCOMPARE(pushed.last()[1].toMap().value("nonce").toString(), QStringLiteral("tarvex-login://?n=abc"));

        nav.back();
        QCOMPARE(approvals, 0);
        QCOMPARE(nav.current(), S::Sessions);
        QCOMPARE(closed.size(), 2);
        QCOMPARE(closed[0][0].value<S>(), S::QrScanner);
        QCOMPARE(closed[1][0].value<S>(), S::QrApprove);
        // Nothing to leave: nothing happens.
        nav.back();
        nav.back();
        nav.finish(true);
        QCOMPARE(nav.depth(), 0);
    }

    // The window mirrors the stack: one pop for each screen that leaves,
    // one clear for all; every screen cleared is told, the top one first.
    void theWindowIsToldEachChange()
    {
        Navigator nav(nullptr, nullptr);
        QSignalSpy popped(&nav, &Navigator::popped);
        QSignalSpy cleared(&nav, &Navigator::cleared);
        QSignalSpy closed(&nav, &Navigator::closed);
        QVERIFY(nav.open(S::SupportForm));
        QVERIFY(nav.open(S::SupportTickets));
        QVERIFY(nav.open(S::TicketThread, {{"ticketId", "t-7"}}, Navigator::ResultHandler{}));
        nav.back();
        QCOMPARE(popped.size(), 1);
        nav.closeAll();
        QCOMPARE(cleared.size(), 1);
        QCOMPARE(popped.size(), 1);
        QCOMPARE(closed.size(), 3);
        QCOMPARE(closed[1][0].value<S>(), S::SupportTickets);
        QCOMPARE(closed[2][0].value<S>(), S::SupportForm);
        nav.closeAll();
        QCOMPARE(cleared.size(), 1);
    }

    // A sign-in or a sign-out changes the gate's page: every screen goes;
    // the lock coming over the main window changes nothing beneath it.
    void aNewGatePageClosesEveryScreen()
    {
        GateInputs in{true, false, true, false, false};
        AuthGate gate([&] { return in; });
        gate.refresh();
        QCOMPARE(gate.beneath(), AuthGate::Page::Login);
        Navigator nav(&gate, nullptr);
        QVERIFY(nav.open(S::PassphraseSignup));
        in.hasSession = true;
        gate.refresh();
        QCOMPARE(gate.beneath(), AuthGate::Page::Main);
        QCOMPARE(nav.depth(), 0); // no credentials owed: it goes too

        QVERIFY(nav.open(S::SecuritySettings));
        in.hasPin = true;
        in.locked = true;
        gate.refresh();
        QVERIFY(gate.lockShown());
        QCOMPARE(nav.stack(), QList<S>{S::SecuritySettings});

        in = GateInputs{true, false, true, false, false};
        gate.refresh();
        QCOMPARE(nav.depth(), 0);
    }
};

QTEST_GUILESS_MAIN(NavigatorTest)
#include "NavigatorTest.moc"
