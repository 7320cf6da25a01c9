#include "ui/screens/main/StatusStrip.h"

#include "l10n/AppLocalizations.h"

namespace tarvex::strip {

Look lookOf(TunnelState state, const std::optional<QString>& lastError, const QString& serverLabel,
            const AppLocalizations& m)
{
    Look look;
    switch (state) {
    case TunnelState::Disconnected:
    case TunnelState::Connected:
        return look;
    case TunnelState::Connecting:
        look.text = m.connecting() + (serverLabel.isEmpty() ? QString() : QStringLiteral(" · ") + serverLabel);
        look.tone = Tone::Warn;
        look.action = Action::Cancel;
        break;
    case TunnelState::Disconnecting:
        look.text = m.disconnecting();
        look.tone = Tone::Warn;
        break;
    case TunnelState::Error:
        if (!lastError)
            look.text = m.connectionError();
        else if (*lastError == QLatin1String("no_network_permission"))
            look.text = m.noNetworkPermission();
        else if (*lastError == QLatin1String("biometric_required_canceled"))
            look.text = m.biometricRequiredCanceled();
        else
            look.text = *lastError;
        look.tone = Tone::Bad;
        look.action = Action::Retry;
        break;
    }
    look.shown = true;
    return look;
}

} // namespace tarvex::strip
