// Authorised calls and the token refresh.

#include "account/AccountProvider.h"

#include "account/Log.h"

namespace tarvex {

AuthException AccountProvider::notLoggedIn()
{
    return AuthException(QStringLiteral("not_logged_in"), 401);
}

void AccountProvider::noteSuccess(const Guard& self)
{
    if (self)
        self->firstRejectionAt_.reset();
}

QCoro::Task<QString> AccountProvider::accessTokenForCall()
{
    if (!session_ || !service_)
        throw notLoggedIn();
    Guard self(this);
    if (sessionExpiresWithin(options_.earlyRefresh)) {
        try {
            co_await refreshSession();
        } catch (const AuthException&) {
            throw;
        } catch (...) {
            // Not reachable now: go on with the old token, a 401 refreshes again.
        }
        if (!self || !self->session_)
            throw notLoggedIn();
    }
    // A copy: GCC 12 moves from a member named in co_return, which would
    // empty the session's token.
    QString token = self->session_->accessToken;
    co_return token;
}

QCoro::Task<bool> AccountProvider::sessionRefused()
{
    if (!session_ || !service_)
        co_return false;
    Guard self(this);
    const quint64 generation = sessionGeneration_;
    bool refused = false;
    try {
        QCoro::Task<Session> refreshing = refreshSession();
        co_await refreshing;
        noteSuccess(self);
    } catch (const AuthException&) {
        refused = true;
    } catch (...) {
        // Not reachable now: the session may well be alive.
    }
    // A sign-out or a new sign-in meanwhile: the session asked about is no longer this client's.
    if (!self || self->sessionGeneration_ != generation || !self->session_)
        co_return false;
    if (refused && !self->authRejectionIsGenuine())
        co_return false;
    if (refused)
        qCInfo(lcAccount) << "[account] this client's session was ended on the backend";
    co_return refused;
}

QCoro::Task<Session> AccountProvider::refreshSession()
{
    if (!refreshInFlight_.running() && (!session_ || !service_))
        throw notLoggedIn();
    std::function<QCoro::Task<Session>()> start = [this] {
        return runRefresh(service_, session_->refreshToken, sessionGeneration_);
    };
    QCoro::Task<Session> refreshing = refreshInFlight_.run(std::move(start));
    co_return co_await refreshing;
}

QCoro::Task<Session> AccountProvider::runRefresh(std::shared_ptr<AccountService> service, QString refreshToken,
                                                 quint64 generation)
{
    Guard self(this);
    Session fresh = co_await refreshWithRecovery(std::move(service), std::move(refreshToken));
    if (!self || self->sessionGeneration_ != generation) {
        // Signed out, or signed in anew, while this was under way: these
        // tokens belong to a session that is gone.
        throw notLoggedIn();
    }
    self->storage_.tryStore(fresh);
    self->session_ = fresh;
    co_return fresh;
}

QCoro::Task<Session> AccountProvider::refreshWithRecovery(std::shared_ptr<AccountService> service, QString refreshToken)
{
    Guard self(this);
    std::exception_ptr rejection;
    try {
        co_return co_await service->refresh(refreshToken);
    } catch (const AuthException&) {
        rejection = std::current_exception();
    }
    // Another copy of the session may hold a newer refresh token (written by
    // an earlier run that refreshed last).
    std::optional<Session> stored = self ? self->storage_.read() : std::nullopt;
    if (!stored || stored->refreshToken == refreshToken)
        std::rethrow_exception(rejection);
    co_return co_await service->refresh(stored->refreshToken);
}

} // namespace tarvex
