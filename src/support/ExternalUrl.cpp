/*
 * Parses a text strictly and returns it only if it may open in a browser.
 */
#include "support/ExternalUrl.h"

namespace tarvex {

QUrl openableExternalUrl(const QString& text)
{
    if (text.isEmpty())
        return {};
    const QUrl url(text, QUrl::StrictMode);
    // "mailto:x" is absolute but has no host.
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme();  // QUrl keeps schemes in lower case
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return {};
    return url;
}

} // namespace tarvex
