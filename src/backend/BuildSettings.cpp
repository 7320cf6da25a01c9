/*
 * Exposes the build's backend settings as strings, splits the fallback list, and decides which
 * backend addresses may be used.
 */
#include "backend/BuildSettings.h"

#include <QHostAddress>

#ifndef TARVEX_API_BASE_URL
#error "TARVEX_API_BASE_URL must be defined by the build"
#endif
#ifndef TARVEX_API_FALLBACK_URLS
#define TARVEX_API_FALLBACK_URLS ""
#endif
#ifndef TARVEX_BUILD_VERSION
#define TARVEX_BUILD_VERSION ""
#endif

namespace tarvex {

QString builtInBaseUrl() { return QStringLiteral(TARVEX_API_BASE_URL); }
QString builtInFallbackUrls() { return QStringLiteral(TARVEX_API_FALLBACK_URLS); }
QString buildVersion() { return QStringLiteral(TARVEX_BUILD_VERSION); }

// For example, "a, ,b," gives "a" and "b". Order is kept and repeats stay.
QStringList serverFrontsList(const QString& list)
{
    QStringList out;
    for (const QString& piece : list.split(','))
        if (const QString t = piece.trimmed(); !t.isEmpty())
            out.append(t);
    return out;
}

// The scheme alone settles https; http needs a further look at the host.
bool isPermittedBackendUrl(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https"))
        return true;
    if (scheme != QLatin1String("http"))
        return false;
    const QString host = url.host().toLower();
    if (host == QLatin1String("localhost"))
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace tarvex
