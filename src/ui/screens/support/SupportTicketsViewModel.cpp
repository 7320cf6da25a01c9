#include "ui/screens/support/SupportTicketsViewModel.h"

#include "core/Clock.h"
#include "l10n/L10n.h"
#include "support/SupportProvider.h"
#include "support/SupportService.h"
#include "ui/FormatRelativeTime.h"
#include "ui/Notices.h"
#include "ui/QmlTypes.h"
#include "ui/screens/support/SupportRules.h"

namespace tarvex {

namespace {

std::shared_ptr<SupportService> sharedService()
{
    SupportProvider* provider = SingletonSlot<SupportProvider>::get();
    return provider ? provider->service() : nullptr;
}

QString message(const QString& key)
{
    auto* l10n = L10n::instance();
    return l10n && !key.isEmpty() ? l10n->adaptor()->property(key.toLatin1().constData()).toString() : QString();
}

QString statusTextOf(const support::StatusLook& look) { return look.labelKey.isEmpty() ? look.text : message(look.labelKey); }

QString ago(const std::optional<QDateTime>& time, const Clock& clock)
{
    auto* l10n = L10n::instance();
    return time && l10n ? humanDelta(*time, clock.wallMs(), l10n->messages()) : QString();
}

} // namespace

// ---- the list ----

SupportTicketsViewModel::SupportTicketsViewModel(QObject* parent)
    : SupportTicketsViewModel(sharedService(), SystemClock::instance(), parent)
{
}

SupportTicketsViewModel::SupportTicketsViewModel(std::shared_ptr<SupportService> service, const Clock& clock,
                                                 QObject* parent)
    : QObject(parent), service_(std::move(service)), clock_(clock)
{
    load();
}

void SupportTicketsViewModel::refresh() { load(); }

void SupportTicketsViewModel::open(int row)
{
    if (row < 0 || row >= tickets_.rowCount())
        return;
    threadOpen_ = true;
    Q_EMIT openThread(tickets_.rows().at(row).value(QStringLiteral("ticketId")).toString());
}

void SupportTicketsViewModel::returned()
{
    // A status changed in the thread shows at once.
    if (std::exchange(threadOpen_, false))
        load();
}

QCoro::Task<void> SupportTicketsViewModel::load()
{
    QPointer<SupportTicketsViewModel> self(this);
    const quint64 mine = ++loads_;
    std::shared_ptr<SupportService> service = service_;
    loading_ = true;
    Q_EMIT changed();
    std::optional<QList<SupportTicketSummary>> tickets;
    try {
        if (!service)
            throw SupportNotLoggedIn();
        tickets = co_await service->listMyTickets();
    } catch (const std::exception&) {
    }
    if (!self || self->loads_ != mine)
        co_return;
    self->loading_ = false;
    self->failed_ = !tickets;
    QList<QVariantMap> rows;
    if (tickets) {
        for (const SupportTicketSummary& t : *tickets) {
            const support::StatusLook look = support::statusLook(t.status);
            rows.push_back({{QStringLiteral("ticketId"), t.id},
                            {QStringLiteral("number"), t.number},
                            {QStringLiteral("title"), support::ticketTitle(t)},
                            {QStringLiteral("statusText"), statusTextOf(look)},
                            {QStringLiteral("statusColor"), static_cast<int>(look.color)},
                            {QStringLiteral("updated"), ago(t.updatedAt, self->clock_)}});
        }
    }
    self->tickets_.setRows(std::move(rows));
    Q_EMIT self->changed();
}

// ---- one thread ----

TicketThreadViewModel::TicketThreadViewModel(QObject* parent)
    : TicketThreadViewModel(sharedService(), SingletonSlot<SupportProvider>::get(), SystemClock::instance(), parent)
{
}

TicketThreadViewModel::TicketThreadViewModel(std::shared_ptr<SupportService> service, SupportProvider* badge,
                                             const Clock& clock, QObject* parent)
    : QObject(parent), service_(std::move(service)), badge_(badge), clock_(clock)
{
}

void TicketThreadViewModel::setTicketId(const QString& id)
{
    if (id == ticketId_)
        return;
    ticketId_ = id;
    load();
}

void TicketThreadViewModel::reload() { load(); }

QCoro::Task<void> TicketThreadViewModel::load()
{
    QPointer<TicketThreadViewModel> self(this);
    const quint64 mine = ++loads_;
    std::shared_ptr<SupportService> service = service_;
    const QString id = ticketId_;
    loading_ = true;
    Q_EMIT changed();
    std::optional<SupportTicketThread> thread;
    try {
        if (!service)
            throw SupportNotLoggedIn();
        thread = co_await service->getTicket(id);
    } catch (const std::exception&) {
    }
    if (!self || self->loads_ != mine)
        co_return;
    self->loading_ = false;
    self->loaded_ = thread.has_value();
    QList<QVariantMap> rows;
    if (thread) {
        const support::StatusLook look = support::statusLook(thread->ticket.status);
        self->heading_ = support::threadHeading(thread->ticket);
        self->statusText_ = statusTextOf(look);
        self->statusColor_ = static_cast<int>(look.color);
        self->closed_ = thread->isClosed();
        for (const SupportTicketMessage& m : thread->messages) {
            rows.push_back({{QStringLiteral("author"), message(support::authorKey(m))},
                            {QStringLiteral("body"), m.body},
                            {QStringLiteral("time"), ago(m.createdAt, self->clock_)},
                            {QStringLiteral("kind"), m.isUser() ? 0 : m.isSystem() ? 2 : 1}});
        }
        // Reading the thread marked its replies read: the badge follows.
        if (self->badge_)
            self->badge_->refresh();
    }
    self->messages_.setRows(std::move(rows));
    Q_EMIT self->changed();
}

bool TicketThreadViewModel::send(const QString& text)
{
    const QString reply = text.trimmed();
    if (reply.isEmpty() || sending_ || !service_ || ticketId_.isEmpty())
        return false;
    post(reply);
    return true;
}

QCoro::Task<void> TicketThreadViewModel::post(QString text)
{
    QPointer<TicketThreadViewModel> self(this);
    std::shared_ptr<SupportService> service = service_;
    sending_ = true;
    Q_EMIT changed();
    bool posted = false;
    try {
        co_await service->postMessage(ticketId_, text);
        posted = true;
    } catch (const std::exception&) {
    }
    if (!self)
        co_return;
    if (!posted) {
        // The field keeps the text, so nothing typed is lost.
        if (auto* l10n = L10n::instance())
            Notices::instance()->show(l10n->messages().ticketSendFailed());
        self->sending_ = false;
        Q_EMIT self->changed();
        co_return;
    }
    // The reply is there: the field empties even when the reload then
    // fails, which shows the thread's error view rather than a failed send.
    Q_EMIT self->replyPosted();
    co_await self->load();
    if (!self)
        co_return;
    self->sending_ = false;
    Q_EMIT self->changed();
}

} // namespace tarvex
