/*
 * Turns a scanned text into an action. scan() opens the scanner for either kind of code, and the
 * text comes back to handle(), which tries it as a sign-in nonce first and as a server link
 * second. A nonce opens the approval if there is a session, a readable link is stored by a
 * detached coroutine, and anything else ends in a notice. handled() closes each path, for an
 * import only after the write has ended.
 */
#include "ui/screens/qrscan/ScannedCodeHandler.h"
#include "ui/screens/qrscan/QrScanLog.h"

#include "account/AccountSession.h"
#include "core/Async.h"
#include "l10n/Bidi.h"
#include "l10n/L10n.h"
#include "tunnel/TunnelProvider.h"
#include "ui/Messages.h"
#include "ui/Navigator.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "account/AccountProvider.h"
#include "ui/screens/qrscan/QrScanRules.h"
#include "ui/screens/qrscan/QrScannerViewModel.h"

#include <QLoggingCategory>

namespace tarvex {

namespace {

// The invalid-code notice, with what was wrong.
Notices::Text invalid(QString why)
{
    return [why](const AppLocalizations& m) { return m.scanQrInvalid() + QStringLiteral(": ") + bidi::value(why, m); };
}

} // namespace

struct ScannedCodeFlows {
    static QCoro::Task<void> addServer(QPointer<ScannedCodeHandler> self, QPointer<TunnelProvider> tunnel,
                                    TunnelConfig config)
    {
        // The notice follows the write: a server that did not reach the disk
        // is not in the list and is not announced as imported.
        QString failure;
        bool stored = false;
        try {
            // A QCoro task starts running at the call, so this line is reached before handle()
            // returns and the tunnel it checked is still there.
            QCoro::Task<bool> adding = tunnel->addConfig(std::move(config));
            stored = co_await adding;
        } catch (const std::exception& e) {
            failure = QString::fromUtf8(e.what());
        } catch (...) {
            failure = QStringLiteral("unknown failure");
        }
        // An exception whose text is empty leaves failure empty and stored false, so it shows the
        // save-failed notice.
        if (!failure.isEmpty())
            Notices::post(invalid(failure));
        else
            Notices::post(stored ? &AppLocalizations::scanQrSuccess : &AppLocalizations::scanQrSaveFailed);
        // The handler can be destroyed while the write is awaited; the notice is still posted,
        // only the signal is skipped.
        if (self)
            Q_EMIT self->handled();
    }
};

ScannedCodeHandler::ScannedCodeHandler(QObject* parent)
    : ScannedCodeHandler(SingletonSlot<AccountProvider>::get(), SingletonSlot<TunnelProvider>::get(),
                         Navigator::instance(), parent)
{
}

ScannedCodeHandler::ScannedCodeHandler(AccountSession* account, TunnelProvider* tunnel, Navigator* navigator,
                                       QObject* parent)
    : QObject(parent), account_(account), tunnel_(tunnel), navigator_(navigator)
{
}

void ScannedCodeHandler::scan()
{
    if (!navigator_)
        return;
    navigator_->open(Navigator::QrScanner, {{QStringLiteral("mode"), int(QrScanMode::Either)}},
                     [self = QPointer<ScannedCodeHandler>(this)](const QVariant& text) {
                         if (self)
                             self->handle(text.toString());
                     });
}

void ScannedCodeHandler::handle(const QString& text)
{
    // A nonce ends here in both cases, so such a text never reaches the link parser.
    if (const auto nonce = parseQrLoginNonce(text)) {
        if (!account_ || !account_->hasSession()) {
            Notices::post(&AppLocalizations::qrApproveNeedLogin);
        } else {
            // The approval posts its own notice when the backend accepts it.
            if (navigator_)
                navigator_->open(Navigator::QrApprove, {{QStringLiteral("nonce"), *nonce}}, Navigator::ResultHandler{});
        }
        Q_EMIT handled();
        return;
    }
    const ServerLink link = parseServerLink(text);
    switch (link.outcome) {
    case ServerLink::Outcome::Config:
        if (tunnel_) {
            detach(ScannedCodeFlows::addServer(QPointer<ScannedCodeHandler>(this), tunnel_, link.config), lcQrScan,
                   "server link import");
            // No handled() here: addServer emits it after its notice, and emitting now would
            // report an import still being written.
            return;
        }
        // Without a tunnel nothing can be stored, so even a good link gets the plain invalid-code
        // notice below.
        break;
    case ServerLink::Outcome::Unreadable:
        Notices::post(invalid(link.error));
        Q_EMIT handled();
        return;
    case ServerLink::Outcome::NotALink:
    case ServerLink::Outcome::Invalid:
        break;
    }
    Notices::post(&AppLocalizations::scanQrInvalid);
    Q_EMIT handled();
}

} // namespace tarvex

#include "moc_ScannedCodeHandler.cpp"
