/*
 * Connects the main window to the support and tunnel objects, either of which may be absent. The
 * unread count is read straight from support, whose change signal is passed on, and reaching the
 * account tab asks support to refresh. Localized texts are pushed to the tunnel at construction
 * and again on each language change.
 */
#include "ui/screens/main/MainViewModel.h"

#include "l10n/L10n.h"
#include "tunnel/TunnelProvider.h"
#include "ui/SingletonSlot.h"
#include "support/SupportProvider.h"

namespace tarvex {

MainViewModel::MainViewModel(QObject* parent)
    : QObject(parent), tunnel_(SingletonSlot<TunnelProvider>::get()), support_(SingletonSlot<SupportProvider>::get())
{
    if (support_)
        connect(support_, &SupportProvider::changed, this, &MainViewModel::changed);
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &MainViewModel::handTextsToTunnel);
    // The signal reports later changes only, so the tunnel gets its first texts here.
    handTextsToTunnel();
}

int MainViewModel::unreadCount() const { return support_ ? support_->unreadCount() : 0; }

void MainViewModel::arrivedAt(int index)
{
    if (index == kAccountTab && support_)
        support_->refresh();
}

void MainViewModel::handTextsToTunnel()
{
    auto* l10n = L10n::instance();
    if (!tunnel_ || !l10n)
        return;
    const AppLocalizations& m = l10n->messages();
    tunnel_->setVpnNotificationTexts({
        {QStringLiteral("text_connecting"), m.connecting()},
        {QStringLiteral("text_connected"), m.connected()},
        {QStringLiteral("text_killswitch_off"), m.killSwitchNotificationOff()},
        {QStringLiteral("text_killswitch_on"), m.killSwitchNotificationOn()},
        {QStringLiteral("text_disconnect"), m.disconnect()},
    });
    tunnel_->setBiometricConnectReason(m.biometricConnectReason());
}

} // namespace tarvex

#include "moc_MainViewModel.cpp"
