#include "ui/screens/subscription/PaymentListModel.h"

#include "ui/screens/subscription/BillingRules.h"

namespace tarvex {

PaymentListModel::PaymentListModel(QObject* parent) : QAbstractListModel(parent) {}

PaymentListModel::Row PaymentListModel::rowOf(const PaymentRecord& payment)
{
    const billing::PaymentLook look = billing::paymentLook(payment.status);
    Row row;
    row.amount = billing::amountText(payment.amountCents, payment.currency);
    row.detail = payment.provider + QStringLiteral(" · ") + billing::dayText(payment.createdAt);
    row.status = payment.status.toUpper();
    row.icon = look.icon;
    row.accent = look.accent;
    return row;
}

void PaymentListModel::setPayments(const QList<PaymentRecord>& payments)
{
    QList<Row> next;
    for (const PaymentRecord& p : payments.mid(0, kShown))
        next.append(rowOf(p));

    const int oldCount = int(rows_.size());
    replaceRowsInPlace(*this, rows_, next);
    const int newCount = int(rows_.size());
    if (newCount != oldCount)
        Q_EMIT countChanged();
}

int PaymentListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

QVariant PaymentListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const Row& row = rows_[index.row()];
    switch (role) {
    case AmountRole:
        return row.amount;
    case DetailRole:
        return row.detail;
    case StatusRole:
        return row.status;
    case IconRole:
        return row.icon;
    case AccentRole:
        return row.accent;
    default:
        return {};
    }
}

QHash<int, QByteArray> PaymentListModel::roleNames() const
{
    return {{AmountRole, "amount"}, {DetailRole, "detail"}, {StatusRole, "status"}, {IconRole, "icon"},
            {AccentRole, "accent"}};
}

} // namespace tarvex

#include "moc_PaymentListModel.cpp"
