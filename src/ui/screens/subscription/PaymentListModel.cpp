#include "ui/screens/subscription/PaymentListModel.h"

#include "ui/screens/subscription/BillingRules.h"

namespace tarvex {

PaymentListModel::PaymentListModel(QObject* parent)
    : RowListModel({fieldRole(AmountRole, "amount", &Row::amount), fieldRole(DetailRole, "detail", &Row::detail),
                    fieldRole(StatusRole, "status", &Row::status), fieldRole(IconRole, "icon", &Row::icon),
                    {ToneRole, "tone", [](const Row& row) { return QVariant(int(row.tone)); }}},
                   parent)
{
}

PaymentListModel::Row PaymentListModel::rowOf(const PaymentRecord& payment)
{
    const billing::PaymentLook look = billing::paymentLook(payment.status);
    Row row;
    row.amount = billing::amountText(payment.amountCents, payment.currency);
    row.detail = payment.provider + QStringLiteral(" · ") + billing::dayText(payment.createdAt);
    row.status = payment.status.toUpper();
    row.icon = look.icon;
    row.tone = look.tone;
    return row;
}

void PaymentListModel::setPayments(const QList<PaymentRecord>& payments)
{
    QList<Row> next;
    for (const PaymentRecord& p : payments.mid(0, kShown))
        next.append(rowOf(p));
    setRows(next);
}

} // namespace tarvex

#include "moc_PaymentListModel.cpp"
