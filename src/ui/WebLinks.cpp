/*
 * Opens web addresses in the browser, each passed through openableExternalUrl first. For an
 * account page it asks the account for a hand-off address and falls back to the web base; when the
 * browser does not open, it copies the base and posts a notice.
 */
#include "ui/WebLinks.h"

#include "account/AccountProvider.h"
#include "core/Async.h"
#include "l10n/L10n.h"
#include "platform/Clipboard.h"
#include "support/ExternalUrl.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"

#include <QLoggingCategory>

namespace tarvex {

namespace {

Q_LOGGING_CATEGORY(lcWebLinks, "tarvex.ui.weblinks")

} // namespace

namespace weblinks {

QString webBaseOf(const QString& builtInBaseUrl)
{
    // A base ending in "/api" loses those four characters; anything else, "/api/" included, comes
    // back unchanged.
    QString base = builtInBaseUrl;
    if (base.endsWith(QLatin1String("/api")))
        base.chop(4);
    return base;
}

// The origin must not end in a slash, or the address gets two in a row.
QString downloadPage(const QString& origin, const QString& languageCode)
{
    return origin + QLatin1Char('/') + languageCode + QStringLiteral("/download");
}

} // namespace weblinks

WebLinks::WebLinks(AccountProvider* account, UrlOpener& opener, QString builtInBaseUrl, QObject* parent)
    : QObject(parent), account_(account), opener_(opener), builtInBaseUrl_(std::move(builtInBaseUrl))
{
}

void WebLinks::setInstance(WebLinks* links) { SingletonSlot<WebLinks>::set(links); }

WebLinks* WebLinks::instance() { return SingletonSlot<WebLinks>::get(); }

bool WebLinks::openExternalLink(const QUrl& url)
{
    const QUrl openable = openableExternalUrl(url.toString(QUrl::FullyEncoded));
    if (openable.isEmpty())
        return false;
    return opener_.open(openable);
}

void WebLinks::openLink(const QString& text)
{
    const QUrl url = openableExternalUrl(text);
    if (!url.isEmpty())
        openExternalLink(url);
}

QCoro::Task<void> WebLinks::openAccountWebPage(QString path, std::function<bool()> stillShown)
{
    // Everything the failure path needs is taken before the first wait.
    QPointer<WebLinks> self(this);
    QPointer<AccountProvider> account = account_;
    const QString base = webBase();

    QUrl address;
    if (account && account->hasSession()) {
        try {
            QCoro::Task<WebHandoff> handingOff = account->createWebHandoff(path);
            const WebHandoff handoff = co_await handingOff;
            address = openableExternalUrl(handoff.handoffUrl.toString(QUrl::FullyEncoded));
        } catch (const std::exception& e) {
            // The failure's text names the request, never the address.
            qCInfo(lcWebLinks).noquote() << "web hand-off failed, opening the web base:" << e.what();
        }
        // This object may have been destroyed during the wait, so that is checked before opener_
        // is used.
        if (!self)
            co_return;
    }
    // Still empty without a session, after a failed hand-off or when the filter refused its
    // address.
    if (address.isEmpty())
        address = openableExternalUrl(base);
    if (!address.isEmpty() && self->opener_.open(address))
        co_return;

    // Only the web base is copied: the hand-off address is a one-time sign-in.
    Clipboard::instance()->copy(base);
    // An empty stillShown counts as still shown; the copy above has been made either way.
    if (stillShown && !stillShown())
        co_return;
    Notices::post([base](const AppLocalizations& m) { return m.couldNotOpenBrowser(base); });
}

void WebLinks::openAccountWebPageDetached(const QString& path)
{
    // No stillShown is passed, so a failure is told whatever is on screen by then.
    detach(openAccountWebPage(path), lcWebLinks, "account web page");
}

} // namespace tarvex

#include "moc_WebLinks.cpp"
