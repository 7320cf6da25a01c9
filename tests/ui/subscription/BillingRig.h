#pragma once
// The demo account on the in-process stand-in backend with what the billing
// screens use: the English catalogue, a browser that records what it is
// given, the web links and a clock the test holds.

#include "support/AccountRig.h"

#include "fakes/FakeClock.h"
#include "fakes/FakeUrlOpener.h"
#include "l10n/L10n.h"
#include "ui/WebLinks.h"

#include <QDateTime>

namespace tarvex::test {

struct BillingRig : AccountRig {
    static constexpr qint64 kDayMs = 24LL * 3600 * 1000;

    L10n l10n{QStringList{QStringLiteral("en")}};
    FakeUrlOpener opener;
    FakeClock clock{QDateTime::currentMSecsSinceEpoch()};
    WebLinks links{account.get(), opener, backend().apiBaseUrl()};

    BillingRig() { L10n::setInstance(&l10n); }
    ~BillingRig() { L10n::setInstance(nullptr); }

    // A time of the test's clock as the backend writes it.
    QString iso(qint64 offsetMs) const
    {
        return QDateTime::fromMSecsSinceEpoch(clock.wallMs() + offsetMs, Qt::UTC).toString(Qt::ISODateWithMs);
    }
    // The demo account's one subscription, ending `endInMs` from the test's now.
    void setSubscription(const char* status, qint64 endInMs, bool cancelled = false)
    {
        demo().subscriptions = standin::Json::array({standin::Json{
            {"id", "sub_t"}, {"plan_code", "pro_monthly"}, {"status", status}, {"provider", "card"},
            {"start_at", iso(-20 * kDayMs).toStdString()}, {"end_at", iso(endInMs).toStdString()},
            {"auto_renew", true}, {"cycle_months", 1},
            {"cancelled_at", cancelled ? standin::Json(iso(-kDayMs).toStdString()) : standin::Json()}}});
    }
    void setPayments(int count, int cents = 1299, const char* currency = "usd")
    {
        standin::Json list = standin::Json::array();
        for (int i = 0; i < count; ++i)
            list.push_back(standin::Json{{"id", "pay_" + std::to_string(i)}, {"subscription_id", "sub_t"},
                                         {"provider", "card"}, {"amount_cents", cents + i}, {"currency", currency},
                                         {"status", "succeeded"}, {"created_at", iso(-i * kDayMs).toStdString()}});
        demo().payments = list;
    }
    // A free account on a trial that ends in a little under `days` days.
    void makeTrial(int days)
    {
        demo().plan = QStringLiteral("free");
        demo().isTrial = true;
        demo().trialEndsMs = backend().state().nowMs() + days * kDayMs - 3600 * 1000;
        demo().subscriptions = standin::Json::array();
    }
    // A free account without a trial or a subscription: its access has lapsed.
    void makeLapsed()
    {
        demo().plan = QStringLiteral("free");
        demo().isTrial = false;
        demo().trialEndsMs.reset();
        demo().subscriptions = standin::Json::array();
    }
};

} // namespace tarvex::test
