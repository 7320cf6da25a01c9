#pragma once
// The referral statistics screen: the backend's three counters as sent (not
// counts of the list) and the invited users in the order received.

#include "ui/screens/referral/InviteeListModel.h"
#include "ui/screens/referral/ReferralLoad.h"

#include <QAbstractItemModel>

namespace tarvex {

// The base is named in full, so that the QML tooling finds it.
class ReferralStatsViewModel : public tarvex::ReferralLoad {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString invitedCount READ invitedCount NOTIFY changed)
    Q_PROPERTY(QString pendingRewards READ pendingRewards NOTIFY changed)
    Q_PROPERTY(QString grantedRewards READ grantedRewards NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* invitees READ invitees CONSTANT)
    Q_PROPERTY(bool listShown READ listShown NOTIFY changed)
    Q_PROPERTY(QString unlistedText READ unlistedText NOTIFY changed)

public:
    // Loads at once.
    explicit ReferralStatsViewModel(QObject* parent = nullptr);
    // For tests: does not load by itself.
    ReferralStatsViewModel(AccountProvider* account, L10n* l10n, QObject* parent = nullptr);

    QString invitedCount() const;
    QString pendingRewards() const;
    QString grantedRewards() const;
    QAbstractItemModel* invitees() { return &invitees_; }
    // Whether the invited list (or its "No invitees yet.") shows: counters
    // that say friends were invited never stand above a text that says none
    // were, so an empty list under non-zero counters is left out.
    bool listShown() const;
    // In the list's place when it is left out: the counters count friends
    // the reply does not list. Empty otherwise.
    QString unlistedText() const;
    const InviteeListModel& inviteeRows() const { return invitees_; }

protected:
    void refreshed() override;
    // A good load without invited users is Empty: the counters still show.
    qsizetype shownRows() const override { return invitees_.rowCount(); }

private:
    InviteeListModel invitees_;
};

} // namespace tarvex
