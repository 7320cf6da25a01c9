// Sign-in routes: e-mail, passphrase and Google sign-in, token refresh and
// sign-out, QR sign-in and the web hand-off.

#include "Router.h"
#include "StandinBackend.h"

#include <QUrl>

namespace tarvex::standin {

namespace {

// An account number compared without its dashes and spaces, in any case.
QString digitsOf(const QString& text)
{
    // Letters are kept as well as digits, because account numbers mix both: "ab2c-3d4e" and "AB2C
    // 3D4E" both come out as "AB2C3D4E". Text made of nothing but separators gives an empty
    // result.
    QString out;
    for (QChar c : text)
        if (c.isLetterOrNumber())
            out.append(c.toUpper());
    return out;
}

// Finishes a sign-in: the device must fit the account's limit.
Reply signedIn(BackendState& state, Account& account, Call& call, Json extra = Json::object())
{
    const Json body = call.body();
    // The device is admitted before any token is issued, so a refused sign-in leaves no session
    // behind. A device the account already lists passes even when the limit is reached.
    if (!state.admitDevice(account, body))
        return Reply::error(403, QStringLiteral("device_limit_reached"),
                            QStringLiteral("This account already has the most devices it may have"));
    const QString label = call.text("device_label").isEmpty() ? QStringLiteral("Windows") : call.text("device_label");
    IssuedTokens tokens = state.issueSession(account, call.text("device_id"), label, call.request);
    Json reply = tokens.toJson();
    // Merged after the token fields, so a key in extra with the same name as one of them would
    // replace it.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        reply[it.key()] = it.value();
    return Reply::ok(reply);
}

// Returned by the routes that find call.body() null, before they read a single field.
Reply notAnObject()
{
    return Reply::error(400, QStringLiteral("invalid_input"), QStringLiteral("the body must be a JSON object"));
}

} // namespace

// The handlers capture the state by reference, so it must outlive the router that holds them.
void addAuthRoutes(Router& router, BackendState& state)
{
    router.add("POST", "/v1/auth/register", Access::Public, [&state](Call& call) {
        if (call.body().is_null())
            return notAnObject();
        const QString email = call.text("email").trimmed();
        const QString password = call.text("password");
        // Only the place of the "@" is looked at: "a@b" passes, while "@b" and "a@" are refused.
        if (!email.contains('@') || email.startsWith('@') || email.endsWith('@'))
            return Reply::error(400, QStringLiteral("invalid_email"), QStringLiteral("The e-mail address is not valid"));
        if (state.accountByEmail(email))
            return Reply::error(409, QStringLiteral("email_taken"), QStringLiteral("An account with this e-mail exists"));
        if (password.size() < 8)
            return Reply::error(400, QStringLiteral("weak_password"), QStringLiteral("Password must be at least 8 characters"));
        // The reference points at the element stored in state.accounts, so the fields set here
        // change the stored account. It holds only until that list changes again.
        Account& account = state.createAccount();
        account.email = email;
        account.password = password;
        account.isTrial = true;
        account.trialEndsMs = state.nowMs() + 3 * kDayMs;
        return signedIn(state, account, call);
    });

    router.add("POST", "/v1/auth/login", Access::Public, [&state](Call& call) {
        if (call.body().is_null())
            return notAnObject();
        Account* account = state.accountByEmail(call.text("email").trimmed());
        // An account without a password, such as one made by passphrase sign-up, must be ruled out
        // first, or a request with an empty password would match it. An unknown address and a
        // wrong password get the same answer.
        if (!account || account->password.isEmpty() || account->password != call.text("password"))
            return Reply::error(401, QStringLiteral("invalid_credentials"), QStringLiteral("Wrong e-mail or password"));
        return signedIn(state, *account, call);
    });

    router.add("POST", "/v1/auth/oauth/google", Access::Public, [&state](Call& call) {
        const QString token = call.text("id_token");
        bool anyGoogle = false;
        // The loop also notes whether any account has a Google token at all. With none, the
        // sign-in counts as unavailable (503); with some but no match, the token is wrong (401).
        for (Account& account : state.accounts) {
            if (account.googleIdToken.isEmpty())
                continue;
            anyGoogle = true;
            if (!token.isEmpty() && account.googleIdToken == token)
                return signedIn(state, account, call);
        }
        if (!anyGoogle)
            return Reply::error(503, QStringLiteral("google_signin_unavailable"));
        return Reply::error(401, QStringLiteral("invalid_credentials"));
    });

    router.add("POST", "/v1/auth/passphrase/signup", Access::Public, [&state](Call& call) {
        if (call.body().is_null())
            return notAnObject();
        Account& account = state.createAccount();
        account.accountNumber = state.newAccountNumber();
        account.passphrase = state.newPassphrase();
        account.isTrial = true;
        account.trialEndsMs = state.nowMs() + 3 * kDayMs;
        // The generated number and passphrase travel back in the sign-in reply, since the client
        // had no part in choosing them.
        const Json extra{{"account_number", account.accountNumber.toStdString()},
                         {"passphrase", account.passphrase.toStdString()}};
        // The id is copied because removeIf moves list elements while it runs, so the account
        // reference could show another account's id halfway through.
        const QString id = account.id;
        Reply reply = signedIn(state, account, call, extra);
        // When the device is refused, the reply lacks the number and passphrase, so the new
        // account could not be reached again. It is taken back out of the list.
        if (reply.status != 200)
            state.accounts.removeIf([&](const Account& a) { return a.id == id; });
        return reply;
    });

    router.add("POST", "/v1/auth/passphrase/login", Access::Public, [&state](Call& call) {
        if (call.body().is_null())
            return notAnObject();
        // Both sides of the comparison go through digitsOf, so dashes, spaces and case in the
        // typed number make no difference.
        const QString number = digitsOf(call.text("account_number"));
        Account* found = nullptr;
        // The search runs on after a match, so if two accounts share a number the later one is
        // used.
        for (Account& account : state.accounts)
            if (!account.accountNumber.isEmpty() && digitsOf(account.accountNumber) == number)
                found = &account;
        // Unlike the number, the passphrase must match in case and dashes; only blanks around it
        // are dropped.
        if (!found || found->passphrase.isEmpty() || found->passphrase != call.text("passphrase").trimmed())
            return Reply::error(401, QStringLiteral("invalid_credentials"), QStringLiteral("Wrong account number or passphrase"));
        return signedIn(state, *found, call);
    });

    router.add("POST", "/v1/auth/refresh", Access::Public, [&state](Call& call) {
        // An empty, retired, unknown or expired token yields no value, and all four get the same
        // 401. On success the reply carries a new refresh token and the one sent stops working.
        const auto tokens = state.refresh(call.text("refresh_token"));
        if (!tokens)
            return Reply::error(401, QStringLiteral("invalid_refresh_token"));
        return Reply::ok(tokens->toJson());
    });

    router.add("POST", "/v1/auth/logout", Access::Public, [&state](Call& call) {
        // An unknown token changes nothing and still gets 204, so signing out twice is harmless to
        // the client.
        state.revokeByRefreshToken(call.text("refresh_token"));
        return Reply::empty(204);
    });

    router.add("POST", "/v1/auth/qr/start", Access::Public, [&state](Call& call) {
        const QString label = call.text("device_label").isEmpty() ? QStringLiteral("Windows") : call.text("device_label");
        // The expiry is kept in milliseconds and sent in whole seconds: 1700000120500 becomes
        // 1700000120.
        const QrNonce& qr = state.startQr(label);
        return Reply::ok(Json{{"nonce", qr.nonce.toStdString()},
                              {"expires_at", qr.expiresMs / 1000},
                              {"ttl_seconds", state.qrTtlSec}});
    });

    router.add("GET", "/v1/auth/qr/poll", Access::Public, [&state](Call& call) {
        const auto nonce = call.query(QStringLiteral("nonce"));
        if (!nonce || nonce->isEmpty())
            return Reply::error(400, QStringLiteral("invalid_input"), QStringLiteral("nonce is required"));
        QrNonce* qr = state.qrByNonce(*nonce);
        if (!qr)
            return Reply::error(404, QStringLiteral("not_found"));
        // The state is judged before the clock, so an approved nonce still hands out its tokens
        // after its time is up. Expiry matters only while the nonce is pending.
        switch (qr->state) {
        case QrNonce::State::Rejected:
            return Reply::error(401, QStringLiteral("rejected"));
        case QrNonce::State::Consumed:
            return Reply::error(410, QStringLiteral("used"));
        case QrNonce::State::Approved: {
            // The session was made at approval and may have been revoked before this poll, in
            // which case there is nothing left to hand over.
            const SessionRecord* session = state.sessionById(qr->sessionId);
            if (!session)
                return Reply::error(410, QStringLiteral("revoked"));
            // Marked before the reply is built so the tokens go out once; the next poll gets 410
            // "used".
            qr->state = QrNonce::State::Consumed;
            // The access token was stored on the nonce at approval, while the refresh token is
            // read from the session itself.
            IssuedTokens tokens{qr->accessToken, session->refreshToken, state.accessTokenLifetimeSec, session->id};
            return Reply::ok(tokens.toJson());
        }
        case QrNonce::State::Pending:
            break;
        }
        if (state.qrExpired(*qr))
            return Reply::error(410, QStringLiteral("expired"));
        return Reply::json(202, Json{{"status", "pending"}});
    });

    router.add("POST", "/v1/auth/qr/approve", Access::Bearer, [&state](Call& call) {
        // approveQr reports its outcome as an HTTP status. The default branch stands for 410, the
        // one remaining value it returns.
        const int status = state.approveQr(call.text("nonce"), *call.account, call.text("device_label"), call.request);
        switch (status) {
        case 200: return Reply::ok(Json{{"status", "approved"}});
        case 404: return Reply::error(404, QStringLiteral("not_found"));
        case 409: return Reply::error(409, QStringLiteral("nonce_used"));
        default: return Reply::error(410, QStringLiteral("nonce_expired"));
        }
    });

    router.add("POST", "/v1/auth/web-handoff", Access::Bearer, [&state](Call& call) {
        const QString returnTo = call.text("return_to");
        // "/account" passes, but "//host/x" is refused because browsers read a leading double
        // slash as the address of another host.
        if (!returnTo.startsWith('/') || returnTo.startsWith(QLatin1String("//")))
            return Reply::error(400, QStringLiteral("invalid_return_to"));
        const QString code = BackendState::randomToken(QStringLiteral("h_"), 12);
        // The path is percent-encoded so that its own "?" and "&" stay inside the one query value:
        // "/a?b=1" becomes "%2Fa%3Fb%3D1".
        const QString url = state.webOrigin + QStringLiteral("/handoff/") + code + QStringLiteral("?return_to=")
            + QString::fromLatin1(QUrl::toPercentEncoding(returnTo));
        return Reply::ok(Json{{"handoff_url", url.toStdString()}, {"ttl_seconds", 60}});
    });
}

} // namespace tarvex::standin
