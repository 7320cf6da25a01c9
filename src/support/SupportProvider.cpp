#include "support/SupportProvider.h"

#include "support/AccountLink.h"

#include "account/AccountSession.h"
#include "support/Log.h"
#include "core/Async.h"

namespace tarvex {

SupportProvider::SupportProvider(AppLifecycle& lifecycle, std::optional<QString> engineLog, QObject* parent)
    : SupportProvider(lifecycle, std::move(engineLog), Options{}, parent)
{
}

SupportProvider::SupportProvider(AppLifecycle& lifecycle, std::optional<QString> engineLog, Options options,
                                 QObject* parent)
    : QObject(parent), engineLog_(std::move(engineLog)), options_(options),
      poll_(lifecycle, options.pollPeriod, [this] { refresh(); })
{
}

SupportProvider::~SupportProvider() { dispose(); }

void SupportProvider::attachAccount(AccountSession* account)
{
    account_ = account;
    service_ = std::make_shared<SupportService>(account, engineLog_, options_.service);
    if (poll_.followSession(accountlink::hasSession(account)))
        setCount(0);
}

void SupportProvider::dispose()
{
    if (polling())
        poll_.stop();
}

void SupportProvider::setCount(int count)
{
    if (count == unreadCount_)
        return;
    unreadCount_ = count;
    Q_EMIT changed();
}

void SupportProvider::refresh() { detach(refreshCount(), lcSupport, "unread count refresh"); }

QCoro::Task<void> SupportProvider::refreshCount()
{
    if (!service_ || !accountlink::hasSession(account_.get()))
        co_return;
    QPointer<SupportProvider> self(this);
    const quint64 generation = poll_.generation();
    const auto service = service_;
    try {
        auto pending = service->getUnreadCount();
        const int count = co_await std::move(pending);
        if (self && self->poll_.generation() == generation)
            self->setCount(count);
    } catch (const std::exception& e) {
        qCDebug(lcSupport) << "support: unread count not refreshed:" << e.what();
    }
}

} // namespace tarvex

#include "moc_SupportProvider.cpp"
