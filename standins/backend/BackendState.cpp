/*
 * Keeps accounts, sessions, tokens, QR sign-ins and support tickets in memory, filled from a JSON
 * seed by load(). A password sign-in passes admitDevice and then issueSession, which stores a
 * session and an access token; authenticate leads that token back to the session, refresh replaces
 * the tokens and revokeSession ends them. Expiry checks read nowMs(), so moving the clock or its
 * offset moves them all together. Lookups hand out pointers into the lists, which must not be held
 * across a change to the same list.
 */
#include "BackendState.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <stdexcept>

namespace tarvex::standin {

namespace {

// A missing key and a null both give the fallback, but an empty text stays empty. Any other type
// throws with the key's name, so a mistake in a seed shows up at load time.
QString str(const Json& obj, const char* key, const QString& fallback = {})
{
    if (!obj.is_object() || !obj.contains(key) || obj[key].is_null())
        return fallback;
    if (!obj[key].is_string())
        throw std::runtime_error(std::string("seed: \"") + key + "\" must be a text");
    return QString::fromStdString(obj[key].get<std::string>());
}

// Takes only a real JSON boolean: 1 or "true" throws instead of being converted.
bool flag(const Json& obj, const char* key, bool fallback)
{
    if (!obj.is_object() || !obj.contains(key) || obj[key].is_null())
        return fallback;
    if (!obj[key].is_boolean())
        throw std::runtime_error(std::string("seed: \"") + key + "\" must be a boolean");
    return obj[key].get<bool>();
}

// A missing list comes back as an empty array, so callers can loop over the result without a check
// of their own.
Json list(const Json& obj, const char* key)
{
    if (!obj.is_object() || !obj.contains(key) || obj[key].is_null())
        return Json::array();
    if (!obj[key].is_array())
        throw std::runtime_error(std::string("seed: \"") + key + "\" must be a list");
    return obj[key];
}

// Empty text means no time was given, which lets callers choose a default with value_or. Text that
// is present but unreadable throws.
std::optional<qint64> parseTime(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        throw std::runtime_error("seed: \"" + text.toStdString() + "\" is not a time");
    return t.toMSecsSinceEpoch();
}

// `size` random bytes, every one of them filled (the generator works in
// 32-bit words).
QByteArray randomBytes(int size)
{
    // The size is rounded up to whole words and cut back afterwards: 18 bytes are drawn as 20,
    // which is five words, and then shortened to 18.
    QByteArray raw((size + 3) / 4 * 4, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(raw.data()), raw.size() / 4);
    raw.truncate(size);
    return raw;
}

// The length test comes first because the suffix comparison starts at size - 3, which would wrap
// around for a shorter key. "created_at" counts as a time key, a bare "_at" does not.
bool isTimeKey(const std::string& key)
{
    return key == "ts" || key == "last_seen" || (key.size() > 3 && key.compare(key.size() - 3, 3, "_at") == 0);
}

// Seeds may write times relative to the start: "now", "+30d", "-2h", "-15m", "-40s".
void resolveRelativeTimes(Json& value, const std::string& key, qint64 nowMs)
{
    if (value.is_object()) {
        for (auto it = value.begin(); it != value.end(); ++it)
            resolveRelativeTimes(it.value(), it.key(), nowMs);
    } else if (value.is_array()) {
        // Elements inherit the key of their array, so texts in a list under a time key are
        // resolved too.
        for (auto& element : value)
            resolveRelativeTimes(element, key, nowMs);
    } else if (value.is_string() && isTimeKey(key)) {
        // The pattern must cover the whole text, so absolute times and forms such as "+1d12h" do
        // not match and are left as they stand for parseTime to judge.
        static const QRegularExpression relative(QStringLiteral("^(now|([+-]\\d+)([smhd]))$"));
        const auto m = relative.match(QString::fromStdString(value.get<std::string>()));
        if (!m.hasMatch())
            return;
        qint64 at = nowMs;
        // For "-2h", n is -2 and the scale 3600000, so the result lies 7200000 ms before the
        // start. "now" keeps the start itself.
        if (m.captured(1) != QLatin1String("now")) {
            const qint64 n = m.captured(2).toLongLong();
            const QChar unit = m.captured(3).at(0);
            const qint64 scale = unit == 's' ? 1000 : unit == 'm' ? 60'000 : unit == 'h' ? 3'600'000 : kDayMs;
            at += n * scale;
        }
        // Written back as UTC text in ISO form, which parseTime reads like any absolute time in
        // the seed.
        value = QDateTime::fromMSecsSinceEpoch(at, Qt::UTC).toString(Qt::ISODate).toStdString();
    }
}

} // namespace

// The session id is for use inside the backend and is left out of the reply.
Json IssuedTokens::toJson() const
{
    return Json{{"access_token", accessToken.toStdString()},
                {"refresh_token", refreshToken.toStdString()},
                {"token_type", "bearer"},
                {"expires_in", expiresIn}};
}

BackendState::BackendState() = default;

// The offset is added to whichever clock is in use, so time can be moved with or without a
// replaced clock.
qint64 BackendState::nowMs() const
{
    return (clock_ ? clock_() : QDateTime::currentMSecsSinceEpoch()) + clockOffsetMs_;
}

QString BackendState::iso(qint64 ms) const
{
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(Qt::ISODate);
}

QString BackendState::newId(const QString& prefix)
{
    // With the counter at 7 and 4821 drawn, the prefix "acc_" gives "acc_74821". The random part
    // has four digits each time, from 1000 to 9998, so different counter values cannot run
    // together into the same id.
    return prefix + QString::number(++idCounter_) + QString::number(QRandomGenerator::global()->bounded(1000, 9999));
}

QString BackendState::newPassphrase() const
{
    // Five different words joined by dashes: the sign-up screen promises a
    // five-word passphrase and the sign-in field's hint shows this form.
    static const char* const words[] = {"amber", "birch", "cedar", "delta", "ember", "fjord", "grove", "harbor",
                                        "island", "juniper", "kestrel", "lagoon", "meadow", "nectar", "orbit", "pebble",
                                        "quartz", "raven", "summit", "tundra", "umber", "valley", "willow", "zephyr"};
    constexpr int kWords = 5;
    QStringList out;
    // A word already drawn is thrown away and drawn again, so the loop ends only because the list
    // holds more than kWords different words.
    while (out.size() < kWords) {
        const QString word = QString::fromLatin1(words[QRandomGenerator::system()->bounded(int(std::size(words)))]);
        if (!out.contains(word))
            out.append(word);
    }
    return out.join(QLatin1Char('-'));
}

QString BackendState::newAccountNumber()
{
    // Eight characters of the base-32 alphabet with a dash after the fourth,
    // the form the client's account-number field takes.
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ234567";
    // Draws again until no account has the number. The lookup compares exact text, which works
    // here because the dash is already in place.
    for (;;) {
        QString number;
        for (int i = 0; i < 8; ++i) {
            if (i == 4)
                number.append(QLatin1Char('-'));
            // The bound is written as 32 because the array's own size also counts the closing zero
            // character.
            number.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(32)]));
        }
        if (!accountByNumber(number))
            return number;
    }
}

// Hex doubles the length: 12 bytes give 24 characters after the prefix.
QString BackendState::randomToken(const QString& prefix, int bytes)
{
    return prefix + QString::fromLatin1(randomBytes(bytes).toHex());
}

void BackendState::load(const Json& input)
{
    if (!input.is_object())
        throw std::runtime_error("seed: the seed must be a JSON object");
    // A copy is needed because resolving the relative times rewrites the JSON in place.
    Json seed = input;
    const qint64 now = nowMs();
    resolveRelativeTimes(seed, {}, now);

    // The clock survives a reload; a test may have moved it.
    // So do the hooks of the server around it.
    auto clock = std::move(clock_);
    auto changed = std::move(onConfigChanged);
    const qint64 offset = clockOffsetMs_;
    // The assignment that follows resets all members, so sessions, tokens and QR nonces from
    // before the reload are gone and old tokens no longer authenticate. Whatever must survive has
    // to be saved here and put back after it.
    const QString origin = webOrigin;
    *this = BackendState();
    clock_ = std::move(clock);
    onConfigChanged = std::move(changed);
    clockOffsetMs_ = offset;
    webOrigin = origin;
    const Json settings = seed.value("settings", Json::object());
    if (!settings.is_object())
        throw std::runtime_error("seed: \"settings\" must be an object");
    // Lifetimes are in seconds: 900 is 15 minutes, and the refresh default of 2592000 is 30 days.
    accessTokenLifetimeSec = settings.value("access_token_lifetime", 900);
    refreshTokenLifetimeSec = settings.value("refresh_token_lifetime", 30 * 24 * 3600);
    qrTtlSec = settings.value("qr_ttl", 120);

    servers = list(seed, "servers");
    // Only the id and host are required. The code that builds the catalogue and configs supplies
    // defaults for other fields or leaves them out.
    for (const Json& server : servers) {
        if (!server.is_object() || str(server, "id").isEmpty() || str(server, "host").isEmpty())
            throw std::runtime_error("seed: every server needs an \"id\" and a \"host\"");
    }
    announcements = list(seed, "announcements");
    for (const Json& a : announcements)
        if (!a.is_object() || str(a, "id").isEmpty())
            throw std::runtime_error("seed: every announcement needs an \"id\"");
    updates = seed.value("updates", Json::object());
    promoCodes = list(seed, "promo_codes");

    for (const Json& a : list(seed, "accounts")) {
        if (!a.is_object())
            throw std::runtime_error("seed: every account must be an object");
        // Gives the account a generated id and tunnel first; the seed's own values then replace
        // them where present.
        Account& account = createAccount();
        if (const QString id = str(a, "id"); !id.isEmpty())
            account.id = id;
        account.email = str(a, "email");
        account.password = str(a, "password");
        account.accountNumber = str(a, "account_number");
        account.passphrase = str(a, "passphrase");
        account.oauthProvider = str(a, "oauth_provider");
        account.googleIdToken = str(a, "google_id_token");
        account.plan = str(a, "plan", QStringLiteral("free"));
        account.emailVerified = flag(a, "email_verified", false);
        account.isTrial = flag(a, "is_trial", false);
        account.trialEndsMs = parseTime(str(a, "trial_ends_at"));
        account.maxDevices = a.value("max_devices", 5);
        account.streamAllowed = flag(a, "stream_allowed", true);
        account.subscriptions = list(a, "subscriptions");
        account.payments = list(a, "payments");
        account.referrals = a.value("referrals", Json::object());
        account.usage = a.value("usage", Json::object());
        // The default is built anew, after the id is settled, so that user_id carries the seed's
        // id and not the generated one from createAccount.
        account.tunnel = a.value("tunnel", Json{{"user_id", account.id.toStdString()}, {"psk", randomToken({}, 16).toStdString()}});
        // Without a policy in the seed, the account keeps the one it was created with.
        if (a.contains("policy"))
            account.policy = a["policy"];
        account.configPatch = a.value("config_patch", Json::object());
        for (const Json& d : list(a, "devices")) {
            Device device;
            device.id = str(d, "id", newId(QStringLiteral("dev_")));
            device.name = str(d, "name");
            device.createdMs = parseTime(str(d, "created_at")).value_or(now);
            device.lastSeenMs = parseTime(str(d, "last_seen")).value_or(now);
            account.devices.append(device);
        }
        for (const Json& t : list(a, "tickets")) {
            Ticket ticket;
            ticket.id = str(t, "id", newId(QStringLiteral("tk_")));
            // A ticket without a number takes the next free one, and a given number pushes the
            // counter past it. After a ticket numbered 40 the counter is at least 41, so a later
            // ticket without a number cannot repeat 40.
            ticket.number = t.value("number", nextTicketNumber);
            nextTicketNumber = std::max(nextTicketNumber, ticket.number + 1);
            ticket.subject = str(t, "subject");
            ticket.category = str(t, "category", QStringLiteral("other"));
            ticket.status = str(t, "status", QStringLiteral("open"));
            ticket.channel = str(t, "channel", QStringLiteral("app"));
            ticket.createdMs = parseTime(str(t, "created_at")).value_or(now);
            for (const Json& m : list(t, "messages")) {
                TicketMessage message;
                message.id = str(m, "id", newId(QStringLiteral("msg_")));
                message.authorType = str(m, "author_type", QStringLiteral("operator"));
                message.body = str(m, "body");
                message.createdMs = parseTime(str(m, "created_at")).value_or(ticket.createdMs);
                // The user's own messages count as read unless the seed says otherwise, and all
                // others as unread, which is what unreadCount builds on.
                message.read = flag(m, "read", message.authorType == QLatin1String("user"));
                ticket.messages.append(message);
            }
            // Without a given time, the ticket was last updated by its last listed message, or at
            // its creation if it has none. The messages must therefore be loaded first.
            ticket.updatedMs = parseTime(str(t, "updated_at"))
                                   .value_or(ticket.messages.isEmpty() ? ticket.createdMs : ticket.messages.last().createdMs);
            account.tickets.append(ticket);
        }
        // Entries that are not text are passed over here instead of failing the load.
        for (const Json& id : list(a, "dismissed_announcements"))
            if (id.is_string())
                account.dismissedAnnouncements.insert(QString::fromStdString(id.get<std::string>()));
    }
}

Account* BackendState::accountById(const QString& id)
{
    for (Account& a : accounts)
        if (a.id == id)
            return &a;
    return nullptr;
}

Account* BackendState::accountByEmail(const QString& email)
{
    // Passphrase accounts have no e-mail, so an empty search would otherwise find the first of
    // them.
    if (email.isEmpty())
        return nullptr;
    for (Account& a : accounts)
        if (a.email.compare(email, Qt::CaseInsensitive) == 0)
            return &a;
    return nullptr;
}

// Compares the number exactly, dash and case included, unlike the passphrase sign-in route, which
// normalises both sides. Accounts without a number are kept from matching by the empty check.
Account* BackendState::accountByNumber(const QString& number)
{
    if (number.isEmpty())
        return nullptr;
    for (Account& a : accounts)
        if (a.accountNumber == number)
            return &a;
    return nullptr;
}

Account& BackendState::createAccount()
{
    Account account;
    account.id = newId(QStringLiteral("acc_"));
    account.referrals = Json::object();
    account.tunnel = Json{{"user_id", account.id.toStdString()}, {"psk", randomToken({}, 16).toStdString()}};
    account.configIssuedMs = nowMs();
    // The account moves into the list before a reference is returned, so what the caller sets
    // afterwards lands in the stored account.
    accounts.append(std::move(account));
    return accounts.last();
}

bool BackendState::admitDevice(Account& account, const Json& body)
{
    auto text = [&](const char* key) { return textOf(body, key); };
    const QString deviceId = text("device_id");
    const qint64 now = nowMs();
    // Known devices are looked for before the limit is checked, so an account with 5 of 5 devices
    // can still sign in on any of them, while a sixth is refused. A request without a device id
    // cannot be recognised and counts as a new device.
    for (Device& d : account.devices) {
        if (!deviceId.isEmpty() && d.id == deviceId) {
            d.lastSeenMs = now;
            return true;
        }
    }
    if (account.devices.size() >= account.maxDevices)
        return false;
    Device device;
    device.id = deviceId.isEmpty() ? newId(QStringLiteral("dev_")) : deviceId;
    // The model is preferred as the name, and the label stands in when no model was sent.
    device.name = text("device_model").isEmpty() ? text("device_label") : text("device_model");
    device.hwIdKind = text("hw_id_kind");
    device.osVersion = text("os_version");
    device.appVersion = text("app_version");
    device.createdMs = now;
    device.lastSeenMs = now;
    account.devices.append(device);
    return true;
}

IssuedTokens BackendState::issueSession(Account& account, const QString& deviceId, const QString& deviceLabel,
                                        const RecordedRequest& request)
{
    const qint64 now = nowMs();
    SessionRecord session;
    session.id = newId(QStringLiteral("ses_"));
    session.accountId = account.id;
    session.deviceId = deviceId;
    session.deviceLabel = deviceLabel;
    session.ipAddress = QStringLiteral("127.0.0.1");
    session.userAgent = QString::fromUtf8(request.header("User-Agent"));
    session.refreshToken = randomToken(QStringLiteral("rt_"));
    session.createdMs = now;
    session.lastUsedMs = now;
    // The cast widens the product to 64 bits: 2592000 seconds times 1000 is 2592000000, more than
    // a 32-bit int can hold.
    session.refreshExpiresMs = now + qint64(refreshTokenLifetimeSec) * 1000;
    sessions.append(session);
    return issueAccessToken(session, now);
}

IssuedTokens BackendState::issueAccessToken(const SessionRecord& session, qint64 now)
{
    IssuedTokens tokens;
    tokens.accessToken = randomToken(QStringLiteral("at_"));
    tokens.refreshToken = session.refreshToken;
    tokens.expiresIn = accessTokenLifetimeSec;
    tokens.sessionId = session.id;
    // Maps the token to its session and its own expiry. Tokens issued earlier for the same session
    // stay in the table, so a refresh does not cut them short.
    accessTokens_.insert(tokens.accessToken, {session.id, now + qint64(accessTokenLifetimeSec) * 1000});
    return tokens;
}

std::optional<IssuedTokens> BackendState::refresh(const QString& refreshToken)
{
    // Retired tokens are turned away before the sessions are searched, and so is an empty one.
    if (refreshToken.isEmpty() || retiredRefreshTokens_.contains(refreshToken))
        return std::nullopt;
    const qint64 now = nowMs();
    for (SessionRecord& session : sessions) {
        if (session.refreshToken != refreshToken)
            continue;
        if (session.refreshExpiresMs <= now)
            return std::nullopt;
        // Each refresh token works once: the old one is retired and the session gets a new one.
        // The expiry restarts from now, so a session in regular use keeps moving its end forward.
        retiredRefreshTokens_.insert(refreshToken);
        session.refreshToken = randomToken(QStringLiteral("rt_"));
        session.refreshExpiresMs = now + qint64(refreshTokenLifetimeSec) * 1000;
        session.lastUsedMs = now;
        return issueAccessToken(session, now);
    }
    return std::nullopt;
}

// The id is taken by value on purpose. revokeByRefreshToken passes the id held in the very record
// erased here, and a reference would be dead by the time the second loop compares it.
void BackendState::revokeSession(QString sessionId)
{
    for (auto it = sessions.begin(); it != sessions.end(); ++it) {
        if (it->id == sessionId) {
            retiredRefreshTokens_.insert(it->refreshToken);
            sessions.erase(it);
            break;
        }
    }
    // Removes all access tokens of the session, not just the latest. erase already returns the
    // next position, so the iterator is advanced only when nothing was erased.
    for (auto it = accessTokens_.begin(); it != accessTokens_.end();)
        it = it.value().first == sessionId ? accessTokens_.erase(it) : std::next(it);
}

void BackendState::revokeByRefreshToken(const QString& refreshToken)
{
    for (const SessionRecord& session : sessions) {
        if (session.refreshToken == refreshToken) {
            // The call erases from the list this loop walks, so the loop must be left right after
            // it.
            revokeSession(session.id);
            return;
        }
    }
}

// Returns the session behind a bearer token, or null with the reason in errorCode. That pointer
// must be valid, and it is written only on failure.
SessionRecord* BackendState::authenticate(const QByteArray& authorization, QString* errorCode)
{
    if (!authorization.startsWith("Bearer ")) {
        *errorCode = QStringLiteral("unauthorized");
        return nullptr;
    }
    // The 7 skips "Bearer " with its space.
    const QString token = QString::fromUtf8(authorization.mid(7).trimmed());
    auto it = accessTokens_.find(token);
    if (it == accessTokens_.end()) {
        *errorCode = QStringLiteral("unauthorized");
        return nullptr;
    }
    // Expiry has its own code, so a client can tell a token worth refreshing from one that is
    // unknown. The entry stays in the table, so asking again gives the same answer.
    if (it.value().second <= nowMs()) {
        *errorCode = QStringLiteral("token_expired");
        return nullptr;
    }
    // A token can outlast its account, for example when the account was removed from the list, so
    // both the session and the account are looked up.
    SessionRecord* session = sessionById(it.value().first);
    if (!session || !accountById(session->accountId)) {
        *errorCode = QStringLiteral("unauthorized");
        return nullptr;
    }
    session->lastUsedMs = nowMs();
    return session;
}

SessionRecord* BackendState::sessionById(const QString& id)
{
    for (SessionRecord& s : sessions)
        if (s.id == id)
            return &s;
    return nullptr;
}

void BackendState::expireAccessTokens()
{
    const qint64 now = nowMs();
    // authenticate treats an expiry equal to now as past, so now is enough. The minimum keeps
    // tokens that had already run out from being given a later time.
    for (auto& entry : accessTokens_)
        entry.second = std::min(entry.second, now);
}

QrNonce& BackendState::startQr(const QString& deviceLabel)
{
    QrNonce qr;
    // A preset nonce serves one sign-in and is then cleared, so the next call draws a random one
    // again.
    if (!nextQrNonce.isEmpty()) {
        qr.nonce = nextQrNonce;
        nextQrNonce.clear();
    } else {
        // Standard base64, so real nonces carry "+" and "/" too.
        qr.nonce = QString::fromLatin1(randomBytes(18).toBase64());
    }
    qr.deviceLabel = deviceLabel;
    qr.expiresMs = nowMs() + qint64(qrTtlSec) * 1000;
    // The nonce starts out in the state QrNonce sets by default and is stored as a copy, so the
    // reference returned is to the stored one.
    qrNonces.append(qr);
    return qrNonces.last();
}

QrNonce* BackendState::qrByNonce(const QString& nonce)
{
    for (QrNonce& qr : qrNonces)
        if (qr.nonce == nonce)
            return &qr;
    return nullptr;
}

bool BackendState::qrExpired(const QrNonce& qr) const
{
    // A nonce can be expired by its flag before its time is up. At the exact expiry moment it
    // already counts as expired.
    return qr.expiredByHand || qr.expiresMs <= nowMs();
}

int BackendState::approveQr(const QString& nonce, Account& account, const QString& deviceLabel,
                            const RecordedRequest& request)
{
    QrNonce* qr = qrByNonce(nonce);
    if (!qr)
        return 404;
    // The state is checked before the clock, so a nonce that was already approved or used answers
    // 409 even after its time has passed.
    if (qr->state != QrNonce::State::Pending)
        return 409;
    if (qrExpired(*qr))
        return 410;
    // The session belongs to the approving account, and the label given at the start of the QR
    // sign-in is used when the approval sends none.
    const IssuedTokens tokens = issueSession(account, {}, deviceLabel.isEmpty() ? qr->deviceLabel : deviceLabel, request);
    // The session id and access token are kept on the nonce because the waiting device fetches
    // them later, through its next poll.
    qr->state = QrNonce::State::Approved;
    qr->sessionId = tokens.sessionId;
    qr->accessToken = tokens.accessToken;
    return 200;
}

Ticket* BackendState::ticketById(Account& account, const QString& id)
{
    for (Ticket& t : account.tickets)
        if (t.id == id)
            return &t;
    return nullptr;
}

int BackendState::unreadCount(const Account& account) const
{
    int n = 0;
    // Counts over all tickets whatever their status. Messages written by the user are left out
    // even when marked unread.
    for (const Ticket& t : account.tickets)
        for (const TicketMessage& m : t.messages)
            n += (!m.read && m.authorType != QLatin1String("user")) ? 1 : 0;
    return n;
}

} // namespace tarvex::standin
