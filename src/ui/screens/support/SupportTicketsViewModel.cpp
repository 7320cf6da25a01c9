/*
 * Runs the ticket list and a single thread over the support service. Each view model hands its
 * reads to a loader whose callbacks store or drop the records and rebuild the rows. The records
 * are kept beside the rows because the rows hold finished text, which a language change has to
 * make anew. In a thread, send() starts post(), which posts the reply and then loads the thread
 * again behind the one shown.
 */
#include "ui/screens/support/SupportTicketsViewModel.h"

#include "core/Async.h"
#include "core/Clock.h"
#include "l10n/L10n.h"
#include "support/SupportProvider.h"
#include "support/SupportService.h"
#include "ui/FormatRelativeTime.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/support/SupportRules.h"
#include "ui/screens/support/SupportSlot.h"

#include <QLoggingCategory>

namespace tarvex {

namespace {

Q_LOGGING_CATEGORY(lcSupportScreen, "tarvex.ui.support")

QString statusTextOf(const support::StatusLook& look) { return look.label.isNull() ? look.text : look.label.text(); }

// Empty without a time or a language. The age is worked out against the clock when the rows are
// built, so it stands still until the next rebuild().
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

// Loads at once, unlike the thread below, which waits for its id. The first callback stores a
// loaded list and reports its size, the second drops the list held; both use `this`, and `clock`
// must outlive the object.
SupportTicketsViewModel::SupportTicketsViewModel(std::shared_ptr<SupportService> service, const Clock& clock,
                                                 QObject* parent)
    : QObject(parent), service_(std::move(service)), clock_(clock),
      loads_(state_, lcSupportScreen, "ticket list load",
             [this](QList<SupportTicketSummary> tickets) {
                 loaded_ = std::move(tickets);
                 rebuild();
                 return LoadShown::rows(loaded_.size());
             },
             [this] {
                 loaded_.clear();
                 rebuild();
             })
{
    state_.setEmptyText(TARVEX_MESSAGE(ticketsEmpty));
    state_.setFailureText(TARVEX_MESSAGE(ticketsListError));
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, [this] {
            // The title, status and time are stored in the rows as text, so the signal alone would
            // leave them in the old language.
            rebuild();
            Q_EMIT changed();
        });
    detach(load(), lcSupportScreen, "ticket list load");
}

void SupportTicketsViewModel::refresh() { detach(load(), lcSupportScreen, "ticket list load"); }

// The id comes from the rows shown, so `row` means what the user sees; an index outside them does
// nothing.
void SupportTicketsViewModel::open(int row)
{
    if (row < 0 || row >= tickets_.rowCount())
        return;
    threadOpen_ = true;
    Q_EMIT openThread(tickets_.rows().at(row).ticketId);
}

// The flag is cleared as it is read: a second call, or one without a thread opened from this list,
// loads nothing.
void SupportTicketsViewModel::returned()
{
    // A status changed in the thread shows at once.
    if (std::exchange(threadOpen_, false))
        detach(load(), lcSupportScreen, "ticket list load");
}

QCoro::Task<void> SupportTicketsViewModel::load()
{
    // The lambda takes the service as a parameter and captures nothing. Parameters are moved into
    // the coroutine's frame, while captures would die with the temporary lambda at the end of this
    // statement, before the read is done. A missing service throws inside the task, so it reaches
    // the loader like a failed read.
    QCoro::Task<QList<SupportTicketSummary>> reading =
        [](std::shared_ptr<SupportService> service) -> QCoro::Task<QList<SupportTicketSummary>> {
        if (!service)
            throw SupportNotLoggedIn();
        co_return co_await service->listMyTickets();
    }(service_);
    QCoro::Task<LoadOutcome> loading = loads_.run(std::move(reading));
    co_await loading;
}

void SupportTicketsViewModel::rebuild()
{
    QList<TicketRow> rows;
    for (const SupportTicketSummary& t : std::as_const(loaded_)) {
        const support::StatusLook look = support::statusLook(t.status);
        rows.push_back({t.id, t.number, support::ticketTitle(t, currentMessages()), statusTextOf(look), int(look.tone),
                        ago(t.updatedAt, clock_)});
    }
    tickets_.setRows(std::move(rows));
}

// ---- one thread ----

TicketThreadViewModel::TicketThreadViewModel(QObject* parent)
    : TicketThreadViewModel(installedSupportService(), SingletonSlot<SupportProvider>::get(), SystemClock::instance(), parent)
{
}

// Starts no load, since the ticket's id is not known yet; setTicketId() starts the first one.
// `badge` may be null, and then no badge is refreshed.
TicketThreadViewModel::TicketThreadViewModel(std::shared_ptr<SupportService> service, SupportProvider* badge,
                                             const Clock& clock, QObject* parent)
    : QObject(parent), service_(std::move(service)), badge_(badge), clock_(clock),
      loads_(state_, lcSupportScreen, "ticket load",
             [this](SupportTicketThread thread) {
                 thread_ = std::move(thread);
                 rebuild();
                 // Reading the thread marked its replies read: the badge follows.
                 if (badge_)
                     badge_->refresh();
                 Q_EMIT changed();
                 // Counted after rebuild(), so the number is that of the messages now in the
                 // model.
                 return LoadShown::rows(messages_.rowCount());
             },
             [this] {
                 thread_.reset();
                 rebuild();
                 Q_EMIT changed();
             })
{
    state_.setEmptyText(TARVEX_MESSAGE(ticketsEmpty));
    state_.setFailureText(TARVEX_MESSAGE(ticketsListError));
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
    // Tells "no id yet" from "an empty id", which look alike in ticketId_: a first \"\" starts a
    // load that ends in the exception for an empty id, and a second \"\" does nothing.
    idGiven_ = true;
    ticketId_ = id;
    detach(load(), lcSupportScreen, "ticket load");
}

void TicketThreadViewModel::reload() { detach(load(), lcSupportScreen, "ticket load"); }

// Returns the outcome because post() has to know whether its reload failed; setTicketId() and
// reload() make no use of it.
QCoro::Task<LoadOutcome> TicketThreadViewModel::load(bool behind)
{
    // Parameters again in place of captures, for the lifetime reason given at the list's load. The
    // id is a copy, so a later setTicketId() does not alter a read under way.
    QCoro::Task<SupportTicketThread> reading =
        [](std::shared_ptr<SupportService> service, QString id) -> QCoro::Task<SupportTicketThread> {
        if (!service)
            throw SupportNotLoggedIn();
        // Without an id the path would name the ticket list.
        if (id.isEmpty())
            throw std::invalid_argument("a ticket without an id");
        co_return co_await service->getTicket(id);
    }(service_, ticketId_);
    // A reload behind the thread shown (after a reply) keeps it when it
    // fails: the conversation and the composer stay until a load succeeds.
    QCoro::Task<LoadOutcome> loading =
        loads_.run(std::move(reading), behind ? ListLoad<SupportTicketThread>::Start::Behind
                                              : ListLoad<SupportTicketThread>::Start::Fresh);
    co_return co_await loading;
}

// Emits nothing itself: the heading, status and closed flag have no signal from the model, so each
// caller emits changed() afterwards.
void TicketThreadViewModel::rebuild()
{
    QList<MessageRow> rows;
    if (thread_) {
        const support::StatusLook look = support::statusLook(thread_->ticket.status);
        heading_ = support::threadHeading(thread_->ticket, currentMessages());
        statusText_ = statusTextOf(look);
        statusTone_ = look.tone;
        closed_ = thread_->isClosed();
        for (const SupportTicketMessage& m : thread_->messages) {
            rows.push_back({support::authorMessage(m).text(), m.body, ago(m.createdAt, clock_), m.isUser(),
                            int(support::authorTone(m))});
        }
    }
    messages_.setRows(std::move(rows));
}

// True means that the reply is on its way, not that it arrived; replyPosted() tells that, and
// until then the field should keep its text. Blanks, a reply still being sent, a missing service
// and an empty id give false.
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
    // Both are copied because the screen may close during the wait: the service stays alive for
    // the request, and the id stays that of the ticket the reply was written for.
    std::shared_ptr<SupportService> service = service_;
    const QString id = ticketId_;
    sending_ = true;
    Q_EMIT changed();
    // The catch blocks only log; this flag carries the failure out to one shared path for both
    // kinds of exception.
    bool posted = false;
    try {
        co_await service->postMessage(id, text);
        posted = true;
    } catch (const std::exception& e) {
        qCInfo(lcSupportScreen).noquote() << "ticket reply failed:" << e.what();
    } catch (...) {
        qCInfo(lcSupportScreen) << "ticket reply failed";
    }
    if (!posted) {
        // Told wherever the user is now, the screen closed or not; the field
        // keeps the text, so nothing typed is lost.
        Notices::post(&AppLocalizations::ticketSendFailed);
        if (self) {
            self->sending_ = false;
            Q_EMIT self->changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    // The reply is there: the field empties. A reload that then fails keeps
    // the thread as shown and says so; the reply shows with the next load.
    Q_EMIT self->replyPosted();
    // The sending flag stays set through this reload, so send() refuses a second reply until the
    // reload for the first has ended.
    QCoro::Task<LoadOutcome> reloading = self->load(/*behind=*/true);
    const LoadOutcome reloaded = co_await reloading;
    if (reloaded.failed())
        Notices::post(&AppLocalizations::ticketSendFailed);
    // A closed load or a destroyed screen ends here, before the members are touched.
    if (reloaded.closed || !self)
        co_return;
    self->sending_ = false;
    Q_EMIT self->changed();
}

} // namespace tarvex

#include "moc_SupportTicketsViewModel.cpp"
