/*
 * Posts a description of a failed connection to the backend as JSON and turns whatever goes wrong
 * into one log line. A report first asks the target source for the URL, token and session stop,
 * then builds the request, runs it through post() under a time limit and sorts the outcome into
 * answered, failed or timed out. The target is read once, before the first suspension, so a report
 * stays with the session it started in. From the first co_await on, the coroutine works on local
 * copies and no longer needs the reporter.
 */
#include "account/ClientErrorReporter.h"

#include "account/AccountProvider.h"
#include "account/Log.h"
#include "backend/AccountService.h"
#include "backend/UserAgent.h"
#include "backend/UserAgentClient.h"
#include "core/TimeLimit.h"

namespace tarvex {

std::shared_ptr<ClientErrorReporter> ClientErrorReporter::create(TargetSource target, std::chrono::milliseconds limit)
{
    // The constructor is private, so std::make_shared cannot reach it. The object must still be
    // owned by a shared_ptr, because callback() calls shared_from_this().
    return std::shared_ptr<ClientErrorReporter>(new ClientErrorReporter(std::move(target), limit));
}

std::shared_ptr<ClientErrorReporter> ClientErrorReporter::forAccount(const AccountProvider& account,
                                                                     std::chrono::milliseconds limit)
{
    // The account state object lives as long as the process.
    const AccountProvider* source = &account;
    // The lambda runs at the start of each report, so a changed server URL, session or token is
    // picked up without making a new reporter.
    return create(
        [source]() -> std::optional<Target> {
            const std::optional<QString>& url = source->serverUrl();
            // The locked pointer keeps the session alive until its token and stop are in the
            // target.
            const std::shared_ptr<SessionScope> scope = source->scope().lock();
            if (!url || url->isEmpty() || !scope || scope->closed())
                return std::nullopt;
            return Target{*url, scope->tokens().accessToken, scope->abort()};
        },
        limit);
}

ClientErrorReporter::ClientErrorReporter(TargetSource target, std::chrono::milliseconds limit)
    : target_(std::move(target)), limit_(limit), client_(std::make_shared<UserAgentClient>())
{
}

ClientErrorReporter::~ClientErrorReporter() = default;

Json ClientErrorReporter::reportBody(const QString& message, const std::optional<QString>& serverAddr,
                                     const std::optional<QString>& sni)
{
    Json body = Json::object();
    body["message"] = message.toStdString();
    if (serverAddr && !serverAddr->isEmpty())
        body["server_addr"] = serverAddr->toStdString();
    if (sni && !sni->isEmpty())
        body["sni"] = sni->toStdString();
    body["client_version"] = UserAgent::userAgent().toStdString();
    body["platform"] = UserAgent::platform().toStdString();
    return body;
}

namespace {

// The failure text, or none when the backend answered (whatever its status).
// Never throws, so that the time limit sees every outcome at once.
QCoro::Task<std::optional<QString>> post(std::shared_ptr<UserAgentClient> client, HttpRequest request)
{
    try {
        QCoro::Task<HttpResponse> sending = client->send(std::move(request));
        HttpResponse response = co_await sending;
        // The body is read to its end and dropped, so that an error while reading it counts as a
        // failure too.
        QCoro::Task<QByteArray> reading = response.readAll();
        co_await reading;
    } catch (const std::exception& e) {
        co_return QString::fromUtf8(e.what());
    } catch (...) {
        co_return QStringLiteral("unknown failure");
    }
    co_return std::nullopt;
}

void logFailure(const QString& failure)
{
    qCWarning(lcAccount).noquote() << QStringLiteral("ClientErrorReporter: report failed: ") + failure;
}

} // namespace

QCoro::Task<void> ClientErrorReporter::report(QString message, std::optional<QString> serverAddr,
                                              std::optional<QString> sni)
{
    // An empty TargetSource counts as no target; calling an empty std::function would throw.
    const std::optional<Target> target = target_ ? target_() : std::nullopt;
    if (!target || target->serverUrl.isEmpty() || target->accessToken.isEmpty())
        co_return;
    // The reporter may be replaced while the report is under way.
    std::shared_ptr<UserAgentClient> client = client_;
    const std::chrono::milliseconds limit = limit_;
    std::optional<QString> failure;
    try {
        // Built inside the try, so that a standard exception from here is logged like a failed
        // send.
        HttpRequest request = AccountService::buildRequest(
            target->serverUrl, AccountService::Call::post(QStringLiteral("/v1/support/client-errors"),
                                                          reportBody(message, serverAddr, sni), target->accessToken));
        // Stopped at the limit, or when the session ends first.
        std::shared_ptr<Abort> stop = Abort::within(target->sessionAbort);
        // The same stop goes to the request and to awaitWithin, so that running out of time also
        // ends the request.
        request.cancel = stop;
        QCoro::Task<std::optional<QString>> posting = post(client, std::move(request));
        QCoro::Task<std::optional<std::optional<QString>>> limited = awaitWithin(std::move(posting), limit, stop);
        // No outer value means the limit ran out, logged as "timed out after 5000 ms" with the
        // default limit. An outer value holding none means the backend answered; one holding text
        // is the failure.
        const std::optional<std::optional<QString>> outcome = co_await limited;
        if (!outcome)
            failure = QStringLiteral("timed out after ") + QString::number(limit.count()) + QStringLiteral(" ms");
        else
            failure = *outcome;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (failure)
        logFailure(*failure);
}

std::function<void(const QString&, const std::optional<QString>&, const std::optional<QString>&)>
ClientErrorReporter::callback()
{
    std::shared_ptr<ClientErrorReporter> self = shared_from_this();
    return [self](const QString& error, const std::optional<QString>& serverAddr, const std::optional<QString>& sni) {
        // The returned Task is dropped, which in QCoro leaves the coroutine running. report()
        // takes its arguments by value, so these references need not outlive the call.
        self->report(error, serverAddr, sni);
    };
}

} // namespace tarvex
