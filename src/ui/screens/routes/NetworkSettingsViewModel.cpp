#include "ui/screens/routes/NetworkSettingsViewModel.h"

#include "l10n/L10n.h"
#include "tunnel/TunnelProvider.h"
#include "ui/QmlTypes.h"
#include "ui/screens/routes/RoutesFormat.h"
#include "ui/screens/routes/RoutesSupport.h"

namespace tarvex {

int DnsPresetModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : int(routes::dnsPresets().size());
}

QHash<int, QByteArray> DnsPresetModel::roleNames() const
{
    return {{UpstreamRole, "upstream"}, {LabelRole, "label"}, {IconRole, "glyph"}};
}

QVariant DnsPresetModel::data(const QModelIndex& index, int role) const
{
    if (index.parent().isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const routes::DnsPreset& preset = routes::dnsPresets()[index.row()];
    switch (role) {
    case UpstreamRole:
        return QString::fromLatin1(preset.upstream);
    case LabelRole:
        return routes::dnsLabel(routes::messages(), QString::fromLatin1(preset.upstream));
    case IconRole:
        return QString::fromLatin1(preset.icon);
    default:
        return {};
    }
}

void DnsPresetModel::retranslate() { Q_EMIT dataChanged(index(0), index(rowCount() - 1), {LabelRole}); }

NetworkSettingsViewModel::NetworkSettingsViewModel(QObject* parent)
    : NetworkSettingsViewModel(SingletonSlot<TunnelProvider>::get(), parent)
{
}

NetworkSettingsViewModel::NetworkSettingsViewModel(TunnelProvider* tunnel, QObject* parent)
    : QObject(parent), tunnel_(tunnel)
{
    if (tunnel_)
        connect(tunnel_, &TunnelProvider::changed, this, &NetworkSettingsViewModel::changed);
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
        tunnel_->requestDnsUpstream(upstream);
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
