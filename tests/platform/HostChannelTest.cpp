// The host channel and its Linux sleep and wake source over a private bus.

#include "platform/HostChannel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include "platform/PrivateSessionBus.h"

using namespace tarvex;

namespace {
QStringList g_messages;
QtMessageHandler g_previous = nullptr;
// Keeps messages of every category and still passes them on, so the test that uses it has to
// filter for its own line.
void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    g_messages << msg;
    if (g_previous)
        g_previous(type, ctx, msg);
}
} // namespace

class HostChannelTest : public QObject {
    Q_OBJECT

    test::PrivateSessionBus bus_;

private Q_SLOTS:
    void initTestCase() { bus_.start(); }
    void cleanupTestCase() { bus_.stop({"login1-side", "client-side"}); }

    void deliversEveryMethodByName()
    {
        HostChannel channel;
        QSignalSpy spy(&channel, &HostChannel::called);
        channel.deliver("wake");
        // A name with no special meaning must come through unchanged, just like "wake".
        channel.deliver("somethingElse");
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy[0][0].toString(), "wake");
        QCOMPARE(spy[1][0].toString(), "somethingElse");
    }

    void prepareForSleepGivesSleepAndWake()
    {
        if (bus_.address().isEmpty())
            QSKIP("no dbus-daemon to run a private bus");
        QDBusConnection login1 = QDBusConnection::connectToBus(bus_.address(), "login1-side");
        QVERIFY(login1.registerService("org.freedesktop.login1"));
        HostChannel channel;
        attachLogindSource(channel, QDBusConnection::connectToBus(bus_.address(), "client-side"));
        QSignalSpy spy(&channel, &HostChannel::called);
        // The signal carries true before the sleep and false after it, so the first must arrive as
        // "willSleep" and the second as "wake".
        for (bool start : {true, false}) {
            QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/login1",
                                                             "org.freedesktop.login1.Manager", "PrepareForSleep");
            signal << start;
            QVERIFY(login1.send(signal));
        }
        // Bus signals arrive through the event loop, so this waits for both before the order is
        // checked.
        QTRY_COMPARE(spy.count(), 2);
        QCOMPARE(spy[0][0].toString(), "willSleep");
        QCOMPARE(spy[1][0].toString(), "wake");
    }

    void withoutABusNothingArrivesAndItIsLoggedOnce()
    {
        g_messages.clear();
        g_previous = qInstallMessageHandler(collect);
        HostChannel channel;
        QSignalSpy spy(&channel, &HostChannel::called);
        const QDBusConnection none = QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-bus");
        attachLogindSource(channel, none);
        // The second attempt on the same dead connection must not log again.
        attachLogindSource(channel, none);
        // Restored before the checks, because a failing QCOMPARE returns at once and would leave
        // the handler installed for later tests.
        qInstallMessageHandler(g_previous);
        // Counts only lines with this text, so unrelated messages caught meanwhile do not matter.
        QCOMPARE(g_messages.filter("no system bus").size(), 1);
        QCOMPARE(spy.count(), 0);
    }
};

QTEST_GUILESS_MAIN(HostChannelTest)
#include "HostChannelTest.moc"
