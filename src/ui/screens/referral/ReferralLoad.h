#pragma once
// The load that both referral screens share: one request for the account's
// referrals when the screen is made and again at each pull or Retry. A new
// load replaces a pending one at once (the spinner shows again) and the
// earlier one's outcome is dropped. A failure of any kind, and no session,
// show the load-error view; what the backend said is never shown.

#include "backend/AccountRecords.h"
#include "core/Async.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarvex {

class AccountProvider;
class AppLocalizations;
class L10n;

class ReferralLoad : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    // The centred spinner.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The load-error view with its Retry.
    Q_PROPERTY(bool loadFailed READ loadFailed NOTIFY changed)
    Q_PROPERTY(bool contentShown READ contentShown NOTIFY changed)

public:
    bool loading() const { return loading_; }
    bool loadFailed() const { return !loading_ && failedView(); }
    bool contentShown() const { return !loading_ && !failedView(); }
    // The reply of the last load that ended; none when it failed.
    const std::optional<ReferralsInfo>& info() const { return info_; }

    // Starts a load without waiting; a pending one is dropped.
    Q_INVOKABLE void reload();
    // The whole load (for tests).
    QCoro::Task<void> load();

Q_SIGNALS:
    void changed();

protected:
    ReferralLoad(AccountProvider* account, L10n* l10n, QObject* parent);

    // Whether the last load shows the load-error view.
    virtual bool failedView() const { return !info_; }
    // The last load ended, or the interface language changed.
    virtual void refreshed() {}

    QString languageCode() const;
    const AppLocalizations& messages() const;

    QPointer<AccountProvider> account_;
    QPointer<L10n> l10n_;

private:
    // A reply of its own: none when the load failed.
    LatestWins<std::optional<ReferralsInfo>> loads_;
    // Until the first load ends the screen shows its spinner.
    bool loading_ = true;
    std::optional<ReferralsInfo> info_;
};

} // namespace tarvex
