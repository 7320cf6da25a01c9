/*
 * Passes method names on as a signal and joins the channel to the application's state and the
 * system's power events.
 */
#include "platform/HostChannel.h"

#include <QGuiApplication>

namespace tarvex {

// The sleep and wake source of this system (HostChannel_linux.cpp, HostChannel_win.cpp).
void attachPowerSource(HostChannel& channel);

HostChannel::HostChannel(QObject* parent) : QObject(parent) {}

void HostChannel::deliver(const QString& method)
{
    Q_EMIT called(method);
}

void attachPlatformSources(HostChannel& channel)
{
    if (qGuiApp) {
        // The channel as context object ends the connection with it, so the captured reference
        // cannot dangle.
        QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, &channel, [&channel](Qt::ApplicationState s) {
            if (s == Qt::ApplicationActive)
                channel.deliver(QStringLiteral("didBecomeActive"));
        });
    }
    attachPowerSource(channel);
}

} // namespace tarvex

#include "moc_HostChannel.cpp"
