/*
 * Keeps the last computed look of the connection strip and carries out its button. Changes of
 * tunnel state, server list and language all lead to one refresh, which recomputes the look and
 * signals only if a stored part of it differs. The button follows the stored action, not the
 * tunnel state at the time of the press.
 */
#include "ui/screens/main/StatusStripViewModel.h"

#include "l10n/L10n.h"
#include "tunnel/TunnelProvider.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/main/StatusStrip.h"

namespace tarvex {

StatusStripViewModel::StatusStripViewModel(QObject* parent)
    : StatusStripViewModel(SingletonSlot<TunnelProvider>::get(), L10n::instance(), parent)
{
}

StatusStripViewModel::StatusStripViewModel(TunnelProvider* tunnel, L10n* l10n, QObject* parent)
    : QObject(parent), tunnel_(tunnel), l10n_(l10n)
{
    if (tunnel_) {
        connect(tunnel_, &TunnelProvider::stateChanged, this, &StatusStripViewModel::refresh);
        // The server's label is part of the connecting text.
        connect(tunnel_, &TunnelProvider::serversChanged, this, &StatusStripViewModel::refresh);
    }
    if (l10n_)
        connect(l10n_, &L10n::changed, this, &StatusStripViewModel::refresh);
    refresh();
}

void StatusStripViewModel::refresh()
{
    // Without a tunnel or localizations this default look stays, so the strip is hidden and offers
    // no action.
    strip::Look look;
    if (tunnel_ && l10n_)
        look = strip::lookOf(tunnel_->state(), tunnel_->lastError(), tunnel_->activeLabel(), l10n_->messages());
    const Action action = look.action == strip::Action::Cancel ? Cancel
        : look.action == strip::Action::None                   ? NoAction
                                                               : Retry;
    // Stored before the comparison below: Retry and RetryStop both become Retry, so a switch
    // between them can pass as unchanged, and act() would then repeat the wrong operation.
    retryStops_ = look.action == strip::Action::RetryStop;
    if (look.shown == shown_ && look.text == text_ && look.tone == tone_ && action == action_)
        return;
    shown_ = look.shown;
    text_ = look.text;
    tone_ = look.tone;
    action_ = action;
    Q_EMIT changed();
}

QString StatusStripViewModel::actionText() const
{
    if (!l10n_)
        return {};
    switch (action_) {
    case Cancel:
        return l10n_->messages().cancel();
    case Retry:
        return l10n_->messages().retry();
    case NoAction:
        break;
    }
    return {};
}

void StatusStripViewModel::act()
{
    if (!tunnel_)
        return;
    switch (action_) {
    case Cancel:
        tunnel_->disconnectTunnel();
        break;
    case Retry:
        if (retryStops_)
            tunnel_->disconnectTunnel();
        else
            tunnel_->connectTunnel();
        break;
    case NoAction:
        break;
    }
}

} // namespace tarvex

#include "moc_StatusStripViewModel.cpp"
