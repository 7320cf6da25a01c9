#include "support/AnnouncementService.h"

#include "support/AccountLink.h"
#include "support/BoundedRequest.h"

#include "backend/AccountService.h"
#include "backend/BackendErrors.h"
#include "backend/UserAgentClient.h"

#include <QUrl>

namespace tarvex {

namespace {

// These requests are bounded by the request limit alone.
constexpr std::chrono::milliseconds kNoHeadLimit = std::chrono::hours(24);
// What the HTTP stack sends when the caller names no User-Agent.
constexpr const char* kStackUserAgent = "Mozilla/5.0";

QCoro::Task<BufferedReply> once(std::shared_ptr<HttpClient> client, QUrl url, QByteArray method, QString token,
                                std::chrono::milliseconds limit)
{
    HttpRequest request;
    request.method = std::move(method);
    request.url = std::move(url);
    request.setHeader("User-Agent", kStackUserAgent);
    request.setHeader("Authorization", "Bearer " + token.toUtf8());
    auto pending = sendWithin(std::move(client), std::move(request), limit);
    BufferedReply reply = co_await std::move(pending);
    if (reply.status == 401)
        throw ApiException(QStringLiteral("unauthorized"), 401);
    if (reply.status < 200 || reply.status > 299)
        throw ApiException(QStringLiteral("http_") + QString::number(reply.status), reply.status);
    co_return reply;
}

QCoro::Task<BufferedReply> authorised(QPointer<AccountProvider> account, std::shared_ptr<HttpClient> client,
                                      QByteArray method, QString path, std::chrono::milliseconds limit)
{
    AccountProvider* a = account.data();
    const QUrl url(accountlink::serverUrl(a) + path, QUrl::TolerantMode);
    std::function<QCoro::Task<BufferedReply>(QString)> call = [client, url, method, limit](QString token) {
        return once(client, url, method, std::move(token), limit);
    };
    auto pending = accountlink::withAccessToken<BufferedReply>(a, std::move(call));
    co_return co_await std::move(pending);
}

} // namespace

AnnouncementService::AnnouncementService(AccountProvider* account, std::chrono::milliseconds requestLimit)
    : account_(account), requestLimit_(requestLimit), client_(std::make_shared<UserAgentClient>(kNoHeadLimit))
{
}

bool AnnouncementService::signedIn() const { return accountlink::signedIn(account_.data()); }

QCoro::Task<QList<Announcement>> AnnouncementService::fetch(QString languageCode)
{
    if (!signedIn())
        co_return QList<Announcement>{};
    QString path = QStringLiteral("/v1/me/announcements");
    if (!languageCode.isEmpty())
        path += QStringLiteral("?lang=") + AccountService::encodeQueryValue(languageCode);
    auto pending = authorised(account_, client_, "GET", path, requestLimit_);
    const BufferedReply reply = co_await std::move(pending);
    co_return announcementsFromJson(AccountService::jsonObject(reply));
}

QCoro::Task<bool> AnnouncementService::dismiss(QString id)
{
    if (!signedIn())
        co_return false;
    const QString path = QStringLiteral("/v1/me/announcements/") + encodePathSegment(id) + QStringLiteral("/dismiss");
    auto pending = authorised(account_, client_, "POST", path, requestLimit_);
    co_await std::move(pending);
    co_return true;
}

} // namespace tarvex
