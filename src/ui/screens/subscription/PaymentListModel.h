#pragma once
// The rows of the payment history, ready to show; updated in place.

#include "backend/AccountRecords.h"

#include "ui/ListRows.h"
#include "ui/Tone.h"

#include <QList>

namespace tarvex {

struct PaymentRow {
    QString amount;   // "12.99 USD"
    QString detail;   // provider · date
    QString status;   // the status's message, or the status upper-cased
    QString icon;
    Tone::Value tone = Tone::Muted;
    bool operator==(const PaymentRow&) const = default;
};

class PaymentListModel final : public RowListModel<PaymentRow> {
    Q_OBJECT
public:
    // The history shows the first ten payments, in the order received.
    static constexpr int kShown = 10;

    enum Role { AmountRole = Qt::UserRole + 1, DetailRole, StatusRole, IconRole, ToneRole };
    using Row = PaymentRow;

    explicit PaymentListModel(QObject* parent = nullptr);

    static Row rowOf(const PaymentRecord& payment);
    // Keeps the first kShown payments; rows that stay are changed in place.
    void setPayments(const QList<PaymentRecord>& payments);

private:
    QList<PaymentRecord> payments_;
};

} // namespace tarvex
