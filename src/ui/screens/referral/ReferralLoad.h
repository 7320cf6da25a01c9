#pragma once
// The load that both referral screens share: one request for the account's
// referrals when the screen is made and again at each pull or Retry. A new
// load replaces a pending one at once (the spinner shows again) and the
// earlier one's outcome is dropped. A failure of any kind, and no session,
// show the load-error view with referralLoadError; what the backend said is
// never shown.

#include "backend/AccountRecords.h"
#include "ui/ListLoad.h"
#include "ui/LoadState.h"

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
    Q_PROPERTY(tarvex::LoadState* loadState READ loadState CONSTANT)

public:
    LoadState* loadState() { return &state_; }
    const LoadState* loadState() const { return &state_; }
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
    // What a good load shows: none shows the screen's empty text.
    virtual qsizetype shownRows() const { return 1; }
    // The last load ended, or the interface language changed.
    virtual void refreshed() {}

    QString languageCode() const;
    const AppLocalizations& messages() const;

    QPointer<AccountProvider> account_;
    QPointer<L10n> l10n_;

private:
    std::optional<ReferralsInfo> info_;
    LoadState state_;
    // A reply of its own: none when the load failed.
    ListLoad<std::optional<ReferralsInfo>> loads_;
};

} // namespace tarvex
