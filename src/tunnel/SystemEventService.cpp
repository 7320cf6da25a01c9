/*
 * Turns method names from the host channel and a periodic timer into wake, foreground and sleep
 * events on one signal. A wake is noticed in two ways: the host reports it, or a heartbeat comes
 * much later than the one before. Both paths share the time of the last tick, and events pass
 * through one gate that close() shuts.
 */
#include "tunnel/SystemEventService.h"

#include "core/Clock.h"
#include "platform/HostChannel.h"

#include <QCoreApplication>
#include <QMetaEnum>

namespace tarvex {

QString systemEventText(SystemEvent event)
{
    // A value outside the enum has no key, so the result is then the bare prefix.
    QString name = QString::fromLatin1(QMetaEnum::fromType<SystemEvent>().valueToKey(static_cast<int>(event)));
    if (!name.isEmpty())
        name[0] = name[0].toLower();
    return QStringLiteral("SystemEvent.") + name;
}

SystemEventService::SystemEventService(HostChannel& channel, Clock& clock, std::chrono::milliseconds heartbeatInterval,
                                       std::chrono::milliseconds wakeGap, QObject* parent)
    : QObject(parent), clock_(clock), wakeGap_(wakeGap)
{
    heartbeat_.setInterval(heartbeatInterval);
    connect(&channel, &HostChannel::called, this, &SystemEventService::onNativeEvent);
    startHeartbeat();
}

SystemEventService& SystemEventService::instance()
{
    // Both live as long as the process; the application, when there is one,
    // takes them down with it.
    static SystemEventService* service = [] {
        auto* channel = new HostChannel(QCoreApplication::instance());
        attachPlatformSources(*channel);
        // With these values a tick 10 s after the last is normal, while one 45 s after it counts
        // as a wake.
        return new SystemEventService(*channel, SystemClock::instance(), std::chrono::seconds(10),
                                      std::chrono::seconds(30), channel);
    }();
    return *service;
}

void SystemEventService::close()
{
    // The timer keeps running; its events are dropped in emitEvent().
    closed_ = true;
}

void SystemEventService::onNativeEvent(const QString& method)
{
    if (method == QLatin1String("wake")) {
        emitEvent(SystemEvent::Wake);
        // The next heartbeat must not report the same sleep again.
        lastTickMs_ = clock_.wallMs();
    } else if (method == QLatin1String("didBecomeActive")) {
        emitEvent(SystemEvent::Foreground);
    } else if (method == QLatin1String("willSleep")) {
        emitEvent(SystemEvent::WillSleep);
    }
}

void SystemEventService::startHeartbeat()
{
    // The first gap is measured from here, so this must precede the first tick.
    lastTickMs_ = clock_.wallMs();
    connect(&heartbeat_, &QTimer::timeout, this, &SystemEventService::onHeartbeat);
    heartbeat_.start();
}

void SystemEventService::onHeartbeat()
{
    // UTC epoch milliseconds: a change of time zone is not a pause.
    const qint64 now = clock_.wallMs();
    // Negative when the clock was set back, which reports nothing.
    const qint64 gap = now - lastTickMs_;
    lastTickMs_ = now;
    if (gap > wakeGap_.count())
        emitEvent(SystemEvent::Wake);
}

void SystemEventService::emitEvent(SystemEvent event)
{
    if (!closed_)
        Q_EMIT this->event(event);
}

} // namespace tarvex

#include "moc_SystemEventService.cpp"
