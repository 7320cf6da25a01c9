/*
 * Reads the signed-in account's announcements and dismisses single ones. Both calls stop early
 * while signed out, build an encoded path and pass it to authorised, which packs it with the
 * client and the limit and waits for sendAuthorised. The reply arrives whole; fetch turns its JSON
 * into the list.
 */
#include "support/AnnouncementService.h"

#include "support/AccountLink.h"
#include "support/SupportHttp.h"

#include "backend/AccountService.h"
#include "backend/UserAgentClient.h"

#include <QUrl>

namespace tarvex {

namespace {

// These requests are bounded by the request limit alone.
constexpr std::chrono::milliseconds kNoHeadLimit = std::chrono::hours(24);
// What the HTTP stack sends when the caller names no User-Agent.
constexpr const char* kStackUserAgent = "Mozilla/5.0";

// The parameters are values because a coroutine keeps its own copies across a wait, while
// references to the caller's temporaries could dangle.
QCoro::Task<BufferedReply> authorised(AccountRef<AccountSession> account, std::shared_ptr<HttpClient> client,
                                      QByteArray method, QString path, std::chrono::milliseconds limit)
{
    AuthorisedRequest request;
    request.account = std::move(account);
    request.client = std::move(client);
    request.method = std::move(method);
    request.path = std::move(path);
    request.headers.append(qMakePair(QByteArray("User-Agent"), QByteArray(kStackUserAgent)));
    request.limit = limit;
    auto pending = sendAuthorised(std::move(request));
    co_return co_await std::move(pending);
}

} // namespace

AnnouncementService::AnnouncementService(AccountSession* account, std::chrono::milliseconds requestLimit)
    : account_(account), requestLimit_(requestLimit), client_(std::make_shared<UserAgentClient>(kNoHeadLimit))
{
}

bool AnnouncementService::signedIn() const { return accountlink::signedIn(account_.get()); }

QCoro::Task<QList<Announcement>> AnnouncementService::fetch(QString languageCode)
{
    if (!signedIn())
        co_return QList<Announcement>{};
    QString path = QStringLiteral("/v1/me/announcements");
    // Without a language the query is left off; "de" gives "/v1/me/announcements?lang=de".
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
    // Encoding keeps the id a single segment: "a/b" becomes "a%2Fb", so its slash cannot change
    // the route.
    const QString path = QStringLiteral("/v1/me/announcements/") + encodePathSegment(id) + QStringLiteral("/dismiss");
    auto pending = authorised(account_, client_, "POST", path, requestLimit_);
    co_await std::move(pending);
    // Reached only after a 2xx status, because sendAuthorised throws for the others.
    co_return true;
}

} // namespace tarvex
