#include "support/SupportService.h"

#include "support/AccountLink.h"
#include "support/SupportHttp.h"
#include "support/Log.h"
#include "support/LogTail.h"

#include "backend/UserAgentClient.h"
#include "core/Worker.h"

#include <QCoroFuture>
#include <QUrl>

namespace tarvex {

namespace {

// Everything a request needs, copied out of the service before the first
// suspension, so that the service may be gone by the time it is sent.
struct Target {
    AccountRef<AccountSession> account;
    std::shared_ptr<HttpClient> client;
    std::chrono::milliseconds limit;
};

QCoro::Task<BufferedReply> sendAs(Target target, QByteArray method, QString path, std::optional<Json> body)
{
    if (!accountlink::signedIn(target.account.get()))
        throw SupportNotLoggedIn();
    AuthorisedRequest request;
    request.account = target.account;
    request.client = std::move(target.client);
    request.method = std::move(method);
    request.path = std::move(path);
    request.body = std::move(body);
    request.limit = target.limit;
    request.refuse = [](int status) { throw SupportHttpError(status); };
    auto pending = sendAuthorised(std::move(request));
    co_return co_await std::move(pending);
}

std::optional<QString> readTailNow(const std::optional<QString>& path, int lines, qint64 window)
{
    if (!path)
        return std::nullopt;
    try {
        std::optional<QString> tail = readLogTail(*path, lines, window);
        if (tail && tail->isEmpty())
            return std::nullopt;
        return tail;
    } catch (const std::exception& e) {
        qCInfo(lcSupport) << "support: engine log not attached:" << e.what();
        return std::nullopt;
    }
}

} // namespace

SupportService::SupportService(AccountSession* account, std::optional<QString> engineLog)
    : SupportService(account, std::move(engineLog), Options{})
{
}

SupportService::SupportService(AccountSession* account, std::optional<QString> engineLog, Options options)
    : account_(account), engineLog_(std::move(engineLog)), options_(options),
      client_(std::make_shared<UserAgentClient>(options.headLimit))
{
}

bool SupportService::signedIn() const { return accountlink::signedIn(account_.get()); }

QString SupportService::encodeId(const QString& id)
{
    return encodePathSegment(id);
}

QCoro::Task<BufferedReply> SupportService::send(QByteArray method, QString path, std::optional<Json> body)
{
    return sendAs(Target{account_, client_, options_.requestLimit}, std::move(method), std::move(path), std::move(body));
}

QCoro::Task<int> SupportService::getUnreadCount()
{
    if (!signedIn())
        co_return 0;
    auto pending = send("GET", QStringLiteral("/v1/support/unread-count"), std::nullopt);
    const BufferedReply reply = co_await std::move(pending);
    co_return supportUnreadCountFromJson(AccountService::jsonObject(reply));
}

QCoro::Task<QList<SupportTicketSummary>> SupportService::listMyTickets()
{
    auto pending = send("GET", QStringLiteral("/v1/support/tickets?status=all"), std::nullopt);
    const BufferedReply reply = co_await std::move(pending);
    co_return supportTicketsFromJson(AccountService::jsonObject(reply));
}

QCoro::Task<SupportTicketThread> SupportService::getTicket(QString id)
{
    auto pending = send("GET", QStringLiteral("/v1/support/tickets/") + encodeId(id), std::nullopt);
    const BufferedReply reply = co_await std::move(pending);
    co_return SupportTicketThread::fromJson(AccountService::jsonObject(reply));
}

QCoro::Task<void> SupportService::postMessage(QString id, QString body)
{
    Json payload = Json::object();
    payload["body"] = body.toStdString();
    auto pending = send("POST", QStringLiteral("/v1/support/tickets/") + encodeId(id) + QStringLiteral("/messages"),
                        std::move(payload));
    co_await std::move(pending);
}

QCoro::Task<std::optional<QString>> SupportService::readDesktopLogTail()
{
    const auto path = engineLog_;
    const int lines = options_.logTailLines;
    const qint64 window = options_.logWindowBytes;
    QFuture<std::optional<QString>> tail = runOnWorker([path, lines, window] { return readTailNow(path, lines, window); });
    co_return co_await tail;
}

QCoro::Task<SupportSubmitResult> SupportService::submitTicket(bool anonymous, bool attachLogs, SupportContext context,
                                                              QString description, SupportType type)
{
    if (!signedIn())
        co_return SupportSubmitResult{};
    const Target target{account_, client_, options_.requestLimit};
    Json body = Json::object();
    body["subject"] = supportSubjectFor(type, description).toStdString();
    body["category"] = supportCategory(type).toStdString();
    body["body"] = description.toStdString();
    if (anonymous)
        body["anonymous"] = true;
    if (const Json map = context.toMap(); !map.empty())
        body["context"] = map;

    std::optional<QString> logs;
    if (attachLogs) {
        auto reading = readDesktopLogTail();
        logs = co_await std::move(reading);  // `this` is not used after this point
    }
    if (logs && !logs->isEmpty())
        body["logs"] = logs->toStdString();

    SupportSubmitResult result;
    try {
        auto pending = sendAs(target, "POST", QStringLiteral("/v1/support/tickets"), std::move(body));
        const BufferedReply reply = co_await std::move(pending);
        result.ok = true;
        try {
            result.number = supportTicketNumberFromJson(json::parse(reply.text));
        } catch (const std::exception&) {
            // An accepted ticket whose reply cannot be read has no number.
        }
    } catch (const std::exception& e) {
        qCInfo(lcSupport) << "support: ticket submission failed:" << e.what();
    }
    co_return result;
}

} // namespace tarvex
