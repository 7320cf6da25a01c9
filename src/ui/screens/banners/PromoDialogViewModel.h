#pragma once
// The promo-code dialog of the trial strip: one redemption at a time; a
// failure stays in the dialog with the code kept, a success closes it with a
// notice and reloads the profile and the configuration.

#include "ui/Messages.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class AccountProvider;

class PromoDialogViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)

public:
    explicit PromoDialogViewModel(QObject* parent = nullptr);
    explicit PromoDialogViewModel(AccountProvider* account, QObject* parent = nullptr);

    bool busy() const { return busy_; }
    QString errorText() const;

    // Redeems the code as the field draws it (subscription::promoCodeToSend); nothing while busy or for blanks.
    Q_INVOKABLE void apply(const QString& code);
    QCoro::Task<void> redeem(QString code);

Q_SIGNALS:
    void changed();
    // The code was redeemed: the dialog closes.
    void closeRequested();

private:
    QPointer<AccountProvider> account_;
    bool busy_ = false;
    Message error_;
};

} // namespace tarvex
