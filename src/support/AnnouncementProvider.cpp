#include "support/AnnouncementProvider.h"

#include "support/AccountLink.h"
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

void AnnouncementProvider::attachAccount(AccountProvider* account)
{
    account_ = account;
    service_ = std::make_shared<AnnouncementService>(account, options_.requestLimit);
    if (poll_.followSession(accountlink::hasSession(account))) {
        items_.clear();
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
    if (!service_ || !accountlink::hasSession(account_.data()))
        co_return;
    QPointer<AnnouncementProvider> self(this);
    const quint64 generation = poll_.generation();
    const auto service = service_;
    try {
        auto pending = service->fetch(languageCode_);
        QList<Announcement> list = co_await std::move(pending);
        if (!self || self->poll_.generation() != generation)
            co_return;
        self->items_ = std::move(list);
        Q_EMIT self->changed();
    } catch (const std::exception& e) {
        qCDebug(lcSupport) << "announcements: list not refreshed:" << e.what();
    }
}

void AnnouncementProvider::dismiss(const QString& id) { dismissAnnouncement(id); }

QCoro::Task<void> AnnouncementProvider::dismissAnnouncement(QString id)
{
    items_.removeIf([&id](const Announcement& a) { return a.id == id; });
    Q_EMIT changed();
    if (!service_)
        co_return;
    const auto service = service_;
    try {
        auto pending = service->dismiss(id);
        co_await std::move(pending);
    } catch (const std::exception& e) {
        qCDebug(lcSupport) << "announcements: dismissal not sent:" << e.what();
    }
}

void AnnouncementProvider::setLanguage(const QString& code)
{
    if (code.isEmpty() || code == languageCode_)
        return;
    languageCode_ = code;
    refresh();
}

} // namespace tarvex

#include "moc_AnnouncementProvider.cpp"
