/*
 * Fetches the account configuration, narrowed by a location and skipped when the cached copy is
 * still current. configQuery() builds the query text; getConfig() adds it to the path, sends the
 * entity tag if there is one, and turns the reply into a blob.
 */
#include "account/ConfigRequest.h"

#include "backend/AccountService.h"

namespace tarvex {

QString configQuery(const LocationSelection& selection)
{
    // The table fixes the order of the pairs. Country "de" with entry city "Berlin" gives
    // "country=de&entry_city=Berlin".
    const std::pair<const char*, const std::optional<QString>*> parts[] = {
        {"country", &selection.country},
        {"city", &selection.city},
        {"server_id", &selection.server},
        {"entry_country", &selection.entryCountry},
        {"entry_city", &selection.entryCity},
        {"entry_server_id", &selection.entryServer},
    };
    QStringList pairs;
    for (const auto& [name, value] : parts)
        if (*value && !(*value)->isEmpty())
            pairs.push_back(QLatin1String(name) + QLatin1Char('=') + AccountService::encodeQueryValue(**value));
    return pairs.join(QLatin1Char('&'));
}

QCoro::Task<ClientConfigBlob> getConfig(std::shared_ptr<AccountService> service, QString accessToken,
                                        LocationSelection selection, std::optional<QString> etag)
{
    QString path = QStringLiteral("/v1/me/config");
    if (const QString query = configQuery(selection); !query.isEmpty())
        path += QLatin1Char('?') + query;
    AccountService::Call call = AccountService::Call::get(path, accessToken);
    if (etag)
        call.extraHeaders.append({QByteArray("If-None-Match"), etag->toUtf8()});

    QCoro::Task<BufferedReply> sending = service->request(std::move(call));
    const BufferedReply reply = co_await sending;
    // Must come before ensureOk(), which accepts only 200 to 299 and would throw on a 304. The
    // sent tag is handed back, so the caller can keep it with its cached copy.
    if (reply.status == 304)
        co_return ClientConfigBlob{std::nullopt, etag};
    AccountService::ensureOk(reply);
    ClientConfigBlob blob;
    blob.config = AccountService::jsonObject(reply);
    // An empty header counts as none, so that no empty tag is handed on for a later If-None-Match.
    if (const QByteArray tag = reply.header("etag"); !tag.isEmpty())
        blob.etag = QString::fromUtf8(tag);
    co_return blob;
}

} // namespace tarvex
