#include "ui/screens/routes/NetworkSettingsViewModel.h"

#include "core/Async.h"
#include "l10n/L10n.h"
#include "tunnel/TunnelProvider.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/routes/RoutesFormat.h"
#include "ui/Messages.h"
#include "ui/Notices.h"
#include "ui/screens/routes/RoutesLog.h"

namespace tarvex {

DnsPresetModel::DnsPresetModel(QObject* parent)
    : RowListModel({{UpstreamRole, "upstream", [](const routes::DnsPreset& p) { return QVariant(QString::fromLatin1(p.upstream)); }},
                    {LabelRole, "label",
                     [](const routes::DnsPreset& p) {
                         return QVariant(routes::dnsLabel(currentMessages(), QString::fromLatin1(p.upstream)));
                     }},
                    {IconRole, "glyph", [](const routes::DnsPreset& p) { return QVariant(QString::fromLatin1(p.icon)); }}},
                   parent)
{
    resetRows(routes::dnsPresets());
}

NetworkSettingsViewModel::NetworkSettingsViewModel(QObject* parent)
    : NetworkSettingsViewModel(SingletonSlot<TunnelProvider>::get(), parent)
{
}

NetworkSettingsViewModel::NetworkSettingsViewModel(TunnelProvider* tunnel, QObject* parent)
    : QObject(parent), tunnel_(tunnel)
{
    // The settings, and the state that locks the IPv6 switch; not the
    // statistics of each second.
    if (tunnel_) {
        connect(tunnel_, &TunnelProvider::settingsChanged, this, &NetworkSettingsViewModel::changed);
        connect(tunnel_, &TunnelProvider::stateChanged, this, &NetworkSettingsViewModel::changed);
    }
    if (L10n* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, [this] { presets_.retranslate(); });
}

QString NetworkSettingsViewModel::dnsUpstream() const { return tunnel_ ? tunnel_->dnsUpstream() : QString(); }

QString NetworkSettingsViewModel::dnsValue() const { return routes::dnsTileValue(dnsUpstream()); }

bool NetworkSettingsViewModel::disableIPv6() const { return tunnel_ && tunnel_->disableIPv6(); }

bool NetworkSettingsViewModel::ipv6Locked() const
{
    if (!tunnel_)
        return false;
    return tunnel_->state() == TunnelState::Connected || tunnel_->state() == TunnelState::Connecting;
}

void NetworkSettingsViewModel::chooseDns(const QString& upstream)
{
    if (tunnel_ && !upstream.isEmpty())
        detach(applyDns(upstream), lcRoutes, "DNS upstream change");
}

QCoro::Task<void> NetworkSettingsViewModel::applyDns(QString upstream)
{
    QPointer<TunnelProvider> tunnel = tunnel_;
    if (!tunnel)
        co_return;
    // A connected tunnel's engine may refuse the upstream (also one chosen
    // while connecting, once the tunnel is up): the old value comes back and
    // the engine's words are shown, wherever the user is by then.
    QCoro::Task<std::optional<QString>> change = tunnel->setDnsUpstream(std::move(upstream));
    const std::optional<QString> refusal = co_await change;
    if (refusal)
        Notices::post(*refusal);
}

bool NetworkSettingsViewModel::submitCustomDns(const QString& text)
{
    if (text.trimmed().isEmpty())
        return true;
    const std::optional<QString> upstream = routes::customDnsUpstream(text);
    if (!upstream)
        return false;
    chooseDns(*upstream);
    return true;
}

void NetworkSettingsViewModel::setDisableIPv6(bool on)
{
    if (!tunnel_ || ipv6Locked())
        return;
    tunnel_->setDisableIPv6(on);
    // A refused change shows as the switch springing back.
    Q_EMIT changed();
}

} // namespace tarvex

#include "moc_NetworkSettingsViewModel.cpp"
