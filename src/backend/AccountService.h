#pragma once
// The REST client of the account backend: one asynchronous operation per
// endpoint, JSON bodies, the bearer access token where the endpoint needs
// one. It holds no session; the account state object passes the token.
//
// Every operation is a QCoro::Task that may throw ApiException, AuthException,
// HttpFailure (transport), FormatFailure or TypeFailure (records); callers
// catch them inside their own coroutine.
//
// Create it with AccountService::create and hold the shared pointer: each
// call keeps the service alive until it ends, so the owner may replace the
// service while calls are in flight.
//
// The endpoints are grouped by file: AuthEndpoints.cpp (sign-in, /v1/auth/...);
// the account endpoints under /v1/me and the configuration endpoints go in
// files of their own beside it, built on request() and the helpers below.

#include "backend/AccountRecords.h"
#include "backend/AuthRecords.h"
#include "backend/DeviceIdentity.h"
#include "backend/HttpTypes.h"
#include "core/Clock.h"
#include "core/Json.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvex {

class FailoverHttpClient;
class UserAgentClient;

// A reply read whole.
struct BufferedReply {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;
    QString text;   // the body decoded by its charset (HttpResponse::decode)

    QByteArray header(const QByteArray& name) const;
};

class AccountService final : public std::enable_shared_from_this<AccountService> {
public:
    struct Options {
        std::chrono::milliseconds headLimit{15'000};
        // Time for session expiries; the system clock when null.
        const Clock* clock = nullptr;
    };

    // A UserAgentClient alone when no fallback is left after trimming,
    // otherwise a FailoverHttpClient over one, built from those fallbacks
    // and `baseUrl`.
    static std::shared_ptr<AccountService> create(const QString& baseUrl, const QStringList& fallbacks);
    static std::shared_ptr<AccountService> create(const QString& baseUrl, const QStringList& fallbacks, Options options);
    Q_DISABLE_COPY_MOVE(AccountService)

    // The same client (the same base URL, failover and transport) whose
    // every request carries `abort`: asking for it stops them all at once,
    // and any request made afterwards fails at once ("request aborted").
    std::shared_ptr<AccountService> withAbort(std::shared_ptr<Abort> abort) const;

    const QString& baseUrl() const { return baseUrl_; }
    HttpClient& client() const { return *client_; }
    // The failover layer, when there is one.
    const FailoverHttpClient* failover() const { return failover_.get(); }

    // ---- Sign-in (AuthEndpoints.cpp) ----
    static inline const QString kDeviceLabel = QStringLiteral("Windows");

    QCoro::Task<Session> refresh(QString refreshToken);
    QCoro::Task<Session> login(DeviceIdentity device, QString email, QString language, QString password,
                               QString deviceLabel = kDeviceLabel);
    QCoro::Task<Session> registerAccount(DeviceIdentity device, QString email, QString language, QString password,
                                         QString deviceLabel = kDeviceLabel);
    QCoro::Task<Session> oauthGoogle(DeviceIdentity device, QString idToken, QString language,
                                     QString deviceLabel = kDeviceLabel);
    QCoro::Task<PassphraseSignupResult> passphraseSignup(DeviceIdentity device, QString language,
                                                         QString deviceLabel = kDeviceLabel);
    QCoro::Task<Session> passphraseLogin(QString accountNumber, DeviceIdentity device, QString language,
                                         QString passphrase, QString deviceLabel = kDeviceLabel);
    // Never fails: every failure, also of the transport, is swallowed.
    QCoro::Task<void> logout(QString refreshToken);
    QCoro::Task<QrLoginStart> qrStart();
    QCoro::Task<QrLoginPoll> qrPoll(QString nonce);
    QCoro::Task<void> qrApprove(QString accessToken, QString deviceLabel, QString nonce);
    QCoro::Task<WebHandoff> createWebHandoff(QString accessToken, QString returnPath);

    // ---- The signed-in account and the catalogue (AccountEndpoints.cpp) ----
    // Ids placed in a path are percent-encoded as one segment.
    QCoro::Task<MeResponse> getMe(QString accessToken);
    // The chosen subscription (SubscriptionInfo::choose), or none.
    QCoro::Task<std::optional<SubscriptionInfo>> getSubscription(QString accessToken);
    QCoro::Task<QList<PaymentRecord>> listPayments(QString accessToken);
    QCoro::Task<QList<TunnelDevice>> listDevices(QString accessToken);
    QCoro::Task<void> deleteDevice(QString accessToken, QString id);
    QCoro::Task<QList<DeviceSession>> listSessions(QString accessToken);
    QCoro::Task<void> revokeSession(QString accessToken, QString id);
    // 409: ApiException "email_taken".
    QCoro::Task<void> attachEmail(QString accessToken, QString email, QString password);
    // 409: ApiException "last_auth_method".
    QCoro::Task<void> detachEmail(QString accessToken);
    // The new passphrase (empty when the reply has none).
    QCoro::Task<QString> attachPassphrase(QString accessToken);
    // 409: ApiException "last_auth_method".
    QCoro::Task<void> detachPassphrase(QString accessToken);
    QCoro::Task<ReferralsInfo> getReferrals(QString accessToken);
    QCoro::Task<UsageReport> getUsage(QString accessToken, QString period);
    QCoro::Task<QList<UsageByNode>> getUsageByNode(QString accessToken, QString period);
    // 400 "promo_invalid", 404 "promo_not_found", 409 "promo_already_used",
    // 410 "promo_unavailable", each an ApiException with that status.
    QCoro::Task<PromoRedemption> redeemPromo(QString accessToken, QString code);
    // The reply's object as it came.
    QCoro::Task<Json> getPolicy(QString accessToken);
    QCoro::Task<void> updatePolicy(QString accessToken, bool disabled, Json overlay, QString overrideProfile);
    // Public: no Authorization and no Content-Type header.
    QCoro::Task<QList<LocationCountry>> getLocations();
    // A text as one path segment ("/" and every other reserved character encoded).
    static QString encodePathSegment(const QString& value);

    // ---- Request helpers for the endpoint files ----
    struct Call {
        QByteArray method = "GET";
        QString path;                        // "/v1/...", query included (already encoded)
        std::optional<QString> accessToken;  // authorised headers when set
        std::optional<Json> body;            // sent as JSON when set
        bool contentType = true;             // "Content-Type: application/json"
        HttpHeaders extraHeaders;

        static Call get(QString path, std::optional<QString> accessToken = std::nullopt);
        static Call post(QString path, Json body, std::optional<QString> accessToken = std::nullopt);
        static Call make(QByteArray method, QString path, std::optional<QString> accessToken = std::nullopt,
                         std::optional<Json> body = std::nullopt);
    };
    // The request of a call: base URL + path, the plain or authorised headers, the body.
    HttpRequest buildRequest(const Call& call) const { return buildRequest(baseUrl_, call); }
    static HttpRequest buildRequest(const QString& baseUrl, const Call& call);
    // Sends through the client chain and reads the whole reply.
    QCoro::Task<BufferedReply> request(Call call);
    // Sends and answers once the head is in; the caller reads the body, which
    // has no stall limit (event streams).
    QCoro::Task<HttpResponse> open(Call call);

    // A status from 200 to 299 passes; any other throws ApiException
    // "HTTP <status>: <body>" with that status.
    static void ensureOk(const BufferedReply& reply);
    // The body as a JSON object: FormatFailure when it is not JSON,
    // TypeFailure when it is JSON of another kind.
    static Json jsonObject(const BufferedReply& reply);
    // A query value, percent-encoded ("+", "&", " " and "/" included).
    static QString encodeQueryValue(const QString& value);
    // The current wall time for session expiries.
    qint64 nowMs() const;

private:
    AccountService(QString baseUrl, const QStringList& fallbacks, Options options);
    AccountService(const AccountService& base, std::shared_ptr<Abort> abort);
    // A sign-in POST: the body then the device fields.
    QCoro::Task<BufferedReply> signInRequest(QString path, Json body, DeviceIdentity device);

    QString baseUrl_;
    Options options_;
    std::shared_ptr<UserAgentClient> userAgentClient_;
    std::shared_ptr<FailoverHttpClient> failover_;
    std::shared_ptr<HttpClient> client_;
    std::shared_ptr<Abort> abort_;
};

} // namespace tarvex
