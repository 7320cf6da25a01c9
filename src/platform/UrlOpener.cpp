/*
 * Hands each URL to Qt's desktop services and passes back whether that succeeded, behind the
 * UrlOpener interface.
 */
#include "platform/UrlOpener.h"

#include <QDesktopServices>

namespace tarvex {

namespace {

class SystemUrlOpener final : public UrlOpener {
public:
    bool open(const QUrl& url) override { return QDesktopServices::openUrl(url); }
};

} // namespace

std::unique_ptr<UrlOpener> makeSystemUrlOpener() { return std::make_unique<SystemUrlOpener>(); }

} // namespace tarvex
