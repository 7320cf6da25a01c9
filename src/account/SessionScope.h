#pragma once
// One installed session, as an object that owns what belongs to it: its
// tokens and their single refresh, the backend client it talks to (whose
// every request it can stop), and what was opened for it. The account holds
// the only strong reference, from the sign-in (or the start) to the end of
// the session; work begun for the session holds it weakly and asks it, never
// the store or "the current session", for its token.
//
// Closing it (the end of the session) stops at once every request it made,
// its refresh among them, and runs what was registered with whenClosed();
// work that answers late finds it closed or gone and drops itself. After
// the close it still tells its last tokens, for the backend's sign-out.
//
// UI thread only.

#include "backend/AuthRecords.h"
#include "backend/BackendErrors.h"
#include "core/Abort.h"
#include "core/Async.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>

namespace tarvex {

class AccountService;
class Clock;
class SessionStorage;

class SessionScope final : public std::enable_shared_from_this<SessionScope> {
public:
    struct Rules {
        // Refresh the access token when it expires within this time.
        std::chrono::milliseconds earlyRefresh{60'000};
        const Clock* clock = nullptr;
        // Where refreshed tokens are written; must outlive the open scope.
        SessionStorage* storage = nullptr;
        // Told of every authorised call that succeeded while the scope is open.
        std::function<void()> callSucceeded;
    };

    // `service` is the backend client of the server URL in use; the scope
    // talks to it through a client of its own that it can stop. `recovery`:
    // another refresh token of this session that the stores held when it was
    // read at start-up, tried once when the backend refuses the refresh.
    static std::shared_ptr<SessionScope> open(Session tokens, std::shared_ptr<AccountService> service, Rules rules,
                                              std::optional<QString> recovery = std::nullopt);
    ~SessionScope();
    Q_DISABLE_COPY_MOVE(SessionScope)

    bool closed() const { return abort_->requested(); }
    // The tokens as they are now (the last refresh's); still readable once closed.
    const Session& tokens() const { return tokens_; }
    bool expiresWithin(std::chrono::milliseconds margin) const;
    // The backend client of this session: its requests stop when the scope closes.
    std::shared_ptr<AccountService> service() const { return service_; }
    // The client it was made from, which outlives the session (for the
    // backend's sign-out, sent after the close).
    std::shared_ptr<AccountService> baseService() const { return base_; }
    // Stopped when the scope closes; a request made for the session carries
    // it, or a handle made within it (Abort::within) with a limit of its own.
    const std::shared_ptr<Abort>& abort() const { return abort_; }

    // Runs `onClose` when the scope closes (at once when it already did).
    void whenClosed(std::function<void()> onClose) { abort_->onRequest(std::move(onClose)); }
    // Stops every request of the session and runs what was registered; once.
    void close() { abort_->request(); }

    // AuthException "not_logged_in" (401): the session asked for is gone.
    static AuthException gone();

    // The session's access token for a call: refreshed first when it expires
    // within the early-refresh margin (a refresh failure other than the
    // backend's refusal is ignored: the old token goes on). Fails with
    // gone() once the scope is closed or destroyed.
    static QCoro::Task<QString> accessToken(std::weak_ptr<SessionScope> scope);
    // The single refresh of the session's tokens: callers that arrive while
    // one runs share it. Fails with gone() once the scope is closed.
    static QCoro::Task<Session> refresh(std::weak_ptr<SessionScope> scope);

    // Runs `call` with a valid access token of the session: refreshed first
    // when it expires soon, refreshed and run once more after a 401 reply.
    // A scope closed before, between or after the attempts fails the call
    // with gone(): nothing of it runs under another session's token.
    // Name the call and the task before awaiting (the rule of core/Async.h).
    template<typename T>
    static QCoro::Task<T> withAccessToken(std::weak_ptr<SessionScope> scope,
                                          std::function<QCoro::Task<T>(QString accessToken)> call);

private:
    SessionScope(Session tokens, std::shared_ptr<AccountService> service, Rules rules,
                 std::optional<QString> recovery);
    // The scope, when it is still open.
    static std::shared_ptr<SessionScope> stillOpen(const std::weak_ptr<SessionScope>& scope);
    static void succeeded(const std::weak_ptr<SessionScope>& scope);
    static QCoro::Task<Session> runRefresh(std::weak_ptr<SessionScope> scope, std::shared_ptr<AccountService> service,
                                           QString refreshToken, std::optional<QString> recovery);

    Session tokens_;
    std::shared_ptr<Abort> abort_;
    std::shared_ptr<AccountService> base_;
    std::shared_ptr<AccountService> service_;
    Rules rules_;
    std::optional<QString> recovery_;
    SingleFlight<Session> refreshing_;
};

template<typename T>
QCoro::Task<T> SessionScope::withAccessToken(std::weak_ptr<SessionScope> scope,
                                             std::function<QCoro::Task<T>(QString accessToken)> call)
{
    QCoro::Task<QString> gettingToken = accessToken(scope);
    const QString token = co_await gettingToken;
    if (!stillOpen(scope))
        throw gone();
    try {
        QCoro::Task<T> first = call(token);
        if constexpr (std::is_void_v<T>) {
            co_await first;
            if (!stillOpen(scope))
                throw gone();
            succeeded(scope);
            co_return;
        } else {
            T result = co_await first;
            if (!stillOpen(scope))
                throw gone();
            succeeded(scope);
            co_return result;
        }
    } catch (const ApiException& e) {
        if (e.status() != 401)
            throw;
    }
    // The token was refused: refresh once and try again with the new one.
    if (!stillOpen(scope))
        throw gone();
    QCoro::Task<Session> refreshing = refresh(scope);
    const Session fresh = co_await refreshing;
    if (!stillOpen(scope))
        throw gone();
    QCoro::Task<T> second = call(fresh.accessToken);
    if constexpr (std::is_void_v<T>) {
        co_await second;
        if (!stillOpen(scope))
            throw gone();
        succeeded(scope);
    } else {
        T result = co_await second;
        if (!stillOpen(scope))
            throw gone();
        succeeded(scope);
        co_return result;
    }
}

} // namespace tarvex
