#pragma once
// A D-Bus session daemon of the test's own; its address stays empty when no
// daemon can be started, and the tests that need it skip.

#include <QDBusConnection>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

namespace tarvex::test {

class PrivateSessionBus {
public:
    void start()
    {
        const QString daemon = QStandardPaths::findExecutable("dbus-daemon");
        if (daemon.isEmpty())
            return;
        process_.start(daemon, {"--session", "--nofork", "--print-address=1"});
        if (process_.waitForReadyRead(5000))
            address_ = QString::fromUtf8(process_.readLine()).trimmed();
    }
    // Drops the named connections, then ends the daemon.
    void stop(const QStringList& connections)
    {
        for (const QString& name : connections)
            QDBusConnection::disconnectFromBus(name);
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(2000);
        }
    }
    const QString& address() const { return address_; }

private:
    QProcess process_;
    QString address_;
};

} // namespace tarvex::test
