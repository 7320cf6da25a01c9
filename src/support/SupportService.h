#pragma once
// The client of the backend's support endpoints for the signed-in account:
// the unread count, the ticket list, one thread, a reply, and a new ticket
// with its diagnostic context and, when asked, the end of the engine log.
//
// Every request goes to the account's server URL in use (no fallbacks),
// inside the account's authorised call (one refresh and one repeat after a
// 401), and is limited to 15 s as a whole. The service may be dropped while
// its calls are in flight.

#include "account/AccountRef.h"
#include "support/SupportModels.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvex {

class AccountSession;
class HttpClient;
struct BufferedReply;

class SupportService final {
public:
    struct Options {
        std::chrono::milliseconds requestLimit{15000};
        std::chrono::milliseconds headLimit{15000};
        int logTailLines = 500;
        qint64 logWindowBytes = 2 * 1024 * 1024;
    };

    // `engineLog`: the engine's log file; none when there is no local-data folder.
    SupportService(AccountSession* account, std::optional<QString> engineLog);
    SupportService(AccountSession* account, std::optional<QString> engineLog, Options options);
    Q_DISABLE_COPY_MOVE(SupportService)

    // A server URL and a session.
    bool signedIn() const;

    // 0 without a request while signed out.
    QCoro::Task<int> getUnreadCount();
    // The next three throw SupportNotLoggedIn while signed out, and pass on
    // every other failure (SupportHttpError, ApiException "unauthorized",
    // AuthException, HttpFailure, JsonError, FormatFailure).
    QCoro::Task<QList<SupportTicketSummary>> listMyTickets();
    QCoro::Task<SupportTicketThread> getTicket(QString id);
    QCoro::Task<void> postMessage(QString id, QString body);
    // Never throws: every failure gives `ok` false.
    QCoro::Task<SupportSubmitResult> submitTicket(bool anonymous, bool attachLogs, SupportContext context,
                                                  QString description, SupportType type);

    // The last lines of the engine log, read off the UI thread; none when
    // there is no log, it is empty or it cannot be read.
    QCoro::Task<std::optional<QString>> readDesktopLogTail();

    // A ticket id as one path segment: letters, digits and -_.!~*'() stay.
    static QString encodeId(const QString& id);

private:
    QCoro::Task<BufferedReply> send(QByteArray method, QString path, std::optional<Json> body);

    AccountRef<AccountSession> account_;
    std::optional<QString> engineLog_;
    Options options_;
    std::shared_ptr<HttpClient> client_;
};

} // namespace tarvex
