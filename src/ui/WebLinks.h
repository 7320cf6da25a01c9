#pragma once
// Web pages opened in the user's browser: pages of the web cabinet through a
// one-time hand-off (the bare web base when there is no session or the
// hand-off fails, the clipboard and a notice when the browser cannot be
// started), and plain links (announcements, the download page).
//
// Only absolute http and https addresses with a host are ever handed to the
// browser. The hand-off address is a one-time sign-in: it is opened, never
// logged, copied or shown.

#include "platform/UrlOpener.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <functional>


namespace tarvex {

class AccountProvider;

namespace weblinks {

inline constexpr const char* kSubscriptionPath = "/app/subscription";
inline constexpr const char* kBillingPath = "/app/billing";

// The built-in base URL without a final "/api" (exactly those four characters).
QString webBaseOf(const QString& builtInBaseUrl);
// `origin`, "/", `languageCode`, "/download".
QString downloadPage(const QString& origin, const QString& languageCode);

} // namespace weblinks

class WebLinks final : public QObject {
    Q_OBJECT
public:
    // `builtInBaseUrl`: the build's base URL; the cabinet's web base is made
    // of it, not of the server URL in use.
    WebLinks(AccountProvider* account, UrlOpener& opener, QString builtInBaseUrl, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(WebLinks)

    static void setInstance(WebLinks* links);
    static WebLinks* instance();

    QString webBase() const { return weblinks::webBaseOf(builtInBaseUrl_); }

    // Hands `url` to the browser; false when the platform refused or the
    // address is not an absolute http(s) address with a host.
    bool openExternalLink(const QUrl& url);
    // `text` when it is such an address; the answer of the launch is not used.
    void openLink(const QString& text);

    // Opens the cabinet page `path` signed in; never fails. When the browser
    // cannot be started the web base goes on the clipboard and a notice names
    // it, unless `stillShown` answers false by then.
    QCoro::Task<void> openAccountWebPage(QString path, std::function<bool()> stillShown = {});
    // The same, started without waiting; the notice shows in any case.
    void openAccountWebPageDetached(const QString& path);

private:
    QPointer<AccountProvider> account_;
    UrlOpener& opener_;
    QString builtInBaseUrl_;
};

} // namespace tarvex
