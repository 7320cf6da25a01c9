// The rules of the billing screens and banners as tables: days left, the
// status of a subscription, the account's card, amounts, dates, payment
// looks, promo failures, the two banners and the web addresses.

#include "ui/LoadFailure.h"
#include "ui/WebLinks.h"
#include "ui/screens/banners/BannerLook.h"
#include "ui/screens/subscription/SubscriptionRules.h"

#include "backend/BackendErrors.h"
#include "backend/HttpTypes.h"

#include <QTest>
#include <memory>

using namespace tarvex;
using namespace tarvex::subscription;

namespace {

// Pins down the billing decisions that need no server: each slot hands plain values to a rule and
// compares the answer. Rules that depend on time take "now" as an argument, and this fixed local
// noon is passed for it, so results do not change with the day of the run. `sub` and `me` build
// the smallest subscription and profile a rule needs, with end times given in hours from this
// moment. Tables cover the rules with many boundary cases, and direct comparisons the rest.
const QDateTime kNow = QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::LocalTime);
constexpr qint64 kHourMs = 3600 * 1000;

// Status and cancellation time are set independently, because the rules read both: a subscription
// can be "active" and still carry a cancellation, here always one day before `kNow`.
SubscriptionInfo sub(const QString& status, qint64 endInHours, bool cancelled = false)
{
    SubscriptionInfo s;
    s.planCode = QStringLiteral("pro_monthly");
    s.status = status;
    s.endAt = kNow.addMSecs(endInHours * kHourMs);
    if (cancelled)
        s.cancelledAt = kNow.addDays(-1);
    return s;
}

MeResponse me(const QString& plan, bool trial = false, qint64 days = 0)
{
    MeResponse m;
    m.plan = plan;
    m.isTrial = trial;
    m.trialDaysLeft = days;
    return m;
}

} // namespace

// QTest::addColumn and QFETCH need the column type known to Qt's meta-type system. The enums in
// these tables avoid that by travelling as int.
Q_DECLARE_METATYPE(tarvex::SubscriptionInfo)
Q_DECLARE_METATYPE(std::optional<tarvex::MeResponse>)

class SubscriptionRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Days are cut towards zero, not rounded down: 12 hours past is 0 and 36 hours past is -1,
    // where rounding down would give -1 and -2.
    void daysLeft_data()
    {
        QTest::addColumn<qint64>("hours");
        QTest::addColumn<qint64>("days");
        QTest::newRow("36 h ahead") << qint64(36) << qint64(1);
        QTest::newRow("12 h past") << qint64(-12) << qint64(0);
        QTest::newRow("36 h past") << qint64(-36) << qint64(-1);
        QTest::newRow("exactly 7 days") << qint64(7 * 24) << qint64(7);
        QTest::newRow("a minute short of 8 days") << qint64(8 * 24 - 1) << qint64(7);
    }
    void daysLeft()
    {
        QFETCH(qint64, hours);
        QFETCH(qint64, days);
        QCOMPARE(wholeDaysBetween(kNow, kNow.addMSecs(hours * kHourMs)), days);
    }

    void clamp()
    {
        // The count is held within 0 to 999, so an end already passed never shows as a negative
        // number.
        QCOMPARE(clampDays(-3), 0);
        QCOMPARE(clampDays(1500), 999);
        QCOMPARE(clampDays(42), 42);
    }

    // "Soon" includes day 7 and excludes day 8, and an end already passed still counts, since -2
    // days is below the limit too. A cancellation time outranks the status: the row with "active"
    // and 30 days left gets the cancelled label and the bad tone. The other statuses are never
    // soon in these rows, even with an end 2 days ahead or one day past.
    void statusCard_data()
    {
        QTest::addColumn<SubscriptionInfo>("subscription");
        QTest::addColumn<bool>("expiringSoon");
        QTest::addColumn<int>("tone");
        QTest::addColumn<QString>("labelKey");
        QTest::newRow("active, 7 days") << sub("active", 7 * 24) << true << int(Tone::Warn)
                                        << QStringLiteral("subscriptionStatusActive");
        QTest::newRow("active, 8 days") << sub("active", 8 * 24) << false << int(Tone::Accent)
                                        << QStringLiteral("subscriptionStatusActive");
        QTest::newRow("active, end passed") << sub("active", -48) << true << int(Tone::Warn)
                                            << QStringLiteral("subscriptionStatusActive");
        // Ended by its status but without a cancellation time: not soon, the accent.
        QTest::newRow("status cancelled") << sub("cancelled", 2 * 24) << false << int(Tone::Accent)
                                          << QStringLiteral("subscriptionStatusCancelled");
        QTest::newRow("cancellation time, active") << sub("active", 30 * 24, true) << false << int(Tone::Bad)
                                                   << QStringLiteral("subscriptionStatusCancelled");
        QTest::newRow("trialing") << sub("trialing", 30 * 24) << false << int(Tone::Accent)
                                  << QStringLiteral("subscriptionStatusTrial");
        QTest::newRow("past due") << sub("past_due", 30 * 24) << false << int(Tone::Accent)
                                  << QStringLiteral("subscriptionStatusPastDue");
        QTest::newRow("expired") << sub("expired", -24) << false << int(Tone::Accent)
                                 << QStringLiteral("subscriptionStatusExpired");
        // An empty key tells the caller that no message fits and the raw status has to be shown.
        QTest::newRow("unknown status shown as received") << sub("paused", 30 * 24) << false
                                                          << int(Tone::Accent) << QString();
    }
    void statusCard()
    {
        QFETCH(SubscriptionInfo, subscription);
        QFETCH(bool, expiringSoon);
        QFETCH(int, tone);
        QFETCH(QString, labelKey);
        // The state is worked out once and feeds both tone and label, so the two cannot disagree
        // about a cancellation.
        const SubscriptionState state = subscriptionState(subscription, kNow);
        QCOMPARE(state.expiringSoon, expiringSoon);
        QCOMPARE(int(statusTone(state)), tone);
        QCOMPARE(statusLabelMessage(subscription, state), labelKey);
    }

    // The trial flag is looked at before the plan: a trial account is on "free" too and would
    // otherwise be taken for lapsed. An empty plan counts like "free". A missing profile is not
    // proof of a lapse, so it gets the Free card, as does a paid plan.
    void accountCards_data()
    {
        QTest::addColumn<std::optional<MeResponse>>("profile");
        QTest::addColumn<int>("card");
        QTest::newRow("trial") << std::optional(me("free", true, 3)) << int(AccountCard::Trial);
        QTest::newRow("no profile") << std::optional<MeResponse>() << int(AccountCard::Free);
        QTest::newRow("free plan lapsed") << std::optional(me("free")) << int(AccountCard::Lapsed);
        QTest::newRow("empty plan lapsed") << std::optional(me("")) << int(AccountCard::Lapsed);
        QTest::newRow("paid plan without record") << std::optional(me("pro")) << int(AccountCard::Free);
    }
    void accountCards()
    {
        QFETCH(std::optional<MeResponse>, profile);
        QFETCH(int, card);
        QCOMPARE(int(accountCard(profile)), card);
    }

    // Cents always take two digits, so 5 becomes 0.05, and the currency code is upper-cased. The
    // sign appears once, in front: -150 gives -1.50, although its remainder by 100 is negative as
    // well.
    void amounts_data()
    {
        QTest::addColumn<qint64>("cents");
        QTest::addColumn<QString>("currency");
        QTest::addColumn<QString>("text");
        QTest::newRow("1299 usd") << qint64(1299) << QStringLiteral("usd") << QStringLiteral("12.99 USD");
        QTest::newRow("5 cents") << qint64(5) << QStringLiteral("EUR") << QStringLiteral("0.05 EUR");
        QTest::newRow("round") << qint64(500) << QStringLiteral("eur") << QStringLiteral("5.00 EUR");
        QTest::newRow("refund below zero") << qint64(-150) << QStringLiteral("usd") << QStringLiteral("-1.50 USD");
    }
    void amounts()
    {
        QFETCH(qint64, cents);
        QFETCH(QString, currency);
        QFETCH(QString, text);
        QCOMPARE(amountText(cents, currency), text);
    }

    void dates()
    {
        QCOMPARE(dayText(QDateTime(QDate(2026, 3, 7), QTime(23, 30), Qt::LocalTime)), QStringLiteral("2026-03-07"));
        // Written in local time.
        const QDateTime utc(QDate(2026, 1, 2), QTime(0, 30), Qt::UTC);
        // The expected day goes through the same conversion to local time, so the check holds in
        // any time zone. West of UTC, half past midnight on 2 January falls on the 1st.
        QCOMPARE(dayText(utc), utc.toLocalTime().date().toString(Qt::ISODate));
        // An invalid date gives an empty text.
        QCOMPARE(dayText(QDateTime()), QString());
    }

    void paymentLooks()
    {
        QCOMPARE(paymentLook(QStringLiteral("succeeded")).tone, Tone::Accent);
        QCOMPARE(paymentLook(QStringLiteral("succeeded")).icon, QStringLiteral("check_circle"));
        QCOMPARE(paymentLook(QStringLiteral("refunded")).tone, Tone::Warn);
        QCOMPARE(paymentLook(QStringLiteral("failed")).tone, Tone::Bad);
        QCOMPARE(paymentLook(QStringLiteral("pending")).tone, Tone::Muted);
        QCOMPARE(paymentLook(QStringLiteral("pending")).icon, QStringLiteral("hourglass_empty"));
    }

    // The backend's codes are shown as the backend sends them, upper-cased,
    // whatever the interface language.
    void codesAsSent()
    {
        QCOMPARE(paymentStatusText(QStringLiteral("succeeded")), QStringLiteral("SUCCEEDED"));
        QCOMPARE(paymentStatusText(QStringLiteral("disputed")), QStringLiteral("DISPUTED"));
        QCOMPARE(planText(QStringLiteral("pro_monthly")), QStringLiteral("PRO_MONTHLY"));
        QCOMPARE(planText(QStringLiteral("team_monthly")), QStringLiteral("TEAM_MONTHLY"));
    }

    void promoErrors()
    {
        QCOMPARE(promoErrorMessage(QStringLiteral("promo_not_found")), QStringLiteral("promoNotFound"));
        QCOMPARE(promoErrorMessage(QStringLiteral("promo_unavailable")), QStringLiteral("promoUnavailable"));
        QCOMPARE(promoErrorMessage(QStringLiteral("promo_already_used")), QStringLiteral("promoAlreadyUsed"));
        QCOMPARE(promoErrorMessage(QStringLiteral("promo_invalid")), QStringLiteral("promoInvalid"));
        // A code with no promo message of its own gets the generic text.
        QCOMPARE(promoErrorMessage(QStringLiteral("not_authenticated")), QStringLiteral("promoErrorGeneric"));
    }

    // The code sent is the one the field draws in capitals.
    void promoCodeAsDrawn_data()
    {
        // Blanks are cut at both ends, and the rest is upper-cased character by character.
        // QString::toUpper would turn "ß" into "SS" and make the code longer than the one on
        // screen; here it stays as it is.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("lower case, blanks around") << " welcome30 " << "WELCOME30";
        QTest::newRow("mixed, with a dash") << "Winter-2024" << "WINTER-2024";
        QTest::newRow("tab and line break") << "\tused-2025\n" << "USED-2025";
        QTest::newRow("Cyrillic") << QString::fromUtf8("промо7") << QString::fromUtf8("ПРОМО7");
        // One character for one, as the field draws it.
        QTest::newRow("sharp s") << QString::fromUtf8("straße") << QString::fromUtf8("STRAßE");
        // Nothing but blanks leaves an empty code.
        QTest::newRow("blanks") << "   " << "";
    }
    void promoCodeAsDrawn()
    {
        QFETCH(QString, typed);
        // QTEST fetches the expected value from the named column itself, so "sent" needs no
        // QFETCH.
        QTEST(promoCodeToSend(typed), "sent");
    }

    void loadFailures()
    {
        // Taking `e` by value with its own type matters: make_exception_ptr stores the static
        // type, so the rule can tell the exception classes apart when it rethrows or inspects the
        // pointer.
        auto key = [](auto e) { return loadFailureMessage(std::make_exception_ptr(e)); };
        QCOMPARE(key(HttpFailure(HttpFailure::Kind::Connection, QStringLiteral("refused"), QUrl())),
                 QStringLiteral("errNetworkError"));
        // The status number decides, not the text: 503 is the server's trouble, while 403 falls to
        // the unexpected error, as does a reply that cannot be read.
        QCOMPARE(key(ApiException(QStringLiteral("HTTP 503: down"), 503)), QStringLiteral("errServerError"));
        QCOMPARE(key(ApiException(QStringLiteral("forbidden"), 403)), QStringLiteral("errUnexpectedError"));
        QCOMPARE(key(FormatFailure("not json")), QStringLiteral("errUnexpectedError"));
    }

    void trialBanners()
    {
        // The arguments are whether there is a session, the profile and whether a subscription
        // record exists. Without a session or a profile nothing shows. A trial then wins even if a
        // record exists, whereas the lapsed banner needs the record to be absent.
        QCOMPARE(trialBanner(true, std::nullopt, false), TrialBanner::None);
        // A profile from the cache while the session is gone shows nothing.
        QCOMPARE(trialBanner(false, me("free", true, 3), false), TrialBanner::None);
        QCOMPARE(trialBanner(true, me("free", true, 3), true), TrialBanner::Trial);
        QCOMPARE(trialBanner(true, me("free"), false), TrialBanner::Lapsed);
        // A lapsed account that still has a subscription record: the subscription banner speaks.
        QCOMPARE(trialBanner(true, me("free"), true), TrialBanner::None);
        QCOMPARE(trialBanner(true, me("pro"), false), TrialBanner::None);
    }

    // The kind does not follow from the day count alone. An end one hour past also counts as 0
    // days, which is within the 7-day limit, yet the banner has to say Ended. The status "expired"
    // means Ended even with 20 days still ahead, and the count is reported unchanged in every
    // case, also when no banner shows.
    void subscriptionBanners_data()
    {
        QTest::addColumn<SubscriptionInfo>("subscription");
        QTest::addColumn<int>("kind");
        QTest::addColumn<qint64>("days");
        QTest::newRow("7 days") << sub("active", 7 * 24) << int(SubscriptionBanner::EndingSoon) << qint64(7);
        QTest::newRow("8 days") << sub("active", 8 * 24) << int(SubscriptionBanner::None) << qint64(8);
        QTest::newRow("active, end passed") << sub("active", -1) << int(SubscriptionBanner::Ended) << qint64(0);
        QTest::newRow("expired, end ahead") << sub("expired", 20 * 24) << int(SubscriptionBanner::Ended) << qint64(20);
        // A cancellation before the end counts as ending soon here.
        QTest::newRow("cancelled, 3 days") << sub("active", 3 * 24, true) << int(SubscriptionBanner::EndingSoon)
                                           << qint64(3);
    }
    void subscriptionBanners()
    {
        QFETCH(SubscriptionInfo, subscription);
        QFETCH(int, kind);
        QFETCH(qint64, days);
        const SubscriptionBannerState s = subscriptionBanner(subscription, kNow);
        QCOMPARE(int(s.kind), kind);
        QCOMPARE(s.daysLeft, days);
        // Without a subscription there is no banner, whatever the row holds.
        QCOMPARE(subscriptionBanner(std::nullopt, kNow).kind, SubscriptionBanner::None);
    }

    void announcementLooks()
    {
        QCOMPARE(banners::announcementLook(QStringLiteral("warning")).tone, Tone::Warn);
        QCOMPARE(banners::announcementLook(QStringLiteral("success")).tone, Tone::Good);
        QCOMPARE(banners::announcementLook(QStringLiteral("info")).tone, Tone::Accent);
        // Kinds are matched by exact case, so this spelling gets the same accent as "info".
        QCOMPARE(banners::announcementLook(QStringLiteral("WARNING")).tone, Tone::Accent);
    }

    void webAddresses()
    {
        // Only a closing "/api" is taken off. A longer last segment or a slash after it leaves the
        // address untouched.
        QCOMPARE(weblinks::webBaseOf(QStringLiteral("https://tarvex.example/api")), QStringLiteral("https://tarvex.example"));
        QCOMPARE(weblinks::webBaseOf(QStringLiteral("https://tarvex.example/apix")), QStringLiteral("https://tarvex.example/apix"));
        QCOMPARE(weblinks::webBaseOf(QStringLiteral("https://tarvex.example/api/")), QStringLiteral("https://tarvex.example/api/"));
        // The language code becomes the first path segment, ahead of the page name.
        QCOMPARE(weblinks::downloadPage(QStringLiteral("https://tarvex.example"), QStringLiteral("kk")),
                 QStringLiteral("https://tarvex.example/kk/download"));
    }
};

// Runs the slots under a QCoreApplication, without a display: the rules return tones, icon names
// and message keys, not widgets.
QTEST_GUILESS_MAIN(SubscriptionRulesTest)
#include "SubscriptionRulesTest.moc"
