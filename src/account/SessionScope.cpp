#include "account/SessionScope.h"

#include "account/SessionStorage.h"
#include "backend/AccountService.h"
#include "core/Clock.h"

namespace tarvex {

std::shared_ptr<SessionScope> SessionScope::open(Session tokens, std::shared_ptr<AccountService> service, Rules rules,
                                                 std::optional<QString> recovery)
{
    return std::shared_ptr<SessionScope>(
        new SessionScope(std::move(tokens), std::move(service), std::move(rules), std::move(recovery)));
}

SessionScope::SessionScope(Session tokens, std::shared_ptr<AccountService> service, Rules rules,
                           std::optional<QString> recovery)
    : tokens_(std::move(tokens)),
      abort_(Abort::make()),
      base_(std::move(service)),
      rules_(std::move(rules)),
      recovery_(std::move(recovery))
{
    if (base_)
        service_ = base_->withAbort(abort_);
    if (recovery_ && *recovery_ == tokens_.refreshToken)
        recovery_.reset();
}

SessionScope::~SessionScope()
{
    // A scope dropped without its end (the account goes at exit) stops its requests all the same.
    close();
}

AuthException SessionScope::gone()
{
    return AuthException(QStringLiteral("not_logged_in"), 401);
}

std::shared_ptr<SessionScope> SessionScope::stillOpen(const std::weak_ptr<SessionScope>& scope)
{
    std::shared_ptr<SessionScope> s = scope.lock();
    return s && !s->closed() ? s : nullptr;
}

void SessionScope::succeeded(const std::weak_ptr<SessionScope>& scope)
{
    if (auto s = stillOpen(scope); s && s->rules_.callSucceeded)
        s->rules_.callSucceeded();
}

bool SessionScope::expiresWithin(std::chrono::milliseconds margin) const
{
    const Clock& clock = rules_.clock ? *rules_.clock : SystemClock::instance();
    return tokens_.expiresAt.toMSecsSinceEpoch() < clock.wallMs() + margin.count();
}

QCoro::Task<QString> SessionScope::accessToken(std::weak_ptr<SessionScope> scope)
{
    std::shared_ptr<SessionScope> s = stillOpen(scope);
    if (!s || !s->service_)
        throw gone();
    const bool early = s->expiresWithin(s->rules_.earlyRefresh);
    s.reset();
    if (early) {
        try {
            QCoro::Task<Session> refreshing = refresh(scope);
            co_await refreshing;
        } catch (const AuthException&) {
            throw;
        } catch (...) {
            // Not reachable now: go on with the old token, a 401 refreshes again.
        }
    }
    s = stillOpen(scope);
    if (!s)
        throw gone();
    // A copy: GCC 12 moves from a member named in co_return.
    QString token = s->tokens_.accessToken;
    co_return token;
}

QCoro::Task<Session> SessionScope::refresh(std::weak_ptr<SessionScope> scope)
{
    std::shared_ptr<SessionScope> s = stillOpen(scope);
    if (!s || !s->service_)
        throw gone();
    // Called only when no refresh runs, while `s` holds the scope.
    SessionScope* self = s.get();
    std::function<QCoro::Task<Session>()> start = [scope, self] {
        return runRefresh(scope, self->service_, self->tokens_.refreshToken,
                          std::exchange(self->recovery_, std::nullopt));
    };
    QCoro::Task<Session> joined = s->refreshing_.run(std::move(start));
    s.reset();
    Session fresh = co_await joined;
    if (!stillOpen(scope))
        throw gone();
    co_return fresh;
}

QCoro::Task<Session> SessionScope::runRefresh(std::weak_ptr<SessionScope> scope, std::shared_ptr<AccountService> service,
                                              QString refreshToken, std::optional<QString> recovery)
{
    std::optional<Session> fresh;
    std::exception_ptr rejection;
    try {
        QCoro::Task<Session> asking = service->refresh(refreshToken);
        fresh = co_await asking;
    } catch (const AuthException&) {
        rejection = std::current_exception();
    }
    if (!fresh) {
        // Refused: the other copy the stores held at start-up, once. Nothing
        // else is asked: the stores hold no other session's tokens for this one.
        if (!recovery || !stillOpen(scope))
            std::rethrow_exception(rejection);
        QCoro::Task<Session> again = service->refresh(*recovery);
        fresh = co_await again;
    }
    std::shared_ptr<SessionScope> s = stillOpen(scope);
    if (!s) {
        // The session ended while this was under way: these tokens are
        // nobody's now, and never another session's.
        throw gone();
    }
    if (s->rules_.storage)
        s->rules_.storage->tryStore(*fresh);
    s->tokens_ = *fresh;
    co_return *fresh;
}

} // namespace tarvex
