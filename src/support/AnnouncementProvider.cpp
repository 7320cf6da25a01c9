/*
 * Keeps the announcement list in step with the backend while reads and dismissals overlap.
 * Polling, a language change and a direct call all lead to refreshList, which replaces the list
 * only if the session, the language and the order of reads still fit when the answer arrives.
 * dismissAnnouncement removes an item at once and leaves a mark in closings_, which later answers
 * are filtered against. Both coroutines can outlive the object, so after a wait they go through a
 * QPointer and compare the poll's generation.
 */
#include "support/AnnouncementProvider.h"

#include "support/AccountLink.h"

#include "account/AccountSession.h"
#include "support/Log.h"
#include "core/Async.h"

namespace tarvex {

AnnouncementProvider::AnnouncementProvider(AppLifecycle& lifecycle, QObject* parent)
    : AnnouncementProvider(lifecycle, Options{}, parent)
{
}

AnnouncementProvider::AnnouncementProvider(AppLifecycle& lifecycle, Options options, QObject* parent)
    : QObject(parent), options_(options), poll_(lifecycle, options.pollPeriod, [this] { refresh(); })
{
}

AnnouncementProvider::~AnnouncementProvider() { dispose(); }

std::optional<Announcement> AnnouncementProvider::top() const
{
    if (items_.isEmpty())
        return std::nullopt;
    return items_.first();
}

QVariant AnnouncementProvider::topVariant() const
{
    const auto first = top();
    return first ? QVariant::fromValue(*first) : QVariant();
}

QVariantList AnnouncementProvider::itemsVariant() const
{
    QVariantList list;
    for (const Announcement& a : items_)
        list.append(QVariant::fromValue(a));
    return list;
}

void AnnouncementProvider::attachAccount(AccountSession* account)
{
    account_ = account;
    service_ = std::make_shared<AnnouncementService>(account, options_.requestLimit);
    // The account and the service are set before this call, because a refresh it starts needs
    // both. The closings go together with the list, so marks from one session cannot hide items in
    // another.
    if (poll_.followSession(accountlink::hasSession(account))) {
        items_.clear();
        closings_.clear();
        Q_EMIT changed();
    }
}

void AnnouncementProvider::dispose()
{
    if (polling())
        poll_.stop();
}

void AnnouncementProvider::refresh() { detach(refreshList(), lcSupport, "announcements refresh"); }

QCoro::Task<void> AnnouncementProvider::refreshList()
{
    if (!service_ || !accountlink::hasSession(account_.get()))
        co_return;
    QPointer<AnnouncementProvider> self(this);
    const quint64 generation = poll_.generation();
    // A copy of the shared pointer keeps the service alive during the request, even if
    // attachAccount replaces it meanwhile.
    const auto service = service_;
    const QString language = languageCode_;
    const LatestWins<void>::Turn turn = reads_.take();
    // Stamps start at 1 and grow with each read and each confirmed closing, so comparing two of
    // them tells which came first.
    const quint64 startedAt = ++clock_;
    readsInFlight_.insert(startedAt);
    std::optional<QList<Announcement>> list;
    try {
        auto pending = service->fetch(language);
        list = co_await std::move(pending);
    } catch (const std::exception& e) {
        qCDebug(lcSupport) << "announcements: list not refreshed:" << e.what();
    }
    if (!self)
        co_return;
    // Done for failed and outdated reads too: a stamp left behind would keep later closings from
    // ever being forgotten.
    self->readsInFlight_.erase(self->readsInFlight_.find(startedAt));
    if (list && self->poll_.generation() == generation && turn.current() && self->languageCode_ == language) {
        // Drops items whose closing is unanswered or was answered after this read began. If the
        // read has stamp 1 and the closing is confirmed with 2, the item is removed; a read with
        // stamp 3 shows what the backend lists.
        list->removeIf([&](const Announcement& a) {
            const auto closing = self->closings_.constFind(a.id);
            return closing != self->closings_.cend() && (!*closing || **closing > startedAt);
        });
        self->items_ = std::move(*list);
        Q_EMIT self->changed();
    }
    self->forgetSettledClosings();
}

void AnnouncementProvider::forgetSettledClosings()
{
    // With no read in flight the limit lies above every stamp given so far, so all confirmed
    // closings go. With read 1 in flight, a closing stamped 2 stays. Closings without a stamp are
    // kept in either case.
    const quint64 oldestRead = readsInFlight_.empty() ? clock_ + 1 : *readsInFlight_.begin();
    closings_.removeIf([&](const auto& closing) { return closing.value() && *closing.value() < oldestRead; });
}

void AnnouncementProvider::dismiss(const QString& id) { detach(dismissAnnouncement(id), lcSupport, "announcement dismissal"); }

QCoro::Task<void> AnnouncementProvider::dismissAnnouncement(QString id)
{
    items_.removeIf([&id](const Announcement& a) { return a.id == id; });
    Q_EMIT changed();
    if (!service_)
        co_return;
    QPointer<AnnouncementProvider> self(this);
    const quint64 generation = poll_.generation();
    const auto service = service_;
    // The empty stamp means the request is on its way; until it is answered, every arriving list
    // is filtered for this id.
    closings_.insert(id, std::nullopt);
    bool taken = false;
    try {
        auto pending = service->dismiss(id);
        taken = co_await std::move(pending);
    } catch (const std::exception& e) {
        qCDebug(lcSupport) << "announcements: dismissal not sent:" << e.what();
    }
    // After a sign-out the closings were already cleared, and a late answer must not put its mark
    // back.
    if (!self || self->poll_.generation() != generation)
        co_return;
    // Not taken: the backend still lists it, and the next read shows it again.
    if (taken)
        self->closings_.insert(id, ++self->clock_);
    else
        self->closings_.remove(id);
    self->forgetSettledClosings();
}

void AnnouncementProvider::setLanguage(const QString& code)
{
    if (code.isEmpty() || code == languageCode_)
        return;
    // Kept even when there is no session and the refresh ends at once, so the next read asks in
    // this language.
    languageCode_ = code;
    refresh();
}

} // namespace tarvex

#include "moc_AnnouncementProvider.cpp"
