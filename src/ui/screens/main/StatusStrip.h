#pragma once
// What the connection status strip says and offers, by connection state.

#include "tunnel/TunnelError.h"
#include "tunnel/TunnelState.h"
#include "ui/Tone.h"

#include <QString>

#include <optional>

namespace tarvex {
class AppLocalizations;
}

namespace tarvex::strip {

// Retry repeats what failed: a failed stop stops again (RetryStop), any
// other failure connects again.
enum class Action { None, Cancel, Retry, RetryStop };

struct Look {
    bool shown = false;
    QString text;
    Tone::Value tone = Tone::Muted;
    Action action = Action::None;
};

// Hidden while disconnected or connected. Connecting: "Connecting..." and
// " · " with the server's label when there is one, Cancel. Disconnecting:
// its text, no action. Error: the engine's text as it stands (two known
// codes get their messages), what the client says itself from the messages,
// "Error" when there is nothing; Retry (RetryStop after a failed stop).
Look lookOf(TunnelState state, const std::optional<TunnelError>& lastError, const QString& serverLabel,
            const AppLocalizations& messages);

} // namespace tarvex::strip
