/*
 * Functions without state that shape what the form sends and how filed tickets read. Input outside
 * the known values falls to a default: an index without a case gives Connection, and an unknown
 * status is shown as received in the Muted tone.
 */
#include "ui/screens/support/SupportRules.h"

#include "l10n/Bidi.h"

namespace tarvex::support {

// Nine characters between blanks are refused, ten are accepted. size() counts UTF-16 units, so an
// emoji outside the basic plane counts as two.
bool descriptionAccepted(const QString& text) { return text.trimmed().size() >= kDescriptionMin; }

SupportType typeAt(int index)
{
    switch (index) {
    case 1:
        return SupportType::Billing;
    case 2:
        return SupportType::Other;
    default:
        return SupportType::Connection;
    }
}

SupportContext contextFor(const QString& appVersion, TunnelState state, const std::vector<TunnelConfig>& configs,
                          int activeIndex, const std::optional<MeResponse>& me, bool anonymous)
{
    SupportContext c;
    c.appVersion = appVersion;
    // "TunnelState.connected" gives "connected".
    c.tunnelState = tunnelStateText(state).section(QLatin1Char('.'), -1);
    // Compared as int and cast only afterwards, since -1 as std::size_t would be a huge index. An
    // index outside the list leaves the three server fields at their defaults.
    if (activeIndex >= 0 && activeIndex < static_cast<int>(configs.size())) {
        const TunnelConfig& active = configs[static_cast<std::size_t>(activeIndex)];
        c.activeServer = active.server;
        c.activeStrategy = active.sni;
        c.transport = active.transport;
    }
    // Anonymity withholds just these two fields; the version, the tunnel's state and the server
    // are sent either way.
    if (!anonymous && me) {
        c.email = me->email;
        c.plan = me->plan;
    }
    return c;
}

StatusLook statusLook(const QString& status)
{
    if (status == QLatin1String("open"))
        return {TARVEX_MESSAGE(ticketStatusOpen), {}, Tone::Accent};
    if (status == QLatin1String("pending"))
        return {TARVEX_MESSAGE(ticketStatusPending), {}, Tone::News};
    if (status == QLatin1String("resolved"))
        return {TARVEX_MESSAGE(ticketStatusResolved), {}, Tone::Settled};
    if (status == QLatin1String("closed"))
        return {TARVEX_MESSAGE(ticketStatusClosed), {}, Tone::Muted};
    return {{}, status, Tone::Muted};
}

QString ticketTitle(const SupportTicketSummary& ticket, const AppLocalizations& m)
{
    return ticket.subject.isEmpty() ? bidi::value(QStringLiteral("#") + QString::number(ticket.number), m)
                                    : ticket.subject;
}

QString threadHeading(const SupportTicketSummary& ticket, const AppLocalizations& m)
{
    return bidi::joined({QStringLiteral("#") + QString::number(ticket.number), ticket.subject},
                        QStringLiteral(" — "), m);
}

// The system test comes first here and in authorTone(), so the name and the tone of a message
// agree even if both tests were true of it.
Message authorMessage(const SupportTicketMessage& message)
{
    if (message.isSystem())
        return TARVEX_MESSAGE(ticketAuthorSystem);
    if (message.isUser())
        return TARVEX_MESSAGE(ticketAuthorYou);
    return TARVEX_MESSAGE(ticketAuthorSupport);
}

Tone::Value authorTone(const SupportTicketMessage& message)
{
    if (message.isSystem())
        return Tone::Muted;
    return message.isUser() ? Tone::Good : Tone::Warn;
}

} // namespace tarvex::support
