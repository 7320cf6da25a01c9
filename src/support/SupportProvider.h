#pragma once
// The number of unread support replies, polled every 60 s while the user is
// signed in and re-read on each return to the foreground. The root attaches
// it to the account at creation and again on every change of the account.

#include "account/AccountRef.h"
#include "support/SupportService.h"

#include "support/SessionPoll.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvex {

class AccountSession;

class SupportProvider final : public QObject {
    Q_OBJECT
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY changed)

public:
    struct Options {
        std::chrono::milliseconds pollPeriod = std::chrono::seconds(60);
        SupportService::Options service;
    };

    // `engineLog`: the engine's log file (engineLogPath), handed to every service.
    SupportProvider(AppLifecycle& lifecycle, std::optional<QString> engineLog, QObject* parent = nullptr);
    SupportProvider(AppLifecycle& lifecycle, std::optional<QString> engineLog, Options options, QObject* parent = nullptr);
    ~SupportProvider() override;
    Q_DISABLE_COPY_MOVE(SupportProvider)

    int unreadCount() const { return unreadCount_; }
    bool polling() const { return poll_.running(); }

    // The service of the attached account, for the support screens; none
    // before the first attachment.
    std::shared_ptr<SupportService> service() const { return service_; }
    // The engine's log file; none where the local-data folder is unknown.
    const std::optional<QString>& engineLog() const { return engineLog_; }

    // Keeps `account`, makes a new service for it, and starts polling at a
    // sign-in (reading the count at once) or stops it at a sign-out (the
    // count drops to 0).
    void attachAccount(AccountSession* account);

    // Re-reads the count; failures keep the previous count. A result that
    // arrives after a sign-out is dropped.
    QCoro::Task<void> refreshCount();
    // From QML (the main window's account tab, the return from the ticket list).
    Q_INVOKABLE void refresh();

    // Stops polling.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    void setCount(int count);

    std::optional<QString> engineLog_;
    Options options_;
    AccountRef<AccountSession> account_;
    std::shared_ptr<SupportService> service_;
    int unreadCount_ = 0;
    // A count read before the last stop of polling is dropped.
    SessionPoll poll_;
};

} // namespace tarvex
