#pragma once
// The client of the backend's public update endpoint: the newest client
// version of a platform. No credentials; the User-Agent client's 15-second
// limit on the response head is the only limit.

#include "support/UpdateInfo.h"

#include <QCoroTask>
#include <QString>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvex {

class HttpClient;

class UpdateService final {
public:
    static constexpr std::chrono::milliseconds kHeadLimit{15000};

    explicit UpdateService(QString baseUrl, std::chrono::milliseconds headLimit = kHeadLimit);
    Q_DISABLE_COPY_MOVE(UpdateService)

    const QString& baseUrl() const { return baseUrl_; }

    // The offer of a 200 reply that is an object with a version; none for
    // every other status, a JSON reply that is not an object, or an empty
    // version. Throws HttpFailure (network, head limit), FormatFailure (not
    // JSON) and JsonError (keys of the wrong kind).
    QCoro::Task<std::optional<UpdateInfo>> fetchLatest(QString platform);

    static int compareVersions(const QString& a, const QString& b) { return versions::compare(a, b); }
    static bool isNewer(const QString& a, const QString& b) { return versions::isNewer(a, b); }

private:
    QString baseUrl_;
    std::shared_ptr<HttpClient> client_;
};

} // namespace tarvex
