// The /__test routes: the test controls of StandinBackend over HTTP, for the
// local run (enabled by --test-api only).

#include "Router.h"
#include "StandinBackend.h"

namespace tarvex::standin {

namespace {

// Gives the state text that GET /__test/qr reports. The switch names its states and has no
// default, so a compiler can warn when a new state is added; a value outside them reaches the last
// return and reads "pending".
const char* qrStateName(QrNonce::State s)
{
    switch (s) {
    case QrNonce::State::Pending: return "pending";
    case QrNonce::State::Approved: return "approved";
    case QrNonce::State::Rejected: return "rejected";
    case QrNonce::State::Consumed: return "consumed";
    }
    return "pending";
}

// The answer for commands that have nothing to report. Routes that produce a value build their own
// body instead, so a client should not expect "ok" from them.
Reply done()
{
    return Reply::ok(Json{{"ok", true}});
}

} // namespace

// Registers handlers that keep no state of their own: each reads the body or the path, works
// through backend, and builds the reply. They hold backend by reference, so it has to outlive the
// router. Nothing here looks at the --test-api switch; main passes that to setTestApiEnabled.
void addTestRoutes(Router& router, StandinBackend& backend)
{
    router.add("GET", "/__test/requests", Access::Public, [&backend](Call&) {
        Json out = Json::array();
        for (const RecordedRequest& r : backend.requests())
            out.push_back(r.toJson());
        return Reply::ok(Json{{"requests", out}});
    });
    router.add("DELETE", "/__test/requests", Access::Public, [&backend](Call&) {
        backend.clearRequests();
        return done();
    });

    // Body: {"route": "/v1/auth/login", ...fault fields (see Fault::fromJson)}.
    router.add("POST", "/__test/faults", Access::Public, [&backend](Call& call) {
        // A fault has to be tied to a route, so an empty one is refused here, whereas
        // /__test/release takes an empty route to mean every route.
        const QString route = call.text("route");
        if (route.isEmpty())
            return Reply::error(400, QStringLiteral("invalid_input"), QStringLiteral("route is required"));
        backend.setFault(route, Fault::fromJson(call.body()));
        return done();
    });
    router.add("GET", "/__test/faults", Access::Public, [&backend](Call&) {
        Json out = Json::array();
        for (const auto& entry : backend.faults_) {
            // The route is stored beside the fault, not inside it. Adding it to the fault's own
            // fields gives each entry the same shape as the body that POST takes.
            Json f = entry.fault.toJson();
            f["route"] = entry.route.toStdString();
            out.push_back(f);
        }
        return Reply::ok(Json{{"faults", out}});
    });
    router.add("DELETE", "/__test/faults", Access::Public, [&backend](Call&) {
        backend.clearFaults();
        return done();
    });
    // Body: {"route": ...} or {} for every route: answers the held requests.
    router.add("POST", "/__test/release", Access::Public, [&backend](Call& call) {
        return Reply::ok(Json{{"released", backend.release(call.text("route"))}});
    });

    router.add("POST", "/__test/seed", Access::Public, [&backend](Call& call) {
        backend.seed(call.body());
        return done();
    });
    router.add("POST", "/__test/reset", Access::Public, [&backend](Call&) {
        backend.reset();
        return done();
    });

    // Body: {"advance_ms": n}.
    router.add("POST", "/__test/clock", Access::Public, [&backend](Call& call) {
        // A body without advance_ms passes 0. The time in the reply is read after the advance, so
        // a test gets the new time without a second request.
        backend.advanceClock(call.body().value("advance_ms", qint64(0)));
        return Reply::ok(Json{{"now_ms", backend.state().nowMs()}});
    });

    // Body: any of {"access_lifetime": s, "refresh_lifetime": s, "expire_access": true}.
    router.add("POST", "/__test/tokens", Access::Public, [&backend](Call& call) {
        // The three settings are independent, and a body with none of them still answers ok. The
        // contains() checks have to stay: body is const, and the const operator[] of Json must not
        // be used with a missing key.
        const Json body = call.body();
        if (body.contains("access_lifetime"))
            backend.setAccessTokenLifetime(body["access_lifetime"].get<int>());
        if (body.contains("refresh_lifetime"))
            backend.setRefreshTokenLifetime(body["refresh_lifetime"].get<int>());
        if (body.value("expire_access", false))
            backend.expireAccessTokens();
        return done();
    });

    // Body: {"email": ..., "device_label": ...}; answers the token pair.
    router.add("POST", "/__test/sign-in", Access::Public, [&backend](Call& call) {
        const QString label = call.text("device_label");
        // An empty device_label counts as missing, so a test that does not care about devices can
        // send only the email.
        const IssuedTokens tokens = backend.signIn(call.text("email"), label.isEmpty() ? QStringLiteral("Windows") : label);
        // signIn has no separate error result: an empty access token is the sign that no tokens
        // were issued, and it becomes the 404.
        if (tokens.accessToken.isEmpty())
            return Reply::error(404, QStringLiteral("no_such_account"));
        return Reply::ok(tokens.toJson());
    });

    router.add("GET", "/__test/qr", Access::Public, [&backend](Call&) {
        Json out = Json::array();
        // "state" and "expired" are separate facts, because QrNonce::State has no value for
        // expiry: a nonce can be "pending" and expired at once. The expiry is kept in milliseconds
        // and reported in seconds, so 90000 is shown as 90.
        for (const QrNonce& qr : backend.state().qrNonces)
            out.push_back(Json{{"nonce", qr.nonce.toStdString()},
                               {"state", qrStateName(qr.state)},
                               {"expired", backend.state().qrExpired(qr)},
                               {"expires_at", qr.expiresMs / 1000}});
        return Reply::ok(Json{{"nonces", out}});
    });
    router.add("POST", "/__test/qr/next", Access::Public, [&backend](Call& call) {
        backend.setNextQrNonce(call.text("nonce"));
        return done();
    });
    router.add("POST", "/__test/qr/:nonce/approve", Access::Public, [&backend](Call& call) {
        const QString label = call.text("device_label");
        // The nonce comes from the path, while the email and the label come from the body. A false
        // result is answered with the one code not_approvable, whatever the cause was.
        if (!backend.approveQr(call.param(QStringLiteral("nonce")), call.text("email"),
                               label.isEmpty() ? QStringLiteral("Windows (via QR)") : label))
            return Reply::error(409, QStringLiteral("not_approvable"));
        return done();
    });
    router.add("POST", "/__test/qr/:nonce/reject", Access::Public, [&backend](Call& call) {
        if (!backend.rejectQr(call.param(QStringLiteral("nonce"))))
            return Reply::error(409, QStringLiteral("not_pending"));
        return done();
    });
    router.add("POST", "/__test/qr/:nonce/expire", Access::Public, [&backend](Call& call) {
        if (!backend.expireQr(call.param(QStringLiteral("nonce"))))
            return Reply::error(404, QStringLiteral("not_found"));
        return done();
    });

    // Body: {"email": ..., "patch": {...}}.
    router.add("POST", "/__test/config/push", Access::Public, [&backend](Call& call) {
        const Json body = call.body();
        // Without "patch" an empty object is pushed, which is still a push. The number of streams
        // in the reply is read afterwards and counts those open for this email, so a test can tell
        // whether a client was listening.
        if (!backend.pushConfigChange(call.text("email"), body.value("patch", Json::object())))
            return Reply::error(404, QStringLiteral("no_such_account"));
        return Reply::ok(Json{{"streams", backend.openStreams(call.text("email"))}});
    });
    router.add("POST", "/__test/streams/close", Access::Public, [&backend](Call&) {
        backend.closeStreams();
        return done();
    });
    router.add("GET", "/__test/open", Access::Public, [&backend](Call&) {
        return Reply::ok(Json{{"open", backend.openRequests()}, {"held", backend.held()}});
    });

    // A summary for assertions: devices and tickets appear as counts, while client errors are
    // copied out in full.
    router.add("GET", "/__test/state", Access::Public, [&backend](Call&) {
        BackendState& st = backend.state();
        Json accounts = Json::array();
        for (const Account& a : st.accounts) {
            int sessions = 0;
            // Sessions are in one list for the whole backend, not under their account, so they are
            // counted by account id. An account with three devices and two sessions reports 3 and
            // 2.
            for (const SessionRecord& s : st.sessions)
                sessions += s.accountId == a.id ? 1 : 0;
            Json errors = Json::array();
            for (const Json& e : a.clientErrors)
                errors.push_back(e);
            accounts.push_back(Json{{"id", a.id.toStdString()},
                                    {"email", a.email.toStdString()},
                                    {"account_number", a.accountNumber.toStdString()},
                                    {"plan", a.plan.toStdString()},
                                    {"devices", int(a.devices.size())},
                                    {"sessions", sessions},
                                    {"tickets", int(a.tickets.size())},
                                    {"unread", st.unreadCount(a)},
                                    {"config_version", a.configVersion},
                                    {"client_errors", errors}});
        }
        return Reply::ok(Json{{"now_ms", st.nowMs()}, {"accounts", accounts}, {"open_streams", backend.openStreams()}});
    });
}

} // namespace tarvex::standin
