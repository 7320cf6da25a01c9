#pragma once
// The trial and subscription strips of the connect screen: days left on a
// trial or access that has lapsed, and a paid subscription that has ended or
// ends within 7 days. Both follow the account as it notifies and lead to the
// web cabinet.

#include "ui/Tone.h"
#include "ui/screens/subscription/SubscriptionRules.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class AccountProvider;
class Clock;
class WebLinks;

class BannersViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool trialShown READ trialShown NOTIFY changed)
    // The lapsed strip: blocked, with the promo-code button.
    Q_PROPERTY(bool trialLapsed READ trialLapsed NOTIFY changed)
    Q_PROPERTY(tarvex::Tone::Value trialTone READ trialTone NOTIFY changed)
    Q_PROPERTY(QString trialIcon READ trialIcon NOTIFY changed)
    Q_PROPERTY(QString trialTitle READ trialTitle NOTIFY changed)
    Q_PROPERTY(QString trialBody READ trialBody NOTIFY changed)
    Q_PROPERTY(bool subscriptionShown READ subscriptionShown NOTIFY changed)
    Q_PROPERTY(tarvex::Tone::Value subscriptionTone READ subscriptionTone NOTIFY changed)
    Q_PROPERTY(QString subscriptionIcon READ subscriptionIcon NOTIFY changed)
    Q_PROPERTY(QString subscriptionTitle READ subscriptionTitle NOTIFY changed)
    Q_PROPERTY(QString subscriptionBody READ subscriptionBody NOTIFY changed)

public:
    explicit BannersViewModel(QObject* parent = nullptr);
    BannersViewModel(AccountProvider* account, WebLinks* links, Clock& clock, QObject* parent = nullptr);

    bool trialShown() const { return trial_ != subscription::TrialBanner::None; }
    bool trialLapsed() const { return trial_ == subscription::TrialBanner::Lapsed; }
    Tone::Value trialTone() const;
    QString trialIcon() const;
    QString trialTitle() const;
    QString trialBody() const;
    bool subscriptionShown() const { return sub_.kind != subscription::SubscriptionBanner::None; }
    Tone::Value subscriptionTone() const;
    QString subscriptionIcon() const;
    QString subscriptionTitle() const;
    QString subscriptionBody() const;

    // The cabinet's subscription page (the trial strip), its billing page
    // (the subscription strip); a failure's notice shows even when the strip
    // has gone.
    Q_INVOKABLE void openSubscriptionPage();
    Q_INVOKABLE void openBillingPage();

Q_SIGNALS:
    void changed();

private:
    void follow();

    QPointer<AccountProvider> account_;
    QPointer<WebLinks> links_;
    Clock& clock_;
    subscription::TrialBanner trial_ = subscription::TrialBanner::None;
    qint64 trialDays_ = 0;
    subscription::SubscriptionBannerState sub_;
};

} // namespace tarvex
