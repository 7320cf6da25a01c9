#pragma once
// Opens web addresses in the user's default browser, outside the client.

#include <QUrl>

#include <memory>

namespace tarvex {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    // True when the platform started the browser with `url`.
    virtual bool open(const QUrl& url) = 0;
};

// The desktop's own facility (QDesktopServices): the default browser.
std::unique_ptr<UrlOpener> makeSystemUrlOpener();

} // namespace tarvex
