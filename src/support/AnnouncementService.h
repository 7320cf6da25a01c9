#pragma once
// The client of the announcement endpoints of the signed-in account: the
// current list in a language, and the dismissal of one announcement.
//
// Requests go to the account's server URL in use only, inside the account's
// authorised call, limited to 15 s each. Unlike the other clients they carry
// the HTTP stack's own User-Agent, not the client's, and have no separate
// limit on the response head.

#include "account/AccountRef.h"
#include "support/Announcement.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <chrono>
#include <memory>

namespace tarvex {

class AccountSession;
class HttpClient;

class AnnouncementService final {
public:
    static constexpr std::chrono::milliseconds kRequestLimit{15000};

    explicit AnnouncementService(AccountSession* account, std::chrono::milliseconds requestLimit = kRequestLimit);
    Q_DISABLE_COPY_MOVE(AnnouncementService)

    // A server URL and a session.
    bool signedIn() const;

    // Empty without a request while signed out. Fails with ApiException
    // ("unauthorized", or "http_" and the status), AuthException, HttpFailure
    // or a parse failure (JsonError, FormatFailure, TypeFailure).
    QCoro::Task<QList<Announcement>> fetch(QString languageCode);
    // POST without a body or a Content-Type; false without a request while
    // signed out. Fails as fetch does.
    QCoro::Task<bool> dismiss(QString id);

private:
    AccountRef<AccountSession> account_;
    std::chrono::milliseconds requestLimit_;
    std::shared_ptr<HttpClient> client_;
};

} // namespace tarvex
