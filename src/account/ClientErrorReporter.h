#pragma once
// Files every failed tunnel start with the backend, so that support can see
// which server and SNI failed for which client version. Best effort: no
// queue, no retry, nothing stored; a report that fails is logged and dropped.
//
// The gate makes one while a session exists and installs its callback as the
// tunnel controller's connect-error callback; reports in flight finish on
// their own when the reporter is replaced. A report belongs to the session
// installed when it starts: it stops when that session ends, and at its
// limit (the request stops then, it does not hold its connection on).
// UI thread only.

#include "core/Json.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tarvex {

class Abort;
class AccountProvider;
class UserAgentClient;

class ClientErrorReporter final : public std::enable_shared_from_this<ClientErrorReporter> {
public:
    static constexpr std::chrono::milliseconds kLimit{5'000};

    // Where a report goes, read when it starts: the account's server URL and
    // its session's current access token, and the session's stop (empty:
    // none). None without a server URL or a session.
    struct Target {
        QString serverUrl;
        QString accessToken;
        std::shared_ptr<Abort> sessionAbort;
    };
    using TargetSource = std::function<std::optional<Target>()>;

    static std::shared_ptr<ClientErrorReporter> create(TargetSource target, std::chrono::milliseconds limit = kLimit);
    // The reporter of an account: its server URL and its session.
    static std::shared_ptr<ClientErrorReporter> forAccount(const AccountProvider& account,
                                                           std::chrono::milliseconds limit = kLimit);
    ~ClientErrorReporter();
    Q_DISABLE_COPY_MOVE(ClientErrorReporter)

    // Never fails. Sends nothing without a server URL or a session.
    QCoro::Task<void> report(QString message, std::optional<QString> serverAddr = std::nullopt,
                             std::optional<QString> sni = std::nullopt);

    // The connect-error callback: starts a report without waiting. It keeps
    // the reporter alive.
    std::function<void(const QString&, const std::optional<QString>&, const std::optional<QString>&)> callback();

    // message, server_addr and sni (each only when not empty), client_version, platform.
    static Json reportBody(const QString& message, const std::optional<QString>& serverAddr,
                           const std::optional<QString>& sni);

private:
    ClientErrorReporter(TargetSource target, std::chrono::milliseconds limit);

    TargetSource target_;
    std::chrono::milliseconds limit_;
    std::shared_ptr<UserAgentClient> client_;
};

} // namespace tarvex
