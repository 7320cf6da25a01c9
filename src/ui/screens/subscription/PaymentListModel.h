#pragma once
// The rows of the payment history, ready to show; updated in place.

#include "backend/AccountRecords.h"

#include "ui/ListRows.h"

#include <QAbstractListModel>
#include <QList>

namespace tarvex {

class PaymentListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_PROPERTY(int count READ rowCount NOTIFY countChanged)
public:
    // The history shows the first ten payments, in the order received.
    static constexpr int kShown = 10;

    enum Role { AmountRole = Qt::UserRole + 1, DetailRole, StatusRole, IconRole, AccentRole };

    struct Row {
        QString amount;   // "12.99 USD"
        QString detail;   // provider · date
        QString status;   // upper-cased
        QString icon;
        int accent = 0;   // BillingAccent::Value
        bool operator==(const Row&) const = default;
    };

    explicit PaymentListModel(QObject* parent = nullptr);

    static Row rowOf(const PaymentRecord& payment);
    // Keeps the first kShown payments; rows that stay are changed in place.
    void setPayments(const QList<PaymentRecord>& payments);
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
