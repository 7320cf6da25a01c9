/*
 * Runs a local HTTP server that answers from in-memory state and can be made to misbehave on
 * request. A request passes through handle, which finds its route, logs it and takes a fault, then
 * proceed, which applies the fault or runs the route, then writeAnswer, which records the status
 * and sends the reply. Connections that outlive this path wait in heldCalls_ until release, in
 * held_ when left silent, or in streams_ as event streams. Delays run on timers, so the Qt event
 * loop must be running.
 */
#include "StandinBackend.h"

#include "HttpExchange.h"
#include "Router.h"

#include <QFile>
#include <QHttpServerRequest>
#include <QTimer>

#include <stdexcept>

#ifndef TARVEX_STANDIN_BACKEND_SEED_DIR
#define TARVEX_STANDIN_BACKEND_SEED_DIR ""
#endif

namespace tarvex::standin {

namespace {

QByteArray methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Connect: return "CONNECT";
    case QHttpServerRequest::Method::Trace: return "TRACE";
    default: return "UNKNOWN";
    }
}

} // namespace

// What one request needs from arrival to answer. It is shared because a timer or heldCalls_ may
// keep it after handle returns. A null match.route means that no endpoint fits.
struct StandinBackend::Pending {
    std::shared_ptr<HttpExchange> exchange;
    quint64 serial = 0;
    RecordedRequest request;
    Router::Match match;
    std::optional<Fault> fault;
};

StandinBackend::StandinBackend(QObject* parent)
    : QObject(parent), routes_(std::make_unique<Router>()), testRoutes_(std::make_unique<Router>())
{
    addAuthRoutes(*routes_, state_);
    addAccountRoutes(*routes_, state_);
    addConfigRoutes(*routes_, state_);
    addSupportRoutes(*routes_, state_);
    addWebPages(*routes_);
    addTestRoutes(*testRoutes_, *this);
    // Closes the loop from a state change to the clients: bumpConfig calls this, and the event
    // goes out on the account's open streams.
    state_.onConfigChanged = [this](const QString& accountId) { announceConfigChange(accountId); };
}

StandinBackend::~StandinBackend()
{
    stop();
}

bool StandinBackend::start(quint16 port, Mount mount)
{
    // Makes a second start a restart: old connections and the old listener go first.
    stop();
    mount_ = mount;
    listener_ = std::make_unique<HttpListener>(
        [this](const QHttpServerRequest& request, std::shared_ptr<HttpExchange> exchange) {
            handle(request, std::move(exchange));
        });
    // Port 0 lets the system choose a free port; listen returns the real one, or 0 on failure.
    port_ = listener_->listen(QHostAddress::LocalHost, port);
    if (port_ == 0) {
        listener_.reset();
        return false;
    }
    // Can only be set now, because a port chosen by the system is known only after listening.
    state_.webOrigin = rootBaseUrl();
    return true;
}

void StandinBackend::stop()
{
    // The exchanges write to sockets that belong to the listener's connections, so they are let go
    // before it.
    held_.clear();
    heldCalls_.clear();
    streams_.clear();
    listener_.reset();
}

bool StandinBackend::isListening() const
{
    return listener_ != nullptr;
}

QString StandinBackend::apiBaseUrl() const
{
    return rootBaseUrl() + QStringLiteral("/api");
}

QString StandinBackend::rootBaseUrl() const
{
    return QStringLiteral("http://127.0.0.1:") + QString::number(port_);
}

void StandinBackend::seed(const Json& seed)
{
    state_.load(seed);
    // Reached only when load did not throw, so reset never returns to a refused seed.
    lastSeed_ = seed;
}

bool StandinBackend::seedFromFile(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read ") + path;
        return false;
    }
    const QByteArray text = file.readAll();
    try {
        // Malformed JSON and a seed that load refuses both end in the catch below.
        seed(Json::parse(text.constData(), text.constData() + text.size()));
    } catch (const std::exception& e) {
        if (error)
            *error = path + QStringLiteral(": ") + QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

void StandinBackend::reset()
{
    // Reloads the state only; this call leaves faults, the request log and open connections alone.
    state_.load(lastSeed_);
}

QString StandinBackend::demoSeedPath()
{
    return QStringLiteral(TARVEX_STANDIN_BACKEND_SEED_DIR "/demo.json");
}

QList<RecordedRequest> StandinBackend::requestsTo(const QString& route, const QByteArray& method) const
{
    QList<RecordedRequest> out;
    // Compares the route pattern, not the path sent: ask for "/v1/me/devices/:id", not for one
    // device's address.
    for (const RecordedRequest& r : log_)
        if (r.route == route && (method.isEmpty() || r.method == method))
            out.append(r);
    return out;
}

void StandinBackend::setFault(const QString& route, Fault fault)
{
    // One fault is kept per pair of route and method. A replacement keeps its place in the list,
    // which matters because takeFault uses the first entry that fits.
    for (FaultEntry& entry : faults_) {
        if (entry.route == route && entry.fault.method == fault.method) {
            entry.fault = std::move(fault);
            return;
        }
    }
    faults_.append({route, std::move(fault)});
}

void StandinBackend::clearFault(const QString& route)
{
    faults_.removeIf([&](const FaultEntry& e) { return e.route == route; });
}

std::optional<Fault> StandinBackend::takeFault(const QString& route, const QByteArray& method)
{
    for (qsizetype i = 0; i < faults_.size(); ++i) {
        FaultEntry& entry = faults_[i];
        // A request that matched no route has an empty route and can only be hit by a "*" fault.
        const bool routeMatches = entry.route == QLatin1String("*") || (!route.isEmpty() && entry.route == route);
        if (!routeMatches || (!entry.fault.method.isEmpty() && entry.fault.method != method))
            continue;
        // Copied before counting down, since removeAt destroys the entry. With times 2, the first
        // request leaves 1 and the second removes the entry; a fault that starts at 0 is not used
        // up.
        Fault fault = entry.fault;
        if (entry.fault.times > 0 && --entry.fault.times == 0)
            faults_.removeAt(i);
        return fault;
    }
    return std::nullopt;
}

int StandinBackend::heldCalls(const QString& route) const
{
    int n = 0;
    // prune does not clear heldCalls_, so calls whose client has gone are skipped here.
    for (const auto& pending : heldCalls_)
        if (pending->exchange->alive() && (route.isEmpty() || pending->request.route == route))
            ++n;
    return n;
}

int StandinBackend::release(const QString& route)
{
    // Calls are moved out of heldCalls_ before any is answered, because proceed may append to that
    // list.
    QList<std::shared_ptr<Pending>> now;
    heldCalls_.removeIf([&](const std::shared_ptr<Pending>& pending) {
        if (!route.isEmpty() && pending->request.route != route)
            return false;
        now.append(pending);
        return true;
    });
    int answered = 0;
    for (const auto& pending : now) {
        if (!pending->exchange->alive())
            continue;
        proceed(pending);
        ++answered;
    }
    return answered;
}

IssuedTokens StandinBackend::signIn(const QString& email, const QString& deviceLabel)
{
    Account* account = state_.accountByEmail(email);
    if (!account)
        return {};
    RecordedRequest none;
    return state_.issueSession(*account, {}, deviceLabel, none);
}

QStringList StandinBackend::qrNonces() const
{
    QStringList out;
    for (const QrNonce& qr : state_.qrNonces)
        out.append(qr.nonce);
    return out;
}

bool StandinBackend::approveQr(const QString& nonce, const QString& email, const QString& deviceLabel)
{
    Account* account = state_.accountByEmail(email);
    if (!account)
        return false;
    RecordedRequest none;
    return state_.approveQr(nonce, *account, deviceLabel, none) == 200;
}

bool StandinBackend::rejectQr(const QString& nonce)
{
    QrNonce* qr = state_.qrByNonce(nonce);
    // Only a pending code can be rejected, so an approved or consumed one keeps its state.
    if (!qr || qr->state != QrNonce::State::Pending)
        return false;
    qr->state = QrNonce::State::Rejected;
    return true;
}

bool StandinBackend::expireQr(const QString& nonce)
{
    QrNonce* qr = state_.qrByNonce(nonce);
    if (!qr)
        return false;
    qr->expiredByHand = true;
    return true;
}

bool StandinBackend::pushConfigChange(const QString& email, const Json& patch)
{
    Account* account = state_.accountByEmail(email);
    if (!account)
        return false;
    // Patches add up: {"a":1} followed by {"b":2} keeps both, and a null value removes its key
    // from the stored patch. This comes before bumpConfig so that a client fetching on the event
    // already gets the new values.
    account->configPatch.merge_patch(patch);
    state_.bumpConfig(*account);
    return true;
}

int StandinBackend::openStreams(const QString& email) const
{
    // The cast is needed because accountByEmail has no const form. An empty address counts every
    // live stream, an unknown one counts none.
    const Account* account = email.isEmpty() ? nullptr : const_cast<BackendState&>(state_).accountByEmail(email);
    int n = 0;
    for (const auto& [accountId, stream] : streams_)
        if (stream->alive() && (email.isEmpty() || (account && account->id == accountId)))
            ++n;
    return n;
}

void StandinBackend::closeStreams()
{
    // Emptied before closing, so that anything triggered by a disconnect cannot change the list
    // during the loop.
    const auto streams = std::move(streams_);
    streams_.clear();
    for (const auto& entry : streams)
        entry.second->finish();
}

void StandinBackend::announceConfigChange(const QString& accountId)
{
    prune();
    const Account* account = state_.accountById(accountId);
    if (!account)
        return;
    // The blank line ends the event. It carries only the version, so clients must fetch the
    // configuration themselves.
    const QByteArray event = "event: config_changed\ndata: {\"version\":" + QByteArray::number(account->configVersion) + "}\n\n";
    for (const auto& [id, stream] : streams_)
        if (id == accountId)
            stream->writePiece(event);
}

int StandinBackend::silentOpen()
{
    prune();
    return int(held_.size());
}

void StandinBackend::prune()
{
    // Dropping the entry gives up this list's share of the exchange. Running on each request keeps
    // closed connections from piling up.
    held_.removeIf([](const auto& e) { return !e->alive(); });
    streams_.removeIf([](const auto& e) { return !e.second->alive(); });
}

void StandinBackend::clearRequests()
{
    // The two lists run in parallel and must be cleared together. serial_ keeps counting, so a
    // late answer finds no entry instead of marking a newer one.
    log_.clear();
    logSerials_.clear();
}

void StandinBackend::handle(const QHttpServerRequest& request, std::shared_ptr<HttpExchange> exchange)
{
    prune();
    auto pending = std::make_shared<Pending>();
    pending->exchange = std::move(exchange);
    RecordedRequest& r = pending->request;
    r.method = methodName(request.method());
    r.path = request.url().path(QUrl::FullyEncoded).toUtf8();
    r.query = request.url().query(QUrl::FullyEncoded).toUtf8();
    r.headers = request.headers();
    r.body = request.body();

    QByteArray inner;
    const bool apiPath = r.path == "/api" || r.path.startsWith("/api/");
    if (apiPath && mount_ != Mount::RootOnly) {
        // "/api/v1/me" becomes "/v1/me". A path outside the mount leaves inner empty and ends as
        // 404.
        inner = r.path.mid(4);
        r.underApi = true;
    } else if (mount_ != Mount::ApiOnly) {
        inner = r.path;
    }

    if (testApi_ && inner.startsWith("/__test/")) {
        pending->match = testRoutes_->match(r.method, inner);
        proceed(pending);
        return;
    }

    if (!inner.isEmpty() && !inner.startsWith("/__test/"))
        pending->match = routes_->match(r.method, inner);
    if (pending->match.route)
        r.route = pending->match.route->pattern;
    pending->serial = ++serial_;
    r.status = 0;
    log_.append(r);
    logSerials_.append(pending->serial);
    // Taken before the signal, so a fault set by a directly connected slot applies from the next
    // request on.
    pending->fault = takeFault(r.route, r.method);
    emit requestReceived(int(log_.size() - 1));

    const int delay = pending->fault ? pending->fault->headDelayMs : 0;
    if (delay > 0)
        QTimer::singleShot(delay, this, [this, pending] { proceed(pending); });
    else
        proceed(pending);
}

void StandinBackend::proceed(const std::shared_ptr<Pending>& pending)
{
    // The client may have left during a delay or a hold; the route then does not run and the
    // logged status stays 0.
    if (!pending->exchange->alive())
        return;
    // Hold is checked first, so a released call still meets the rest of its fault, such as silence
    // or a fixed status.
    if (pending->fault && pending->fault->hold) {
        pending->fault->hold = false; // answered as usual once released
        heldCalls_.append(pending);
        return;
    }
    if (pending->fault && pending->fault->silence) {
        // Keeping the exchange leaves the connection open with nothing sent.
        held_.append(pending->exchange);
        return;
    }
    if (pending->fault && pending->fault->close) {
        pending->exchange->abort();
        return;
    }
    Reply reply;
    // A fixed status replaces the route altogether, so the request changes no state.
    if (pending->fault && pending->fault->status) {
        const Fault& f = *pending->fault;
        reply.status = *f.status;
        reply.hasBody = reply.status != 204 && reply.status != 304;
        if (reply.hasBody && !f.contentType.isEmpty())
            reply.headers.append({"Content-Type", f.contentType});
        reply.body = f.notJson && f.body.isEmpty() ? QByteArray("<html><body>stand-in: not JSON</body></html>") : f.body;
    } else if (pending->fault && pending->fault->notJson) {
        reply = Reply::html(200, "<html><body>stand-in: not JSON</body></html>");
    } else {
        try {
            reply = runRoute(*pending);
        } catch (const std::exception& e) {
            reply = Reply::error(500, QStringLiteral("internal"), QString::fromUtf8(e.what()));
        }
    }
    if (pending->fault) {
        const Fault& f = *pending->fault;
        // Done before the fault's own headers are added, so those may still bring a different
        // ETag.
        if (f.dropEtag)
            reply.headers.removeIf([](const auto& h) { return h.first.compare("ETag", Qt::CaseInsensitive) == 0; });
        for (const auto& header : f.headers) {
            const auto& name = header.first;
            // Replaces a header of the same name in any letter case; if the fault lists a name
            // twice, the last one stays.
            reply.headers.removeIf([&](const auto& h) { return h.first.compare(name, Qt::CaseInsensitive) == 0; });
            reply.headers.append(header);
        }
    }
    writeAnswer(pending, std::move(reply));
}

Reply StandinBackend::runRoute(Pending& pending)
{
    const Router::Route* route = pending.match.route;
    if (!route) {
        if (pending.match.otherMethod)
            return Reply::error(405, QStringLiteral("method_not_allowed"));
        return Reply::error(404, QStringLiteral("not_found"), QStringLiteral("no such endpoint"));
    }
    Call call{pending.request, pending.match.params};
    if (route->access == Access::Bearer) {
        QString code;
        // Bearer routes are refused here, before their handler runs; public ones get a null
        // account and session.
        call.session = state_.authenticate(pending.request.header("Authorization"), &code);
        if (!call.session)
            return Reply::error(401, code);
        call.account = state_.accountById(call.session->accountId);
    }
    return route->handler(call);
}

void StandinBackend::writeAnswer(const std::shared_ptr<Pending>& pending, Reply reply)
{
    // Record the status first: a test that waits for the reply may look at the log at once.
    for (qsizetype i = logSerials_.size() - 1; i >= 0; --i) {
        if (logSerials_[i] == pending->serial) {
            log_[i].status = reply.status;
            break;
        }
    }
    HttpExchange& exchange = *pending->exchange;
    if (reply.stream) {
        exchange.writeHead(reply.status, reply.headers);
        // A line that starts with a colon is a comment in an event stream: clients ignore it, yet
        // it shows that the stream is open.
        exchange.writePiece(": stream open\n\n");
        streams_.append({reply.streamAccount, pending->exchange});
        return;
    }
    if (pending->fault && pending->fault->stallBody && reply.hasBody) {
        // The head promises the whole body; half of it comes, then silence.
        Headers headers = reply.headers;
        // The promise exceeds what is sent even for tiny bodies: 10 bytes promise 10 and send 5, 1
        // byte promises 2 and sends 1.
        headers.append({"Content-Length", QByteArray::number(std::max<qsizetype>(reply.body.size(), 2))});
        exchange.writeHead(reply.status, headers);
        exchange.writePiece(reply.body.left(std::max<qsizetype>(reply.body.size() / 2, 1)));
        held_.append(pending->exchange);
        return;
    }
    const int chunks = pending->fault ? pending->fault->bodyChunks : 1;
    const int gap = pending->fault ? pending->fault->bodyChunkDelayMs : 0;
    if (chunks <= 1 || gap <= 0 || !reply.hasBody || reply.body.size() < 2) {
        exchange.writeReply(reply);
        return;
    }
    Headers headers = reply.headers;
    headers.append({"Content-Length", QByteArray::number(reply.body.size())});
    exchange.writeHead(reply.status, headers);
    // Rounded up so that the chunks cover the body: 10 bytes in 4 chunks go as 3, 3, 3 and 1. With
    // 5 bytes the pieces are 2, 2 and 1, and the fourth is empty and ends the loop.
    const qsizetype piece = (reply.body.size() + chunks - 1) / chunks;
    for (int i = 0; i < chunks; ++i) {
        const QByteArray part = reply.body.mid(i * piece, piece);
        if (part.isEmpty())
            break;
        // With a gap of 50 the pieces leave 50, 100 and 150 ms after the head. Each timer shares
        // the exchange, which keeps it alive until the last piece.
        QTimer::singleShot(gap * (i + 1), this, [ex = pending->exchange, part] { ex->writePiece(part); });
    }
}

} // namespace tarvex::standin

#include "moc_StandinBackend.cpp"
