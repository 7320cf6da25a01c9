/*
 * Carries each endpoint call from description to checked reply. A Call is turned into an
 * HttpRequest, sent through client_, and comes back either as a BufferedReply read whole or as an
 * open response. Neither way of sending judges the status, so endpoint code applies ensureOk, or
 * its own handling of particular statuses, before it trusts jsonObject. Services made by withAbort
 * share the same client chain and differ only in the abort they attach.
 */
#include "backend/AccountService.h"

#include "backend/BackendErrors.h"
#include "backend/FailoverHttpClient.h"
#include "backend/UserAgentClient.h"

namespace tarvex {

// An absent header and one with an empty value both give an empty array.
QByteArray BufferedReply::header(const QByteArray& name) const
{
    const QByteArray* value = findHeader(headers, name);
    return value ? *value : QByteArray();
}

AccountService::Call AccountService::Call::make(QByteArray method, QString path, std::optional<QString> accessToken,
                                                std::optional<Json> body)
{
    Call call;
    call.method = std::move(method);
    call.path = std::move(path);
    call.accessToken = std::move(accessToken);
    call.body = std::move(body);
    return call;
}

// No body is set, but contentType keeps its default of true, so a GET still sends Content-Type
// unless the caller clears the flag on the returned Call.
AccountService::Call AccountService::Call::get(QString path, std::optional<QString> accessToken)
{
    return make("GET", std::move(path), std::move(accessToken));
}

AccountService::Call AccountService::Call::post(QString path, Json body, std::optional<QString> accessToken)
{
    return make("POST", std::move(path), std::move(accessToken), std::move(body));
}

std::shared_ptr<AccountService> AccountService::create(const QString& baseUrl, const QStringList& fallbacks)
{
    return create(baseUrl, fallbacks, Options{});
}

std::shared_ptr<AccountService> AccountService::create(const QString& baseUrl, const QStringList& fallbacks,
                                                       Options options)
{
    // Uses new because the constructor is private, out of reach of make_shared. Shared ownership
    // is required: request() and open() call shared_from_this().
    return std::shared_ptr<AccountService>(new AccountService(baseUrl, fallbacks, options));
}

AccountService::AccountService(QString baseUrl, const QStringList& fallbacks, Options options)
    : baseUrl_(std::move(baseUrl)), options_(options),
      userAgentClient_(std::make_shared<UserAgentClient>(options.headLimit))
{
    // Blank entries are dropped, so a list of "" and "  " counts as no fallback and the plain
    // client is used.
    QStringList kept;
    for (const QString& f : fallbacks)
        if (!f.trimmed().isEmpty())
            kept.append(f);
    if (kept.isEmpty()) {
        client_ = userAgentClient_;
    } else {
        // Uses the member baseUrl_, since the parameter was already moved from in the initialiser
        // list. Here failover_ and client_ point to the same object; in the other branch failover_
        // stays null.
        failover_ = std::make_shared<FailoverHttpClient>(kept, userAgentClient_, baseUrl_);
        client_ = failover_;
    }
}

// The abort of the base service is replaced, not combined: asking for the old one does not stop
// requests made through the new service.
AccountService::AccountService(const AccountService& base, std::shared_ptr<Abort> abort)
    : baseUrl_(base.baseUrl_), options_(base.options_), userAgentClient_(base.userAgentClient_),
      failover_(base.failover_), client_(base.client_), abort_(std::move(abort))
{
}

std::shared_ptr<AccountService> AccountService::withAbort(std::shared_ptr<Abort> abort) const
{
    return std::shared_ptr<AccountService>(new AccountService(*this, std::move(abort)));
}

qint64 AccountService::nowMs() const
{
    // The clock is a raw pointer that withAbort copies along with the options, so it must outlive
    // every service derived from this one.
    return (options_.clock ? *options_.clock : SystemClock::instance()).wallMs();
}

HttpRequest AccountService::buildRequest(const QString& baseUrl, const Call& call)
{
    HttpRequest r;
    r.method = call.method;
    // Plain concatenation: the path is appended to the base URL as it is.
    r.url = QUrl(baseUrl + call.path, QUrl::TolerantMode);
    if (call.contentType)
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    if (call.accessToken)
        r.headers.append(qMakePair(QByteArray("Authorization"), "Bearer " + call.accessToken->toUtf8()));
    // Appended, not merged: an extra header with a name already set above becomes a second entry.
    r.headers += call.extraHeaders;
    if (call.body)
        r.body = QByteArray::fromStdString(json::write(*call.body));
    return r;
}

QCoro::Task<HttpResponse> AccountService::open(Call call)
{
    // Held in the coroutine frame so that client_ survives the wait even if the owner lets go of
    // the service meanwhile.
    auto self = shared_from_this();
    HttpRequest request = self->buildRequest(call);
    request.longLived = true;
    request.cancel = self->abort_;
    co_return co_await self->client_->send(std::move(request));
}

// An error status is returned like any other, which lets an endpoint give a 409 its own meaning
// before calling ensureOk. The text is decoded only after the whole body is in, and the raw bytes
// are kept beside it.
QCoro::Task<BufferedReply> AccountService::request(Call call)
{
    auto self = shared_from_this();
    HttpRequest outgoing = self->buildRequest(call);
    outgoing.cancel = self->abort_;
    HttpResponse response = co_await self->client_->send(std::move(outgoing));
    BufferedReply reply;
    reply.status = response.status();
    reply.headers = response.headers();
    reply.body = co_await response.readAll();
    reply.text = response.decode(reply.body);
    co_return reply;
}

void AccountService::ensureOk(const BufferedReply& reply)
{
    if (reply.status >= 200 && reply.status <= 299)
        return;
    throw ApiException(QStringLiteral("HTTP ") + QString::number(reply.status) + QStringLiteral(": ") + reply.text,
                       reply.status);
}

Json AccountService::jsonObject(const BufferedReply& reply)
{
    // Parses the decoded text, written again as UTF-8, and not the raw body, so a reply in another
    // charset still reaches the parser as UTF-8.
    const std::string utf8 = reply.text.toStdString();
    // The parser's message quotes the body; it is kept out of the failure.
    std::optional<Json> parsed = json::tryParse(utf8);
    if (!parsed)
        throw FormatFailure("the reply body is not JSON (HTTP " + std::to_string(reply.status) + ")");
    Json value = std::move(*parsed);
    // A body such as [1] is valid JSON and fails here, not above. The empty first argument stands
    // where a key would be, as the reply itself is at fault.
    if (!value.is_object())
        throw TypeFailure({}, std::string("reply: expected object, got ") + json::typeName(value));
    return value;
}

// Encode one value at a time, since "&" and "=" are encoded as well: "a+b" becomes "a%2Bb". The
// result is pure ASCII, so fromLatin1 loses nothing.
QString AccountService::encodeQueryValue(const QString& value)
{
    return QString::fromLatin1(QUrl::toPercentEncoding(value));
}

} // namespace tarvex
