/*
 * Holds the choices of the support form and files one ticket at a time. submit() is the gate: it
 * refuses while a ticket is on its way, checks the description and starts file(). That gathers the
 * context, sends the ticket and answers with submitted() or a failure notice. The submitting flag
 * also blocks the setters, so the choices shown stay those of the ticket being sent.
 */
#include "ui/screens/support/SupportFormViewModel.h"

#include "account/AccountProvider.h"
#include "backend/UserAgent.h"
#include "l10n/L10n.h"
#include "support/SupportProvider.h"
#include "support/SupportService.h"
#include "tunnel/TunnelProvider.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/support/SupportRules.h"
#include "ui/screens/support/SupportSlot.h"

namespace tarvex {

SupportFormViewModel::SupportFormViewModel(QObject* parent)
    : SupportFormViewModel(SingletonSlot<AccountProvider>::get(), SingletonSlot<TunnelProvider>::get(), installedSupportService(),
                           parent)
{
}

SupportFormViewModel::SupportFormViewModel(AccountProvider* account, TunnelProvider* tunnel,
                                           std::shared_ptr<SupportService> service, QObject* parent)
    : QObject(parent), account_(account), tunnel_(tunnel), service_(std::move(service))
{
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, &SupportFormViewModel::changed);
}

int SupportFormViewModel::maxLength() const { return support::kDescriptionMax; }

QString SupportFormViewModel::descriptionError() const
{
    const auto* l10n = L10n::instance();
    return descriptionRefused_ && l10n ? l10n->messages().supportDescriptionTooShort() : QString();
}

// Takes 0 to 2, the positions support::typeAt() maps. Setting the present index emits nothing, so
// a binding that writes back what it read does not loop.
void SupportFormViewModel::setTypeIndex(int index)
{
    if (submitting_ || index == typeIndex_ || index < 0 || index > 2)
        return;
    typeIndex_ = index;
    Q_EMIT changed();
}

void SupportFormViewModel::setAttachLogs(bool on)
{
    if (submitting_ || on == attachLogs_)
        return;
    attachLogs_ = on;
    Q_EMIT changed();
}

void SupportFormViewModel::setAnonymous(bool on)
{
    if (submitting_ || on == anonymous_)
        return;
    anonymous_ = on;
    Q_EMIT changed();
}

bool SupportFormViewModel::submit(const QString& description)
{
    if (submitting_)
        return false;
    const bool accepted = support::descriptionAccepted(description);
    descriptionRefused_ = !accepted;
    // Emitted before the return, so a refusal shows its text and an accepted description clears an
    // earlier one.
    Q_EMIT changed();
    if (!accepted || !service_)
        return false;
    // A QCoro task runs at once up to its first suspension, so the submitting flag is set inside
    // this call, before another press can come in.
    file(description.trimmed());
    return true;
}

QCoro::Task<void> SupportFormViewModel::file(QString description)
{
    QPointer<SupportFormViewModel> self(this);
    SupportContext context;
    if (tunnel_) {
        context = support::contextFor(UserAgent::userAgent(), tunnel_->state(), tunnel_->configs(), tunnel_->activeIndex(),
                                      account_ ? account_->me() : std::nullopt, anonymous_);
    } else {
        // Without a tunnel provider the state reads as disconnected, and -1 with an empty list
        // names no active server.
        context = support::contextFor(UserAgent::userAgent(), TunnelState::Disconnected, {}, -1,
                                      account_ ? account_->me() : std::nullopt, anonymous_);
    }
    // This copy keeps the service alive until the request ends, even when the form is destroyed
    // meanwhile.
    std::shared_ptr<SupportService> service = service_;
    submitting_ = true;
    Q_EMIT changed();
    const SupportSubmitResult result =
        co_await service->submitTicket(anonymous_, attachLogs_, context, description, support::typeAt(typeIndex_));
    // The form may be gone after the wait, so no member is used before this check.
    if (!self)
        co_return;
    self->submitting_ = false;
    Q_EMIT self->changed();
    auto* l10n = L10n::instance();
    if (!l10n)
        co_return;
    if (!result.ok) {
        Notices::post(&AppLocalizations::supportFailure);
        co_return;
    }
    Q_EMIT self->submitted(result.number ? static_cast<int>(*result.number) : 0);
}

} // namespace tarvex

#include "moc_SupportFormViewModel.cpp"
