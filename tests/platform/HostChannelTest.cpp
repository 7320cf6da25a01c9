// The host channel and its Linux sleep and wake source over a private bus.

#include "platform/HostChannel.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

using namespace tarvex;

namespace {
QStringList g_messages;
QtMessageHandler g_previous = nullptr;
void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    g_messages << msg;
    if (g_previous)
        g_previous(type, ctx, msg);
}
} // namespace

class HostChannelTest : public QObject {
    Q_OBJECT

    QProcess bus_;
    QString busAddress_;

private Q_SLOTS:
    void initTestCase()
    {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            return;
        bus_.start(daemon, {"--session", "--nofork", "--print-address=1"});
        if (bus_.waitForReadyRead(5000))
            busAddress_ = QString::fromUtf8(bus_.readLine()).trimmed();
    }
    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus("login1-side");
        QDBusConnection::disconnectFromBus("client-side");
        if (bus_.state() != QProcess::NotRunning) {
            bus_.kill();
            bus_.waitForFinished(2000);
        }
    }

    void deliversEveryMethodByName()
    {
        HostChannel channel;
        QSignalSpy spy(&channel, &HostChannel::called);
        channel.deliver("wake");
        channel.deliver("somethingElse");
        QCOMPARE(spy.count(), 2);
        QCOMPARE(spy[0][0].toString(), "wake");
        QCOMPARE(spy[1][0].toString(), "somethingElse");
    }

    void prepareForSleepGivesSleepAndWake()
    {
        if (busAddress_.isEmpty())
            QSKIP("no dbus-daemon to run a private bus");
        QDBusConnection login1 = QDBusConnection::connectToBus(busAddress_, "login1-side");
        QVERIFY(login1.registerService("org.freedesktop.login1"));
        HostChannel channel;
        attachLogindSource(channel, QDBusConnection::connectToBus(busAddress_, "client-side"));
        QSignalSpy spy(&channel, &HostChannel::called);
        for (bool start : {true, false}) {
            QDBusMessage signal = QDBusMessage::createSignal("/org/freedesktop/login1",
                                                             "org.freedesktop.login1.Manager", "PrepareForSleep");
            signal << start;
            QVERIFY(login1.send(signal));
        }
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
        attachLogindSource(channel, none);
        qInstallMessageHandler(g_previous);
        QCOMPARE(g_messages.filter("no system bus").size(), 1);
        QCOMPARE(spy.count(), 0);
    }
};

QTEST_GUILESS_MAIN(HostChannelTest)
#include "HostChannelTest.moc"
