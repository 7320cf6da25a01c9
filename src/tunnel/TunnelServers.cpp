// What the tunnel controller does with its server list and its settings: the
// load of both at start-up, with the older clients' data moved over, the one
// automatic connect of a run, the end of the account's state, and the
// settings that a running tunnel must take.

#include "tunnel/TunnelProvider.h"

#include "core/Async.h"
#include "tunnel/Log.h"

#include <QCoroFuture>

namespace tarvex {

QCoro::Task<void> TunnelProvider::loadConfig(QFuture<void> listAfter)
{
    QPointer<TunnelProvider> self(this);
    servers_->beginLoad();
    // However the load ends, the changes of the list waiting for it go on.
    struct EndOfLoad {
        QPointer<TunnelProvider> self;
        ~EndOfLoad()
        {
            if (self)
                self->servers_->endLoad(true);
        }
    } endOfLoad{self};

    settings_->readStored(false);
    // What the engine says about autostart.
    settings_->refreshFromSystem();

    QCoro::Task<bool> reading = servers_->read(std::move(listAfter));
    const bool read = co_await reading;
    // An unreadable list stops the load here: the later settings keep their
    // defaults and the next account sync fills the list again.
    if (!self || !read)
        co_return;
    settings_->readStored(true);

    // An older client kept the DNS upstream per server.
    if (!settings_->isStored(Setting::DnsUpstream) && !configs().empty()) {
        const TunnelConfig* source = activeConfig();
        if (!source)
            source = &configs().front();
        const QString dns = source->dnsUpstream;
        if (!dns.isEmpty() && dns != std::get<QString>(TunnelSettings::row(Setting::DnsUpstream).absent))
            settings_->adopt(Setting::DnsUpstream, dns);
    }

    Q_EMIT settingsChanged();
    // Read: what the list's notification shows is no longer loading.
    servers_->endLoad();
    // The latencies of the loaded list, a little later.
    servers_->sweepAfter(timings_.pingDelayAfterLoad);
    pendingAutoConnect_ = autoConnect();
}

QCoro::Task<void> TunnelProvider::resetAccountState()
{
    QPointer<TunnelProvider> self(this);
    QCoro::Task<void> loaded = servers_->loaded();
    co_await loaded;
    if (!self)
        co_return;
    // The account's state ends here: a sequence begun under it starts nothing.
    noteWish(false);
    servers_->clear();
}

QCoro::Task<void> TunnelProvider::tryAutoConnect()
{
    if (!pendingAutoConnect_)
        co_return;
    pendingAutoConnect_ = false;
    if (autoConnect() && activeConfig() && state_ == TunnelState::Disconnected) {
        QCoro::Task<void> work = connect();
        co_await work;
    }
}

QString TunnelProvider::activeLabel() const
{
    const TunnelConfig* active = activeConfig();
    return active ? configLabel(*active) : QString();
}

QCoro::Task<std::optional<QString>> TunnelProvider::change(Setting setting, TunnelSettings::Value value)
{
    const TunnelSettings::Tunnel tunnel = state_ == TunnelState::Connected    ? TunnelSettings::Tunnel::Up
                                          : state_ == TunnelState::Connecting ? TunnelSettings::Tunnel::Starting
                                                                              : TunnelSettings::Tunnel::Down;
    return settings_->change(setting, std::move(value), tunnel);
}

void TunnelProvider::catchUpSettings(const char* what)
{
    std::function<bool()> stillUp = [self = QPointer<TunnelProvider>(this)] {
        return self && self->state_ == TunnelState::Connected;
    };
    detach(settings_->catchUp(std::move(stillUp)), lcTunnel, what);
}

void TunnelProvider::onSettingRefused(const QString& text)
{
    lastError_ = text;
    Q_EMIT stateChanged();
}

} // namespace tarvex
