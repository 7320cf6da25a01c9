// Sleep and wake from logind: PrepareForSleep(true) before the machine
// sleeps, PrepareForSleep(false) once it has woken up.

#include "platform/HostChannel.h"
#include "platform/Log.h"

#include <QDBusConnection>
#include <QPointer>

namespace tarvex {

namespace {

// Turns logind's boolean into the channel's method names; a QObject, since the D-Bus connection
// below finds its slot by name.
class LogindSleepListener final : public QObject {
    Q_OBJECT
public:
    // The channel is the parent and deletes the listener with itself.
    explicit LogindSleepListener(HostChannel& channel) : QObject(&channel), channel_(&channel) {}

public Q_SLOTS:
    void onPrepareForSleep(bool start)
    {
        if (channel_)
            channel_->deliver(start ? QStringLiteral("willSleep") : QStringLiteral("wake"));
    }

private:
    QPointer<HostChannel> channel_;
};

} // namespace

void attachPowerSource(HostChannel& channel)
{
    attachLogindSource(channel, QDBusConnection::systemBus());
}

void attachLogindSource(HostChannel& channel, const QDBusConnection& systemBus)
{
    // A copy refers to the same connection; connect() cannot be called on the const reference.
    QDBusConnection bus = systemBus;
    if (!bus.isConnected()) {
        // Static, so that further channels attached without a bus do not log again.
        static bool logged = false;
        if (!logged) {
            logged = true;
            qCInfo(lcPlatform) << "no system bus: sleep and wake events will not be seen";
        }
        return;
    }
    auto* listener = new LogindSleepListener(channel);
    // The slot's signature must match the signal's one boolean: true delivers willSleep, false
    // delivers wake.
    const bool ok = bus.connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                QStringLiteral("org.freedesktop.login1.Manager"), QStringLiteral("PrepareForSleep"),
                                listener, SLOT(onPrepareForSleep(bool)));
    if (!ok)
        qCInfo(lcPlatform) << "could not subscribe to logind's PrepareForSleep";
}

} // namespace tarvex

#include "HostChannel_linux.moc"
