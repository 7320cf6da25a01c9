#pragma once
// The requests of the support folder: read whole within a time limit that
// covers everything (the connection, the head and the body), and, for the
// signed-in account, inside its authorised call.

#include "backend/AccountService.h"
#include "backend/HttpTypes.h"

#include <QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "account/AccountRef.h"

namespace tarvex {

class AccountSession;


// When the limit passes first the request is aborted and the call fails with
// a time-out (HttpFailure::Kind::Timeout).
QCoro::Task<BufferedReply> sendWithin(std::shared_ptr<HttpClient> client, HttpRequest request,
                                      std::chrono::milliseconds limit);

// A request to the account's server URL in use with its access token. A 401
// throws ApiException "unauthorized" (the account then refreshes the session
// and repeats the request once); any other status outside 2xx goes to
// `refuse`, which throws, and without one throws ApiException "http_<status>".
struct AuthorisedRequest {
    AccountRef<AccountSession> account;
    std::shared_ptr<HttpClient> client;
    QByteArray method = "GET";
    QString path;                 // below the server URL, query included (encoded)
    std::optional<Json> body;     // sent as JSON with its Content-Type when set
    HttpHeaders headers;          // added to every attempt
    std::chrono::milliseconds limit{15000};
    std::function<void(int status)> refuse;
};
QCoro::Task<BufferedReply> sendAuthorised(AuthorisedRequest request);

// A text as one path segment: letters, digits and -_.!~*'() stay, every
// other character (the slash included) is percent-encoded.
QString encodePathSegment(const QString& text);

// "request timed out after <n>s"
QString requestLimitMessage(std::chrono::milliseconds limit);

} // namespace tarvex
