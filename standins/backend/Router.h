#pragma once
// Route table of the stand-in, matched on the percent-encoded path so that an
// encoded "/" stays inside its segment. Patterns name their parameters with a
// leading ":" ("/v1/me/devices/:id"); parameter values are percent-decoded.

#include "StandinTypes.h"

#include <QHash>
#include <QList>
#include <QStringList>

#include <functional>

namespace tarvex::standin {

struct Account;
struct SessionRecord;

// The request's body as a JSON object; null when it is not one.
Json bodyObjectOf(const RecordedRequest& request);

// The request as a route sees it.
struct Call {
    const RecordedRequest& request;
    QHash<QString, QString> params;
    Account* account = nullptr;        // set for routes that need a bearer token
    SessionRecord* session = nullptr;

    // bodyObjectOf(request), read once for the whole route.
    Json bodyObject = bodyObjectOf(request);

    QString param(const QString& name) const { return params.value(name); }
    const Json& body() const { return bodyObject; }
    // A text member of the body; empty when absent or not a text.
    QString text(const char* key) const { return textOf(bodyObject, key); }
    std::optional<QString> query(const QString& name) const { return request.queryValue(name); }
};

enum class Access { Public, Bearer };

class Router {
public:
    using Handler = std::function<Reply(Call&)>;

    struct Route {
        QByteArray method;
        QString pattern;
        QStringList segments;
        Access access = Access::Public;
        Handler handler;
    };

    void add(QByteArray method, const QString& pattern, Access access, Handler handler);

    struct Match {
        const Route* route = nullptr;
        QHash<QString, QString> params;
        bool otherMethod = false;  // the path exists with another method
    };
    // `encodedPath` is the path below the mount point, e.g. "/v1/me".
    Match match(const QByteArray& method, const QByteArray& encodedPath) const;

private:
    QList<Route> routes_;
};

} // namespace tarvex::standin
