#pragma once
// The subscription screen: the status card (the paid subscription of the
// last load, or the trial, free or lapsed state of the account as it
// changes), the promo card and the first ten payments.
//
// A load reads the profile, the subscription and the payments; a reload
// replaces a pending one. A failed read shows as a failure with Retry, never
// as "Free plan" or "No payments yet": each card shows its own, so the screen's
// load itself is never Failed, and the payments have a load state of their
// own. The promo card's texts live here, so the reload after a redemption
// keeps them, and that reload runs behind the cards.

#include "backend/AccountRecords.h"
#include "core/Async.h"
#include "ui/LoadState.h"
#include "ui/Messages.h"
#include "ui/screens/subscription/SubscriptionRules.h"
#include "ui/screens/subscription/PaymentListModel.h"

#include <QAbstractItemModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarvex {

class AccountProvider;
class Clock;
class WebLinks;

class SubscriptionViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The centred spinner, or the cards with a load behind them.
    Q_PROPERTY(tarvex::LoadState* loadState READ loadState CONSTANT)
    Q_PROPERTY(tarvex::SubscriptionViewModel::Card card READ card NOTIFY changed)
    Q_PROPERTY(QString cardErrorText READ cardErrorText NOTIFY changed)
    // With a subscription.
    Q_PROPERTY(QString planTitle READ planTitle NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    Q_PROPERTY(tarvex::Tone::Value tone READ tone NOTIFY changed)
    Q_PROPERTY(QString endDateText READ endDateText NOTIFY changed)
    Q_PROPERTY(QString autoRenewText READ autoRenewText NOTIFY changed)
    Q_PROPERTY(QString cycleText READ cycleText NOTIFY changed)
    Q_PROPERTY(bool expiringSoon READ expiringSoon NOTIFY changed)
    Q_PROPERTY(QString warningText READ warningText NOTIFY changed)
    // Without one.
    Q_PROPERTY(QString accountIcon READ accountIcon NOTIFY changed)
    Q_PROPERTY(tarvex::Tone::Value accountTone READ accountTone NOTIFY changed)
    Q_PROPERTY(QString accountTitle READ accountTitle NOTIFY changed)
    Q_PROPERTY(QString accountBody READ accountBody NOTIFY changed)
    // Payments.
    Q_PROPERTY(QAbstractItemModel* payments READ payments CONSTANT)
    Q_PROPERTY(tarvex::LoadState* paymentsState READ paymentsState CONSTANT)
    // Promo card.
    Q_PROPERTY(bool promoBusy READ promoBusy NOTIFY changed)
    Q_PROPERTY(QString promoSuccessText READ promoSuccessText NOTIFY changed)
    Q_PROPERTY(QString promoErrorText READ promoErrorText NOTIFY changed)

public:
    enum class Card { Failed, Subscription, Trial, Free, Lapsed };
    Q_ENUM(Card)

    explicit SubscriptionViewModel(QObject* parent = nullptr);
    SubscriptionViewModel(AccountProvider* account, WebLinks* links, Clock& clock, QObject* parent = nullptr);

    LoadState* loadState() { return &loadState_; }
    const LoadState* loadState() const { return &loadState_; }
    Card card() const;
    QString cardErrorText() const;
    QString planTitle() const;
    QString statusLabel() const;
    Tone::Value tone() const { return state_ ? subscription::statusTone(*state_) : Tone::Accent; }
    QString endDateText() const;
    QString autoRenewText() const;
    QString cycleText() const;
    bool expiringSoon() const { return state_ && state_->expiringSoon; }
    QString warningText() const;
    QString accountIcon() const;
    Tone::Value accountTone() const;
    QString accountTitle() const;
    QString accountBody() const;
    QAbstractItemModel* payments() { return &payments_; }
    const PaymentListModel& paymentRows() const { return payments_; }
    LoadState* paymentsState() { return &paymentsState_; }
    const LoadState* paymentsState() const { return &paymentsState_; }
    bool promoBusy() const { return promoBusy_; }
    QString promoSuccessText() const;
    QString promoErrorText() const;

    // Starts a new load; a pending one is dropped.
    Q_INVOKABLE void reload();
    // The whole load, for tests and for pull to refresh; `behind`: the
    // cards stay on screen meanwhile, once a load has shown them.
    QCoro::Task<void> load(bool behind = false);
    // The cabinet's subscription page.
    Q_INVOKABLE void openCabinet();
    // Redeems the code as the field draws it (subscription::promoCodeToSend); nothing while busy or for blanks.
    Q_INVOKABLE void redeemPromo(const QString& code);
    QCoro::Task<void> redeem(QString code);

Q_SIGNALS:
    void changed();
    // A redemption succeeded: the field is emptied.
    void promoRedeemed();

private:
    std::optional<subscription::AccountCard> accountCardKind() const;

    QPointer<AccountProvider> account_;
    QPointer<WebLinks> links_;
    Clock& clock_;
    PaymentListModel payments_;

    LatestWins<void> loads_;
    LoadState loadState_;
    LoadState paymentsState_;
    std::optional<SubscriptionInfo> subscription_;
    std::optional<subscription::SubscriptionState> state_;  // worked out at the load
    Message subscriptionFailure_;  // none when the read succeeded
    Message profileFailure_;

    bool promoBusy_ = false;
    std::optional<qint64> promoDays_;
    Message promoError_;
};

} // namespace tarvex
