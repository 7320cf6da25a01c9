#pragma once
// The stand-in account backend: a real HTTP server on 127.0.0.1 that answers
// every endpoint the client calls, with in-memory state seeded from JSON.
//
// Tests run it in-process on an ephemeral port and drive it through the
// methods below (request log, faults per route, token clock, QR nonces,
// configuration changes); the local run starts it as a process, where the
// same controls are the /__test routes, enabled by --test-api only.
//
// Everything runs on the thread that owns the object; in a test every wait
// must spin the event loop (QSignalSpy::wait, QTRY_*, QCoro::waitFor).

#include "BackendState.h"
#include "StandinTypes.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>

class QHttpServerRequest;

namespace tarvex::standin {

class HttpExchange;
class HttpListener;
class Router;

class StandinBackend final : public QObject {
    Q_OBJECT
public:
    explicit StandinBackend(QObject* parent = nullptr);
    ~StandinBackend() override;
    Q_DISABLE_COPY_MOVE(StandinBackend)

    // Listening, on 127.0.0.1 only. Port 0 picks a free port. False when the
    // port cannot be had.
    bool start(quint16 port = 0, Mount mount = Mount::Both);
    // Stops listening and drops every open connection (a closed port then
    // refuses connections).
    void stop();
    bool isListening() const;
    quint16 port() const { return port_; }
    Mount mount() const { return mount_; }
    void setMount(Mount mount) { mount_ = mount; }
    // "http://127.0.0.1:<port>/api" and "http://127.0.0.1:<port>".
    QString apiBaseUrl() const;
    QString rootBaseUrl() const;
    // The /__test routes; off unless asked for.
    void setTestApiEnabled(bool enabled) { testApi_ = enabled; }
    bool testApiEnabled() const { return testApi_; }

    // Seeding. `seed` throws std::exception with a readable message; the
    // file form reports it through `error` instead.
    void seed(const Json& seed);
    bool seedFromFile(const QString& path, QString* error = nullptr);
    // Loads the last seed again (the /__test/reset route).
    void reset();
    // The demo seed in the source tree.
    static QString demoSeedPath();
    BackendState& state() { return state_; }

    // Request log: every request except those of the /__test routes.
    const QList<RecordedRequest>& requests() const { return log_; }
    // Requests whose route pattern is `route` ("/v1/me/devices/:id"), optionally of one method.
    QList<RecordedRequest> requestsTo(const QString& route, const QByteArray& method = {}) const;
    int hits(const QString& route, const QByteArray& method = {}) const { return int(requestsTo(route, method).size()); }
    void clearRequests();

    // Faults. `route` is a route pattern as above, or "*" for every request
    // (also of paths that match no route). A later fault for the same route
    // and method replaces the earlier one.
    void setFault(const QString& route, Fault fault);
    void clearFault(const QString& route);
    void clearFaults() { faults_.clear(); }
    // Requests kept by a held() fault, of one route or ("") of all, waiting
    // for release(); release() answers them now, in their order of arrival,
    // from the state at that moment, and says how many it answered.
    int heldCalls(const QString& route = {}) const;
    int release(const QString& route = {});

    // Tokens and the stand-in's clock.
    void advanceClock(qint64 ms) { state_.advanceClock(ms); }
    void setClock(std::function<qint64()> clock) { state_.setClock(std::move(clock)); }
    void setAccessTokenLifetime(int seconds) { state_.accessTokenLifetimeSec = seconds; }
    void setRefreshTokenLifetime(int seconds) { state_.refreshTokenLifetimeSec = seconds; }
    void expireAccessTokens() { state_.expireAccessTokens(); }
    // A session for the account with that e-mail, made without a request;
    // empty tokens when there is no such account.
    IssuedTokens signIn(const QString& email, const QString& deviceLabel = QStringLiteral("Windows"));

    // QR sign-in.
    void setNextQrNonce(const QString& nonce) { state_.nextQrNonce = nonce; }
    QStringList qrNonces() const;
    // Approves as the account with that e-mail; false when the nonce is
    // unknown, no longer pending or expired, or there is no such account.
    bool approveQr(const QString& nonce, const QString& email,
                   const QString& deviceLabel = QStringLiteral("Windows (via QR)"));
    bool rejectQr(const QString& nonce);
    bool expireQr(const QString& nonce);

    // Configuration: merges `patch` over the account's configuration (a JSON
    // merge patch; {} only makes a new version) and announces the change on
    // the account's open event streams.
    bool pushConfigChange(const QString& email, const Json& patch = Json::object());
    // Requests answered with silence whose connection the client still holds open.
    int silentOpen();
    // Open event streams, of one account or of all.
    int openStreams(const QString& email = {}) const;
    // Ends every open event stream (the connection closes).
    void closeStreams();

Q_SIGNALS:
    // A request was recorded at `index` of requests().
    void requestReceived(int index);

private:
    struct FaultEntry {
        QString route;
        Fault fault;
    };
    struct Pending;

    void handle(const QHttpServerRequest& request, std::shared_ptr<HttpExchange> exchange);
    void proceed(const std::shared_ptr<Pending>& pending);
    Reply runRoute(Pending& pending);
    void writeAnswer(const std::shared_ptr<Pending>& pending, Reply reply);
    std::optional<Fault> takeFault(const QString& route, const QByteArray& method);
    void announceConfigChange(const QString& accountId);
    void prune();

    BackendState state_;
    std::unique_ptr<Router> routes_;
    std::unique_ptr<Router> testRoutes_;
    std::unique_ptr<HttpListener> listener_;
    Mount mount_ = Mount::Both;
    quint16 port_ = 0;
    bool testApi_ = false;
    Json lastSeed_ = Json::object();
    QList<RecordedRequest> log_;
    QList<quint64> logSerials_;  // parallel to log_, to find a request again when it is answered
    quint64 serial_ = 0;
    QList<FaultEntry> faults_;
    QList<std::shared_ptr<HttpExchange>> held_;  // silent answers, kept until the peer goes
    QList<std::shared_ptr<Pending>> heldCalls_;  // held() requests, until released
    QList<std::pair<QString, std::shared_ptr<HttpExchange>>> streams_;  // account id, stream

    friend void addTestRoutes(Router& router, StandinBackend& backend);
};

// Route groups, one file each.
void addAuthRoutes(Router& router, BackendState& state);
void addAccountRoutes(Router& router, BackendState& state);
void addConfigRoutes(Router& router, BackendState& state);
void addSupportRoutes(Router& router, BackendState& state);
void addWebPages(Router& router);
void addTestRoutes(Router& router, StandinBackend& backend);

} // namespace tarvex::standin
