#pragma once
// What the connection status strip says and offers, by connection state.

#include "tunnel/TunnelState.h"
#include "ui/Tone.h"

#include <QString>

#include <optional>

namespace tarvex {
class AppLocalizations;
}

namespace tarvex::strip {

enum class Action { None, Cancel, Retry };

struct Look {
    bool shown = false;
    QString text;
    Tone::Value tone = Tone::Muted;
    Action action = Action::None;
};

// Hidden while disconnected or connected. Connecting: "Connecting..." and
// " · " with the server's label when there is one, Cancel. Disconnecting:
// its text, no action. Error: the engine's text (two known codes get their
// messages, none gives "Error"), Retry.
Look lookOf(TunnelState state, const std::optional<QString>& lastError, const QString& serverLabel,
            const AppLocalizations& messages);

} // namespace tarvex::strip
