#include "support/UpdateService.h"

#include "support/SupportHttp.h"

#include "backend/AccountService.h"
#include "backend/BackendErrors.h"
#include "backend/UserAgentClient.h"

#include <QUrl>

namespace tarvex {

UpdateService::UpdateService(QString baseUrl, std::chrono::milliseconds headLimit)
    : baseUrl_(std::move(baseUrl)), client_(std::make_shared<UserAgentClient>(headLimit))
{
}

QCoro::Task<std::optional<UpdateInfo>> UpdateService::fetchLatest(QString platform)
{
    auto client = client_;
    HttpRequest request;
    request.url = QUrl(baseUrl_ + QStringLiteral("/v1/public/updates/") + encodePathSegment(platform), QUrl::TolerantMode);
    request.setHeader("Accept", "application/json");

    auto sending = client->send(std::move(request));
    HttpResponse response = co_await std::move(sending);
    const int status = response.status();
    if (status != 200)
        co_return std::nullopt;
    auto reading = response.readAll();
    const QByteArray body = co_await std::move(reading);
    const std::optional<Json> parsed = json::tryParse(std::string_view(body.constData(), size_t(body.size())));
    if (!parsed)
        throw FormatFailure("the update reply is not JSON");
    const Json& value = *parsed;
    if (!value.is_object())
        co_return std::nullopt;
    UpdateInfo info = UpdateInfo::fromJson(value);
    if (info.version.isEmpty())
        co_return std::nullopt;
    co_return info;
}

} // namespace tarvex
