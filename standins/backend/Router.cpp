/*
 * Finds the route for a method and an encoded path by comparing segments. Patterns are split once
 * in add; match walks them in the order they were added, so the first fit wins. The match points
 * into the route list, so no route may be added while one is in use.
 */
#include "Router.h"

namespace tarvex::standin {

Json bodyObjectOf(const RecordedRequest& request)
{
    Json value = request.json();
    return value.is_object() ? value : Json();
}

void Router::add(QByteArray method, const QString& pattern, Access access, Handler handler)
{
    Route route;
    route.method = std::move(method);
    route.pattern = pattern;
    route.segments = pattern.split('/', Qt::SkipEmptyParts);
    route.access = access;
    route.handler = std::move(handler);
    routes_.append(std::move(route));
}

Router::Match Router::match(const QByteArray& method, const QByteArray& encodedPath) const
{
    Match result;
    const QList<QByteArray> parts = encodedPath.split('/');
    QList<QByteArray> segments;
    for (const QByteArray& part : parts)
        if (!part.isEmpty())
            segments.append(part);
    // A trailing or doubled slash is a different path, not the same one.
    if (encodedPath.endsWith('/') && encodedPath.size() > 1)
        segments.append(QByteArray());
    for (const Route& route : routes_) {
        if (route.segments.size() != segments.size())
            continue;
        QHash<QString, QString> params;
        bool ok = true;
        for (qsizetype i = 0; i < segments.size() && ok; ++i) {
            const QString& want = route.segments[i];
            if (want.startsWith(':')) {
                if (segments[i].isEmpty())
                    ok = false;
                else
                    params.insert(want.mid(1), QString::fromUtf8(QByteArray::fromPercentEncoding(segments[i])));
            } else {
                // Fixed segments are compared undecoded: "%6De" does not match "me".
                ok = QString::fromUtf8(segments[i]) == want;
            }
        }
        if (!ok)
            continue;
        // The path fits but the method does not. The search goes on, since a later route may have
        // the right method; otherwise the flag turns 404 into 405.
        if (route.method != method) {
            result.otherMethod = true;
            continue;
        }
        result.route = &route;
        result.params = std::move(params);
        result.otherMethod = false;
        return result;
    }
    return result;
}

} // namespace tarvex::standin
