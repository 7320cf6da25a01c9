// Sleep and wake from the power broadcasts that Windows sends to every
// top-level window: suspend, and the automatic resume that follows any wake.

#include "platform/HostChannel.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>

#include <windows.h>

namespace tarvex {

namespace {

class PowerBroadcastFilter final : public QAbstractNativeEventFilter {
public:
    explicit PowerBroadcastFilter(HostChannel& channel) : channel_(&channel) {}

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "windows_generic_MSG" || !channel_)
            return false;
        const MSG* msg = static_cast<const MSG*>(message);
        if (msg->message != WM_POWERBROADCAST)
            return false;
        if (msg->wParam == PBT_APMSUSPEND)
            channel_->deliver(QStringLiteral("willSleep"));
        else if (msg->wParam == PBT_APMRESUMEAUTOMATIC)
            channel_->deliver(QStringLiteral("wake"));
        return false;
    }

private:
    QPointer<HostChannel> channel_;
};

} // namespace

void attachPowerSource(HostChannel& channel)
{
    if (auto* app = QCoreApplication::instance())
        app->installNativeEventFilter(new PowerBroadcastFilter(channel));
}

} // namespace tarvex
