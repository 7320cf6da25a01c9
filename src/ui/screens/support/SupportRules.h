#pragma once
// Rules of the support screens: the form's check and the diagnostic context
// it sends, and how tickets, statuses and messages read.

#include "backend/AccountRecords.h"
#include "engine/TunnelConfig.h"
#include "support/SupportModels.h"
#include "tunnel/TunnelState.h"
#include "ui/Messages.h"
#include "ui/Tone.h"

#include <QString>

#include <optional>
#include <vector>

namespace tarvex::support {

constexpr int kDescriptionMin = 10;
constexpr int kDescriptionMax = 5000;

// At least 10 characters once the white space around it is gone.
bool descriptionAccepted(const QString& text);

// The problem types in the order the form offers them.
SupportType typeAt(int index);

// What the form sends about this client: the version, the tunnel's state,
// the active server (its address, SNI host and transport) when the index
// names one, and the account's e-mail and plan unless anonymous or unknown.
SupportContext contextFor(const QString& appVersion, TunnelState state, const std::vector<TunnelConfig>& configs,
                          int activeIndex, const std::optional<MeResponse>& me, bool anonymous);

struct StatusLook {
    Message label;      // none: show `text`
    QString text;
    Tone::Value tone = Tone::Muted;
};
StatusLook statusLook(const QString& status);

// The subject as sent, or "#" and the number when it is empty.
QString ticketTitle(const SupportTicketSummary& ticket, const AppLocalizations& m);
// "#7 — Subject" in the thread's heading, the subject as sent.
QString threadHeading(const SupportTicketSummary& ticket, const AppLocalizations& m);
// ticketAuthorSystem, ticketAuthorYou or ticketAuthorSupport.
Message authorMessage(const SupportTicketMessage& message);
// The tone of a message's bubble: the user's own, the support team's, the
// system's.
Tone::Value authorTone(const SupportTicketMessage& message);

} // namespace tarvex::support
