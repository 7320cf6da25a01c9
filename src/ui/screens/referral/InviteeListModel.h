#pragma once
// The invited users of the last load as rows ready to show, in the order
// received; updated in place.

#include "backend/AccountRecords.h"
#include "ui/ListRows.h"
#include "ui/screens/referral/ReferralRules.h"

#include <QAbstractListModel>
#include <QList>

namespace tarvex {

class InviteeListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    enum Role { NameRole = Qt::UserRole + 1, AnonymousRole, DateRole, ChipRole, ChipTextRole };

    struct Row {
        QString name;       // the e-mail or "Anonymous user"
        bool anonymous = false;
        QString date;       // empty: no date line
        int chip = RewardChip::Hidden;
        QString chipText;
        bool operator==(const Row&) const = default;
    };

    explicit InviteeListModel(QObject* parent = nullptr);

    static Row rowOf(const ReferredUser& user, const QString& languageCode, const AppLocalizations& m);
    void setInvitees(const QList<ReferredUser>& users, const QString& languageCode, const AppLocalizations& m);
    const QList<Row>& rows() const { return rows_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    TARVEX_LIST_ROWS_FRIEND;
    QList<Row> rows_;
};

} // namespace tarvex
