#pragma once
// The invited users of the last load as rows ready to show, in the order
// received; updated in place.

#include "backend/AccountRecords.h"
#include "ui/ListRows.h"
#include "ui/screens/referral/ReferralRules.h"

#include <QList>

namespace tarvex {

struct InviteeRow {
    QString name;       // the e-mail or "Anonymous user"
    bool anonymous = false;
    QString date;       // empty: no date line
    int chip = RewardChip::Hidden;
    QString chipText;
    bool operator==(const InviteeRow&) const = default;
};

class InviteeListModel final : public RowListModel<InviteeRow> {
    Q_OBJECT
public:
    enum Role { NameRole = Qt::UserRole + 1, AnonymousRole, DateRole, ChipRole, ChipTextRole };
    using Row = InviteeRow;

    explicit InviteeListModel(QObject* parent = nullptr);

    static Row rowOf(const ReferredUser& user, const QString& languageCode, const AppLocalizations& m);
    void setInvitees(const QList<ReferredUser>& users, const QString& languageCode, const AppLocalizations& m);
};

} // namespace tarvex
