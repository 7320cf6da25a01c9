/*
 * Turns payment records into display rows of amount, detail, status, icon and tone. The records
 * themselves are kept next to the rows, so a language change can run them through the same
 * conversion again.
 */
#include "ui/screens/subscription/PaymentListModel.h"

#include "l10n/Bidi.h"
#include "l10n/L10n.h"
#include "ui/Messages.h"
#include "ui/screens/subscription/SubscriptionRules.h"

namespace tarvex {

PaymentListModel::PaymentListModel(QObject* parent)
    : RowListModel({fieldRole(AmountRole, "amount", &Row::amount), fieldRole(DetailRole, "detail", &Row::detail),
                    fieldRole(StatusRole, "status", &Row::status), fieldRole(IconRole, "icon", &Row::icon),
                    {ToneRole, "tone", [](const Row& row) { return QVariant(int(row.tone)); }}},
                   parent)
{
    // The rows are made again in the language shown.
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, [this] { setPayments(payments_); });
}

// Reads the current language at the time of the call, so a row goes stale when the language
// changes and has to be made again.
PaymentListModel::Row PaymentListModel::rowOf(const PaymentRecord& payment)
{
    const AppLocalizations& m = currentMessages();
    const subscription::PaymentLook look = subscription::paymentLook(payment.status);
    Row row;
    row.amount = bidi::value(subscription::amountText(payment.amountCents, payment.currency), m);
    row.detail = subscription::paymentDetail(payment.provider, payment.createdAt, m);
    row.status = subscription::paymentStatusText(payment.status);
    row.icon = look.icon;
    row.tone = look.tone;
    return row;
}

void PaymentListModel::setPayments(const QList<PaymentRecord>& payments)
{
    // The language handler passes payments_ itself as the argument. That works because mid()
    // builds a separate list before the assignment; a list shorter than kShown is kept whole.
    payments_ = payments.mid(0, kShown);
    QList<Row> next;
    for (const PaymentRecord& p : payments_)
        next.append(rowOf(p));
    setRows(next);
}

} // namespace tarvex

#include "moc_PaymentListModel.cpp"
