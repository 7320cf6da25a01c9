#include "support/SupportProvider.h"

#include "support/AccountLink.h"
#include "support/Log.h"

#include <QTimer>

namespace tarvex {

SupportProvider::SupportProvider(AppLifecycle& lifecycle, std::optional<QString> engineLog, QObject* parent)
    : SupportProvider(lifecycle, std::move(engineLog), Options{}, parent)
{
}

SupportProvider::SupportProvider(AppLifecycle& lifecycle, std::optional<QString> engineLog, Options options,
                                 QObject* parent)
    : QObject(parent), lifecycle_(lifecycle), engineLog_(std::move(engineLog)), options_(options)
{
}

SupportProvider::~SupportProvider() { dispose(); }

void SupportProvider::attachAccount(AccountProvider* account)
{
    account_ = account;
    service_ = std::make_shared<SupportService>(account, engineLog_, options_.service);
    const bool signedIn = accountlink::hasSession(account);
    if (signedIn && !polling()) {
        startPolling();
        refresh();
    } else if (!signedIn && polling()) {
        stopPolling();
        setCount(0);
    }
}

void SupportProvider::startPolling()
{
    if (!lifecycleConnection_)
        lifecycleConnection_ = connect(&lifecycle_, &AppLifecycle::stateChanged, this, &SupportProvider::onLifecycle);
    delete pollTimer_;
    pollTimer_ = new QTimer(this);
    connect(pollTimer_, &QTimer::timeout, this, &SupportProvider::refresh);
    pollTimer_->start(options_.pollPeriod);
}

void SupportProvider::stopPolling()
{
    ++generation_;
    delete pollTimer_;
    pollTimer_ = nullptr;
    if (lifecycleConnection_)
        disconnect(lifecycleConnection_);
    lifecycleConnection_ = {};
}

void SupportProvider::dispose()
{
    if (polling() || lifecycleConnection_)
        stopPolling();
}

void SupportProvider::onLifecycle(AppLifecycle::State state)
{
    if (state == AppLifecycle::State::Resumed)
        refresh();
}

void SupportProvider::setCount(int count)
{
    if (count == unreadCount_)
        return;
    unreadCount_ = count;
    Q_EMIT changed();
}

void SupportProvider::refresh() { refreshCount(); }

QCoro::Task<void> SupportProvider::refreshCount()
{
    if (!service_ || !accountlink::hasSession(account_.data()))
        co_return;
    QPointer<SupportProvider> self(this);
    const quint64 generation = generation_;
    const auto service = service_;
    try {
        auto pending = service->getUnreadCount();
        const int count = co_await std::move(pending);
        if (self && self->generation_ == generation)
            self->setCount(count);
    } catch (const std::exception& e) {
        qCDebug(lcSupport) << "support: unread count not refreshed:" << e.what();
    }
}

} // namespace tarvex
