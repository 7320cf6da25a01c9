/*
 * Fills the shared records screen with sign-in sessions and adds the steps of a QR sign-in. The
 * function returned by fetch() writes sessions_ and forget() empties it, while buildRows() and
 * confirmText() read it. The QR steps keep no state here: scanned() hands the nonce on in a
 * signal, and approvalFinished() only decides whether to reload.
 */
#include "ui/screens/devices/SessionsViewModel.h"

#include "account/AccountProvider.h"
#include "core/Clock.h"
#include "ui/SessionActions.h"
#include "l10n/L10n.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/devices/DevicesRules.h"
#include "ui/screens/qrscan/QrScanRules.h"

namespace tarvex {

SessionsViewModel::SessionsViewModel(QObject* parent)
    : SessionsViewModel(SingletonSlot<AccountProvider>::get(), SystemClock::instance(), SessionActions::instance(),
          parent)
{
}

SessionsViewModel::SessionsViewModel(AccountProvider* account, const Clock& clock, SessionActions* session, QObject* parent)
    : AccountRecordsViewModel(account, session, clock, TARVEX_MESSAGE(sessionNone), parent)
{
    // Must stay in this constructor: the load reaches the overridden fetch(), which the base
    // constructor could not call.
    reload();
}

void SessionsViewModel::scanned(const QString& text)
{
    if (const std::optional<QString> nonce = parseQrLoginNonce(text)) {
        Q_EMIT approvalRequested(*nonce);
        return;
    }
    Notices::post(&AppLocalizations::qrLoginRejectedTitle);
}

void SessionsViewModel::approvalFinished(bool approved)
{
    if (approved)
        reload();
}

QCoro::Task<std::function<void()>> SessionsViewModel::fetch(AccountProvider& account)
{
    QList<DeviceSession> sessions = co_await account.listSessions();
    // The answer travels inside the function, so one that a newer load has overtaken can be
    // discarded without having changed sessions_.
    co_return [this, sessions] { sessions_ = sessions; };
}

QCoro::Task<bool> SessionsViewModel::remove(AccountProvider& account, QString id)
{
    return account.revokeSession(std::move(id));
}

QList<DeviceRow> SessionsViewModel::buildRows(const AppLocalizations& m, qint64 nowMs) const
{
    QList<DeviceRow> rows;
    rows.reserve(sessions_.size());
    for (const DeviceSession& s : sessions_) {
        // The user agent serves twice, as the detail line and as the source of the icon. The mark
        // is set for the current session alone.
        rows.push_back({s.id, devices::sessionName(s.deviceLabel, m), s.userAgent,
                        devices::sessionMeta(s.ipAddress, s.createdAt, s.lastUsedAt, nowMs, m),
                        devices::platformIcon(s.userAgent), s.current ? m.sessionThisDevice() : QString()});
    }
    return rows;
}

QString SessionsViewModel::confirmText(const DeviceRow& row, const AppLocalizations& m) const
{
    // Ending this client's own session signs it out here: say so first.
    for (const DeviceSession& s : sessions_) {
        // A DeviceRow has no flag for the current session, only the translated mark, so the record
        // is found again by its id.
        if (s.id == row.id && s.current)
            return m.sessionRevokeCurrentBody();
    }
    return m.sessionRevokeBody(row.title);
}

AccountRecordsViewModel::Accessor SessionsViewModel::outcomeMessage(bool removed) const
{
    return removed ? &AppLocalizations::sessionRevokeSuccess : &AppLocalizations::sessionRevokeFailed;
}

} // namespace tarvex

#include "moc_SessionsViewModel.cpp"
