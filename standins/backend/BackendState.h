#pragma once
// The stand-in backend's state: accounts, sessions and tokens, QR sign-in
// nonces, the server catalogue, tickets, announcements, promo codes and the
// update offer. All in memory, seeded from JSON (see seed/demo.json).

#include "StandinTypes.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace tarvex::standin {

inline constexpr qint64 kDayMs = 24LL * 3600 * 1000;

struct Device {
    QString id;            // the device_id the client sent (or a generated one)
    QString name;
    QString hwIdKind;
    QString osVersion;
    QString appVersion;
    qint64 createdMs = 0;
    qint64 lastSeenMs = 0;
};

struct TicketMessage {
    QString id;
    QString authorType;    // "user", "operator" or "system"
    QString body;
    qint64 createdMs = 0;
    bool read = true;      // operator replies start unread
};

struct Ticket {
    QString id;
    int number = 0;
    QString subject;
    QString category;
    QString status = "open";
    QString channel = "app";
    qint64 createdMs = 0;
    qint64 updatedMs = 0;
    bool anonymous = false;
    Json context = Json::object();
    QString logs;
    QList<TicketMessage> messages;
};

struct Account {
    QString id;
    QString email;
    QString password;
    QString accountNumber;
    QString passphrase;
    QString oauthProvider;
    QString googleIdToken;     // accepted by /v1/auth/oauth/google when not empty
    QString plan = "free";
    bool emailVerified = false;
    bool isTrial = false;
    std::optional<qint64> trialEndsMs;
    int maxDevices = 5;
    bool streamAllowed = true; // false: the event stream answers 403
    QList<Device> devices;
    Json subscriptions = Json::array();  // wire form
    Json payments = Json::array();       // wire form
    Json referrals = Json::object();     // wire form of /v1/me/referrals
    Json usage = Json::object();         // {"quota_bytes": n, "daily_bytes": [...], "by_node": [...]}
    Json tunnel = Json::object();        // {"user_id", "psk"}
    Json policy = Json{{"override_profile", ""}, {"disabled", false}, {"overlay", Json::array()}};
    Json configPatch = Json::object();   // merged over the generated configuration
    int configVersion = 1;
    qint64 configIssuedMs = 0;
    QSet<QString> dismissedAnnouncements;
    QList<Ticket> tickets;
    QList<Json> clientErrors;            // bodies of /v1/support/client-errors
};

struct SessionRecord {
    QString id;
    QString accountId;
    QString deviceId;
    QString deviceLabel;
    QString ipAddress;
    QString userAgent;
    QString refreshToken;
    qint64 createdMs = 0;
    qint64 lastUsedMs = 0;
    qint64 refreshExpiresMs = 0;
};

struct QrNonce {
    enum class State { Pending, Approved, Rejected, Consumed };
    QString nonce;
    QString deviceLabel;   // label of the device that shows the code
    qint64 expiresMs = 0;
    bool expiredByHand = false;
    State state = State::Pending;
    QString sessionId;     // the session made by the approval
    QString accessToken;
};

// A token pair just issued.
struct IssuedTokens {
    QString accessToken;
    QString refreshToken;
    int expiresIn = 0;
    QString sessionId;
    Json toJson() const;
};

class BackendState {
public:
    BackendState();

    // Time of the stand-in: the system clock moved by `advance`, or a clock
    // the test supplies.
    qint64 nowMs() const;
    void advanceClock(qint64 ms) { clockOffsetMs_ += ms; }
    void setClock(std::function<qint64()> clock) { clock_ = std::move(clock); }

    // Replaces the whole state with the seed. Throws std::runtime_error naming
    // what is wrong with the seed.
    void load(const Json& seed);

    // Settings (seed "settings"; tests change them at any time).
    int accessTokenLifetimeSec = 900;
    int refreshTokenLifetimeSec = 30 * 24 * 3600;
    int qrTtlSec = 120;
    QString webOrigin;      // origin that web hand-off addresses point at
    QString nextQrNonce;    // when set, the next QR start hands out this nonce

    // Accounts.
    QList<Account> accounts;
    Account* accountById(const QString& id);
    Account* accountByEmail(const QString& email);
    Account* accountByNumber(const QString& number);
    Account& createAccount();

    // Sessions and tokens.
    IssuedTokens issueSession(Account& account, const QString& deviceId, const QString& deviceLabel,
                              const RecordedRequest& request);
    // Rotates the refresh token; nullopt when it is unknown, used or expired.
    std::optional<IssuedTokens> refresh(const QString& refreshToken);
    void revokeSession(QString sessionId);
    void revokeByRefreshToken(const QString& refreshToken);
    // The session of a bearer token; the error code when refused.
    SessionRecord* authenticate(const QByteArray& authorization, QString* errorCode);
    QList<SessionRecord> sessions;
    SessionRecord* sessionById(const QString& id);
    // Makes every access token expire now.
    void expireAccessTokens();
    // Registers the device for the account; false when the device limit is reached.
    bool admitDevice(Account& account, const Json& body);

    // QR sign-in.
    QList<QrNonce> qrNonces;
    QrNonce& startQr(const QString& deviceLabel);
    QrNonce* qrByNonce(const QString& nonce);
    bool qrExpired(const QrNonce& qr) const;
    // Approves for the account; the status code when refused (404, 409, 410).
    int approveQr(const QString& nonce, Account& account, const QString& deviceLabel,
                  const RecordedRequest& request);

    // Catalogue and configuration.
    Json servers = Json::array();         // seed "servers"
    Json locationsJson() const;
    Json configFor(const Account& account, const RecordedRequest& request) const;
    static QByteArray etagOf(const Json& config);
    // Marks the account's configuration changed (new version and issue time)
    // and tells `onConfigChanged`.
    void bumpConfig(Account& account);
    std::function<void(const QString& accountId)> onConfigChanged;

    // Announcements, updates and promo codes.
    Json announcements = Json::array();   // every language, "locale" on each
    Json announcementsFor(const Account& account, const QString& lang) const;
    Json updates = Json::object();        // platform -> offer
    Json promoCodes = Json::array();      // {"code", "plan", "benefit_days", "state"}

    // Support.
    int nextTicketNumber = 1001;
    Ticket* ticketById(Account& account, const QString& id);
    int unreadCount(const Account& account) const;

    // Replaces "{origin}" in every text of `value` with webOrigin.
    Json withOrigin(Json value) const;
    QString newId(const QString& prefix);
    QString newPassphrase() const;
    QString newAccountNumber();
    static QString randomToken(const QString& prefix, int bytes = 24);
    QString iso(qint64 ms) const;

private:
    // A new access token for the session, paired with its refresh token.
    IssuedTokens issueAccessToken(const SessionRecord& session, qint64 now);

    std::function<qint64()> clock_;
    qint64 clockOffsetMs_ = 0;
    QHash<QString, std::pair<QString, qint64>> accessTokens_;  // token -> (session id, expiry)
    QSet<QString> retiredRefreshTokens_;
    int idCounter_ = 0;
};

} // namespace tarvex::standin
