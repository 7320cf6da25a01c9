#include "ui/screens/support/SupportTicketsViewModel.h"

#include "core/Async.h"
#include "core/Clock.h"
#include "l10n/L10n.h"
#include "support/SupportProvider.h"
#include "support/SupportService.h"
#include "ui/FormatRelativeTime.h"
#include "ui/Notices.h"
#include "ui/QmlTypes.h"
#include "ui/screens/support/SupportRules.h"
#include "ui/screens/support/SupportSlot.h"

#include <QLoggingCategory>

namespace tarvex {

namespace {

Q_LOGGING_CATEGORY(lcSupportScreen, "tarvex.ui.support")

QString statusTextOf(const support::StatusLook& look) { return look.label.isNull() ? look.text : look.label.text(); }

QString ago(const std::optional<QDateTime>& time, const Clock& clock)
{
    auto* l10n = L10n::instance();
    return time && l10n ? humanDelta(*time, clock.wallMs(), l10n->messages()) : QString();
}

} // namespace

// ---- the list ----

SupportTicketsViewModel::SupportTicketsViewModel(QObject* parent)
    : SupportTicketsViewModel(installedSupportService(), SystemClock::instance(), parent)
{
}

SupportTicketsViewModel::SupportTicketsViewModel(std::shared_ptr<SupportService> service, const Clock& clock,
                                                 QObject* parent)
    : QObject(parent), service_(std::move(service)), clock_(clock)
{
    state_.setEmptyText(TARVEX_MESSAGE(ticketsEmpty));
    state_.setFailureText(TARVEX_MESSAGE(ticketsListError));
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, [this] {
            rebuild();
            Q_EMIT changed();
        });
    detach(load(), lcSupportScreen, "ticket list load");
}

void SupportTicketsViewModel::refresh() { detach(load(), lcSupportScreen, "ticket list load"); }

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
        detach(load(), lcSupportScreen, "ticket list load");
}

QCoro::Task<void> SupportTicketsViewModel::load()
{
    state_.start();
    QCoro::Task<QList<SupportTicketSummary>> reading =
        [](std::shared_ptr<SupportService> service) -> QCoro::Task<QList<SupportTicketSummary>> {
        if (!service)
            throw SupportNotLoggedIn();
        co_return co_await service->listMyTickets();
    }(service_);
    std::optional<QList<SupportTicketSummary>> tickets;
    bool failed = false;
    try {
        QCoro::Task<std::optional<QList<SupportTicketSummary>>> latest = loads_.run(std::move(reading));
        tickets = co_await latest;
        if (!tickets)
            co_return; // replaced, or the screen is gone
    } catch (const std::exception&) {
        failed = true;
    }
    loaded_ = tickets.value_or(QList<SupportTicketSummary>{});
    rebuild();
    if (failed)
        state_.fail();
    else
        state_.finish(loaded_.size());
}

void SupportTicketsViewModel::rebuild()
{
    QList<QVariantMap> rows;
    for (const SupportTicketSummary& t : std::as_const(loaded_)) {
        const support::StatusLook look = support::statusLook(t.status);
        rows.push_back({{QStringLiteral("ticketId"), t.id},
                        {QStringLiteral("number"), t.number},
                        {QStringLiteral("title"), support::ticketTitle(t, currentMessages())},
                        {QStringLiteral("statusText"), statusTextOf(look)},
                        {QStringLiteral("statusTone"), int(look.tone)},
                        {QStringLiteral("updated"), ago(t.updatedAt, clock_)}});
    }
    tickets_.setRows(std::move(rows));
}

// ---- one thread ----

TicketThreadViewModel::TicketThreadViewModel(QObject* parent)
    : TicketThreadViewModel(installedSupportService(), SingletonSlot<SupportProvider>::get(), SystemClock::instance(), parent)
{
}

TicketThreadViewModel::TicketThreadViewModel(std::shared_ptr<SupportService> service, SupportProvider* badge,
                                             const Clock& clock, QObject* parent)
    : QObject(parent), service_(std::move(service)), badge_(badge), clock_(clock)
{
    state_.setEmptyText(TARVEX_MESSAGE(ticketsEmpty));
    state_.setFailureText(TARVEX_MESSAGE(ticketThreadError));
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, [this] {
            rebuild();
            Q_EMIT changed();
        });
}

void TicketThreadViewModel::setTicketId(const QString& id)
{
    // The first id loads even when it is empty: a ticket without one ends in
    // the error view instead of a spinner that waits for ever.
    if (id == ticketId_ && idGiven_)
        return;
    idGiven_ = true;
    ticketId_ = id;
    detach(load(), lcSupportScreen, "ticket load");
}

void TicketThreadViewModel::reload() { detach(load(), lcSupportScreen, "ticket load"); }

QCoro::Task<TicketThreadViewModel::LoadOutcome> TicketThreadViewModel::load(bool behind)
{
    if (behind)
        state_.startBehind();
    else
        state_.start();
    QCoro::Task<SupportTicketThread> reading =
        [](std::shared_ptr<SupportService> service, QString id) -> QCoro::Task<SupportTicketThread> {
        if (!service)
            throw SupportNotLoggedIn();
        // Without an id the path would name the ticket list.
        if (id.isEmpty())
            throw std::invalid_argument("a ticket without an id");
        co_return co_await service->getTicket(id);
    }(service_, ticketId_);
    std::optional<SupportTicketThread> thread;
    try {
        QCoro::Task<std::optional<SupportTicketThread>> latest = loads_.run(std::move(reading));
        thread = co_await latest;
        if (!thread)
            co_return LoadOutcome::Superseded; // replaced, or the screen is gone
    } catch (const std::exception&) {
    }
    const bool loaded = thread.has_value();
    if (!loaded && behind && thread_) {
        // A reload behind the thread shown (after a reply) keeps it: the
        // conversation and the composer stay until a load succeeds.
        state_.finish(messages_.rowCount());
        co_return LoadOutcome::Failed;
    }
    thread_ = std::move(thread);
    rebuild();
    // Reading the thread marked its replies read: the badge follows.
    if (loaded && badge_)
        badge_->refresh();
    Q_EMIT changed();
    if (loaded)
        state_.finish(messages_.rowCount());
    else
        state_.fail();
    co_return loaded ? LoadOutcome::Loaded : LoadOutcome::Failed;
}

void TicketThreadViewModel::rebuild()
{
    QList<QVariantMap> rows;
    if (thread_) {
        const support::StatusLook look = support::statusLook(thread_->ticket.status);
        heading_ = support::threadHeading(thread_->ticket, currentMessages());
        statusText_ = statusTextOf(look);
        statusTone_ = look.tone;
        closed_ = thread_->isClosed();
        for (const SupportTicketMessage& m : thread_->messages) {
            rows.push_back({{QStringLiteral("author"), support::authorMessage(m).text()},
                            {QStringLiteral("body"), m.body},
                            {QStringLiteral("time"), ago(m.createdAt, clock_)},
                            {QStringLiteral("mine"), m.isUser()},
                            {QStringLiteral("tone"), int(support::authorTone(m))}});
        }
    }
    messages_.setRows(std::move(rows));
}

bool TicketThreadViewModel::send(const QString& text)
{
    const QString reply = text.trimmed();
    if (reply.isEmpty() || sending_ || !service_ || ticketId_.isEmpty())
        return false;
    detach(post(reply), lcSupportScreen, "ticket reply");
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
        Notices::post(&AppLocalizations::ticketSendFailed);
        self->sending_ = false;
        Q_EMIT self->changed();
        co_return;
    }
    // The reply is there: the field empties. A reload that then fails keeps
    // the thread as shown and says so; the reply shows with the next load.
    Q_EMIT self->replyPosted();
    const LoadOutcome reloaded = co_await self->load(/*behind=*/true);
    if (!self)
        co_return;
    if (reloaded == LoadOutcome::Failed)
        Notices::post(&AppLocalizations::ticketSendFailed);
    self->sending_ = false;
    Q_EMIT self->changed();
}

} // namespace tarvex

#include "moc_SupportTicketsViewModel.cpp"
