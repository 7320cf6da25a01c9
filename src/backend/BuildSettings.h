#pragma once
// The backend settings fixed at build time (CMake cache variables
// TARVEX_API_BASE_URL, TARVEX_API_FALLBACK_URLS, TARVEX_BUILD_VERSION).

#include <QString>
#include <QStringList>
#include <QUrl>

namespace tarvex {

// The built-in base URL, its path ending in "/api".
QString builtInBaseUrl();
// The comma-separated list of fallback base URLs, as built.
QString builtInFallbackUrls();
// The build version, e.g. "0.1.19+b4a4e67".
QString buildVersion();

// The fallback base URLs: the list split at every ",", each piece trimmed,
// empty pieces dropped. Usable before any screen exists.
QStringList serverFrontsList(const QString& list = builtInFallbackUrls());

// Plain http is allowed only to loopback hosts; every other address must be
// https with a host.
bool isPermittedBackendUrl(const QUrl& url);

} // namespace tarvex
