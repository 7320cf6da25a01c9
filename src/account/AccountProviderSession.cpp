// Authorised calls and the token refresh.

#include "account/AccountProvider.h"

#include "account/Log.h"

#include <QPromise>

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

QCoro::Task<Session> AccountProvider::refreshSession()
{
    if (refreshInFlight_) {
        const QFuture<Session> outcome = refreshInFlight_->outcome;
        co_return co_await outcome;
    }
    if (!session_ || !service_)
        throw notLoggedIn();
    auto promise = std::make_shared<QPromise<Session>>();
    promise->start();
    const quint64 id = ++refreshSerial_;
    const QFuture<Session> outcome = promise->future();
    refreshInFlight_ = RefreshInFlight{id, outcome};
    startDetached(runRefresh(service_, session_->refreshToken, id, sessionGeneration_, promise));
    co_return co_await outcome;
}

QCoro::Task<void> AccountProvider::runRefresh(std::shared_ptr<AccountService> service, QString refreshToken,
                                             quint64 id, quint64 generation,
                                             std::shared_ptr<QPromise<Session>> promise)
{
    Guard self(this);
    auto release = [&] {
        if (self && self->refreshInFlight_ && self->refreshInFlight_->id == id)
            self->refreshInFlight_.reset();
    };
    try {
        Session fresh = co_await refreshWithRecovery(std::move(service), std::move(refreshToken));
        release();
        if (!self || self->sessionGeneration_ != generation) {
            // Signed out, or signed in anew, while this was under way: these
            // tokens belong to a session that is gone.
            promise->setException(std::make_exception_ptr(notLoggedIn()));
        } else {
            self->storage_.tryStore(fresh);
            self->session_ = fresh;
            promise->addResult(std::move(fresh));
        }
    } catch (...) {
        release();
        promise->setException(std::current_exception());
    }
    promise->finish();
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
