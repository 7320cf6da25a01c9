#pragma once
// Addresses that the backend hands over for the system browser.

#include <QString>
#include <QUrl>

namespace tarvex {

// `text` as an address when it is an absolute http or https address with a
// host; an empty QUrl otherwise. Nothing else (file:, javascript:, custom
// schemes, relative paths) is ever handed to the browser.
QUrl openableExternalUrl(const QString& text);

} // namespace tarvex
