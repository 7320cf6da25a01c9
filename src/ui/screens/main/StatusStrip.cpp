/*
 * Maps a connection state to what the strip shows: text, tone and the action offered. It keeps no
 * state of its own. An error is worded by its kind first, and by the engine's detail only when the
 * kind is EngineText.
 */
#include "ui/screens/main/StatusStrip.h"

#include "l10n/AppLocalizations.h"
#include "l10n/Bidi.h"

namespace tarvex::strip {

namespace {

QString errorText(const TunnelError& error, const AppLocalizations& m)
{
    switch (error.kind) {
    case TunnelError::Kind::NoServer:
        return m.connectionErrorNoServer();
    case TunnelError::Kind::StartTimedOut:
        return m.connectionErrorStartTimeout();
    // A call the client could not make: its own words in the language
    // shown; the failure's English detail goes to the log alone.
    case TunnelError::Kind::StartFailed:
        return m.connectionErrorStartFailed();
    case TunnelError::Kind::StopFailed:
        return m.connectionErrorStopFailed();
    case TunnelError::Kind::EngineText:
        break;
    }
    // A detail that matches neither code is shown unchanged, in whatever language it came.
    if (error.detail == QLatin1String("no_network_permission"))
        return m.noNetworkPermission();
    if (error.detail == QLatin1String("biometric_required_canceled"))
        return m.biometricRequiredCanceled();
    return error.detail;
}

} // namespace

Look lookOf(TunnelState state, const std::optional<TunnelError>& lastError, const QString& serverLabel,
            const AppLocalizations& m)
{
    Look look;
    switch (state) {
    case TunnelState::Disconnected:
    case TunnelState::Connected:
        // Returns the defaults with shown still false; the states that break out of the switch are
        // made visible at the end.
        return look;
    case TunnelState::Connecting:
        look.text = bidi::joined({m.connecting(), serverLabel}, QStringLiteral(" · "), m);
        look.tone = Tone::Warn;
        look.action = Action::Cancel;
        break;
    case TunnelState::Disconnecting:
        look.text = m.disconnecting();
        look.tone = Tone::Warn;
        break;
    case TunnelState::Error:
        look.text = lastError ? errorText(*lastError, m) : m.connectionError();
        look.tone = Tone::Bad;
        // With no error to look at the choice is Retry; only a failed stop gives RetryStop, since
        // connecting would not repeat what failed.
        look.action = lastError && lastError->kind == TunnelError::Kind::StopFailed ? Action::RetryStop : Action::Retry;
        break;
    }
    look.shown = true;
    return look;
}

} // namespace tarvex::strip
