// The subscription screen's view-model against the stand-in backend: the
// status card by the subscription and the profile, the first ten payments,
// promo codes, and failed loads shown as failures.

#include "fixtures/SubscriptionFixture.h"
#include "l10n/Bidi.h"

#include "ui/screens/subscription/SubscriptionViewModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using tarvex::test::run;
using Card = SubscriptionViewModel::Card;

namespace {

constexpr auto kSubscription = "/v1/me/billing/subscription";
constexpr auto kPayments = "/v1/me/billing/payments";
constexpr qint64 kDay = test::SubscriptionFixture::kDayMs;

// Built as an aggregate from a fixture that must outlive it: the view-model takes a pointer to the
// rig's account and links. Member order matters too, since the initializer of vm reads rig, which
// therefore has to be declared first.
struct Screen {
    test::SubscriptionFixture& rig;
    SubscriptionViewModel vm{rig.account.get(), &rig.links, rig.clock};
    // Waits until the load has finished. A true result means the load ran to its end, not that the
    // backend answered well: aFailedLoadIsShownAsAFailure gets true with both reads broken, so
    // tests must look at the card and at paymentsState() as well.
    bool load() { return run(vm.load()).ok(); }
};


} // namespace

class SubscriptionViewModelTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The rows sit on both sides of the limit. Seven days exactly still warns and eight days does
    // not, so the limit is inclusive.
    void endingWithinSevenDaysWarns_data()
    {
        QTest::addColumn<qint64>("endIn");
        QTest::addColumn<bool>("warns");
        QTest::addColumn<QString>("warning");
        QTest::newRow("exactly 7 days") << 7 * kDay << true
                                        << QStringLiteral("Your subscription ends in 7 day(s). Renew on the website to avoid downtime.");
        QTest::newRow("8 days") << 8 * kDay << false << QString();
        // The end lies two days back while the backend still says "active". The count of days is
        // held at 0 instead of reading -2, and the warning stays.
        QTest::newRow("end passed, still active") << -2 * kDay << true
                                                  << QStringLiteral("Your subscription ends in 0 day(s). Renew on the website to avoid downtime.");
    }
    void endingWithinSevenDaysWarns()
    {
        QFETCH(qint64, endIn);
        QFETCH(bool, warns);
        QFETCH(QString, warning);
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        rig.setSubscription("active", endIn);
        QVERIFY(rig.adoptDemoSession());
        Screen s{rig};
        QVERIFY(s.load());
        QCOMPARE(s.vm.card(), Card::Subscription);
        QCOMPARE(s.vm.planTitle(), QStringLiteral("PRO_MONTHLY"));
        QCOMPARE(s.vm.statusLabel(), QStringLiteral("ACTIVE"));
        QCOMPARE(s.vm.expiringSoon(), warns);
        QCOMPARE(s.vm.warningText(), warning);
        QCOMPARE(s.vm.tone(), warns ? Tone::Warn : Tone::Accent);
        // The expected day goes through the same formatter, so this pins the instant and not the
        // date format. It is reckoned from the rig's clock, the one the view-model was given, and
        // not from the system time.
        QCOMPARE(s.vm.endDateText(), subscription::dayText(QDateTime::fromMSecsSinceEpoch(rig.clock.wallMs() + endIn)));
        QCOMPARE(s.vm.autoRenewText(), QStringLiteral("On"));
        QCOMPARE(s.vm.cycleText(), QStringLiteral("1 month(s)"));
    }

    void aCancelledSubscriptionIsInTheErrorColour()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        // The backend's status stays "active" and only the cancelled flag differs, so the flag has
        // to win over the status in the label. Twenty days is outside the seven-day window, which
        // keeps the warning tone out of the result.
        rig.setSubscription("active", 20 * kDay, /*cancelled=*/true);
        QVERIFY(rig.adoptDemoSession());
        Screen s{rig};
        QVERIFY(s.load());
        QCOMPARE(s.vm.statusLabel(), QStringLiteral("CANCELLED"));
        QCOMPARE(s.vm.tone(), Tone::Bad);
        QVERIFY(!s.vm.expiringSoon());
    }

    void theAccountCardFollowsTheProfile()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        rig.makeTrial(3);
        QVERIFY(rig.adoptDemoSession());
        Screen s{rig};
        QVERIFY(s.load());
        QCOMPARE(s.vm.card(), Card::Trial);
        QCOMPARE(s.vm.accountTitle(), QStringLiteral("Free trial"));
        QCOMPARE(s.vm.accountBody(), QStringLiteral("3 day(s) left on your trial. Subscribe to keep access after it ends."));

        // The trial ends on the backend; the next profile read turns the card, without a load of the screen.
        rig.makeLapsed();
        // Attached after the load, so that only signals caused by the profile read below are
        // counted.
        QSignalSpy changed(&s.vm, &SubscriptionViewModel::changed);
        // The read goes through the account object the view-model was built on, not through the
        // view-model. The card can turn only if the view-model listens to that account.
        QVERIFY(run(rig.account->refreshMe()).ok());
        // At least one signal is asked for, not an exact number, as one profile read may change
        // several things.
        QVERIFY(changed.size() > 0);
        QCOMPARE(s.vm.card(), Card::Lapsed);
        QCOMPARE(s.vm.accountTitle(), QStringLiteral("Access inactive"));
        QCOMPARE(s.vm.accountTone(), Tone::Bad);
    }

    // The plan and a payment's status are the backend's codes upper-cased,
    // the provider as sent, in every interface language.
    void theBackendsCodesReadAlikeInEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << "ru";
        QTest::newRow("fa") << "fa";
    }
    void theBackendsCodesReadAlikeInEveryLanguage()
    {
        QFETCH(QString, language);
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        // The language is chosen before the screen exists and loads, so the rows are built under
        // it from the start.
        rig.l10n.setChosenLanguage(language);
        rig.setSubscription("active", 20 * kDay);
        rig.setPayments(1);
        // Mixed case on purpose: upper-casing or lower-casing the provider would alter it and show
        // up below, while the lower-case status must come out in capitals.
        rig.demo().payments[0]["provider"] = "PayPal";
        rig.demo().payments[0]["status"] = "refunded";
        QVERIFY(rig.adoptDemoSession());
        Screen s{rig};
        QVERIFY(s.load());
        QCOMPARE(s.vm.planTitle(), QStringLiteral("PRO_MONTHLY"));
        const auto& rows = s.vm.paymentRows().rows();
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first().status, QStringLiteral("REFUNDED"));
        // Persian isolates each value with direction marks; the text itself is alike.
        QVERIFY2(bidi::withoutMarks(rows.first().detail).startsWith(QStringLiteral("PayPal · ")), qPrintable(rows.first().detail));
    }

    void theFirstTenPaymentsShow()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        // Two more than the screen shows, so the cut at ten is really exercised.
        rig.setPayments(12);
        QVERIFY(rig.adoptDemoSession());
        Screen s{rig};
        QVERIFY(s.load());
        // This reference is read again after the reloads below, without fetching it anew. It has
        // to refer to the model's own list: a copy would still hold ten rows when two are
        // expected.
        const auto& rows = s.vm.paymentRows().rows();
        QCOMPARE(rows.size(), 10);
        QCOMPARE(rows.first().amount, QStringLiteral("12.99 USD"));
        // The amounts differ from row to row, with the tenth 0.09 above the first, so a list
        // turned round would not give this pair.
        QCOMPARE(rows.at(9).amount, QStringLiteral("13.08 USD"));  // in the order received
        QCOMPARE(rows.first().status, QStringLiteral("SUCCEEDED"));
        QCOMPARE(rows.first().detail,
                 QStringLiteral("card · ") + subscription::dayText(QDateTime::fromMSecsSinceEpoch(rig.clock.wallMs())));
        QCOMPARE(s.vm.paymentsState()->phase(), LoadState::Loaded);

        // A reload with fewer payments changes the rows in place.
        rig.setPayments(2, 500, "eur");
        // Both spies start after the first load, so filling the empty model does not count as a
        // change.
        QSignalSpy removed(s.vm.payments(), &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(s.vm.payments(), &QAbstractItemModel::modelReset);
        QVERIFY(s.load());
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows.first().amount, QStringLiteral("5.00 EUR"));
        // Going from ten rows to two drops one contiguous range, which a Qt model announces with a
        // single rowsRemoved. A reset would also give the right rows, but it makes attached views
        // discard their selection and current item.
        QCOMPARE(removed.size(), 1);
        QCOMPARE(reset.size(), 0);

        rig.setPayments(0);
        QVERIFY(s.load());
        QCOMPARE(s.vm.paymentsState()->phase(), LoadState::Empty);
        QCOMPARE(s.vm.paymentsState()->text(), QStringLiteral("No payments yet."));
    }

    // A failed read is a failure with Retry, never "Free plan" or "No payments yet".
    void aFailedLoadIsShownAsAFailure()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        QVERIFY(rig.adoptDemoSession());
        // The two reads fail in different ways, one with an HTTP error and one with a dropped
        // connection, so that each part must show the text for its own failure and not a shared
        // one.
        rig.backend().setFault(kSubscription, standin::Fault::reply(503, R"({"error":"unavailable"})"));
        rig.backend().setFault(kPayments, standin::Fault::closed());
        Screen s{rig};
        QVERIFY(s.load());
        QCOMPARE(s.vm.card(), Card::Failed);
        QCOMPARE(s.vm.cardErrorText(), QStringLiteral("Server error. Please try again in a moment."));
        // An empty title shows that the failure did not fall through to one of the account cards,
        // which would tell the user something about their access that was never read.
        QCOMPARE(s.vm.accountTitle(), QString());
        QCOMPARE(s.vm.paymentsState()->phase(), LoadState::Failed);
        QCOMPARE(s.vm.paymentsState()->text(), QStringLiteral("Can't reach the server. Check your connection."));
        // The cards show their failures themselves: the screen is no failure.
        QCOMPARE(s.vm.loadState()->phase(), LoadState::Loaded);

        rig.backend().clearFaults();
        QVERIFY(s.load());
        QCOMPARE(s.vm.card(), Card::Subscription);
        QCOMPARE(s.vm.paymentsState()->phase(), LoadState::Loaded);
        // The test sets no payments itself; two is what the fixture serves by default. The same
        // view-model recovers here, so a failure leaves nothing behind that blocks a later load.
        QCOMPARE(s.vm.paymentRows().rows().size(), 2);
    }

    void aReloadReplacesThePendingLoad()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        QVERIFY(rig.adoptDemoSession());
        // The delay applies to one request only. The first load hangs on it for 400 ms, and the
        // second load's own read is answered at once.
        rig.backend().setFault(kSubscription, standin::Fault::delay(400).once());
        Screen s{rig};
        // Starts the load without waiting for it, unlike Screen::load(), which leaves it pending
        // when the next one begins.
        s.vm.reload();
        QCOMPARE(s.vm.loadState()->phase(), LoadState::Loading);
        rig.setPayments(3);
        QVERIFY(s.load());
        QCOMPARE(s.vm.paymentRows().rows().size(), 3);
        // The first load's late answer lands nowhere.
        rig.setPayments(1);
        // Waits past the 400 ms delay, so the held answer has had time to arrive. With one payment
        // now on the backend, a first load that carried on and read them would shrink the list
        // from 3 rows to 1.
        QTest::qWait(600);
        QCOMPARE(s.vm.paymentRows().rows().size(), 3);
        // The abandoned load must not leave the busy flag set either.
        QVERIFY(!s.vm.loadState()->busy());
    }

    void aRedeemedCodeKeepsItsTextThroughTheReload()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        rig.makeLapsed();
        QVERIFY(rig.adoptDemoSession());
        Screen s{rig};
        QVERIFY(s.load());
        QCOMPARE(s.vm.card(), Card::Lapsed);
        QSignalSpy redeemed(&s.vm, &SubscriptionViewModel::promoRedeemed);
        // Whether the spinner hid the cards, or the success text went, at any point of the reload.
        bool reloadedBehind = false;
        bool spinnerShown = false;
        bool succeeded = false;
        bool successLost = false;
        // Marks the moment from which the success text must stay. Before the code is accepted the
        // text is rightly empty, so changes seen earlier are not held against it.
        QObject::connect(&s.vm, &SubscriptionViewModel::promoRedeemed, &s.vm, [&] { succeeded = true; });
        QObject::connect(&s.vm, &SubscriptionViewModel::changed, &s.vm, [&] {
            successLost = successLost || (succeeded && s.vm.promoSuccessText().isEmpty());
        });
        // busy() and the Loading phase are told apart here: a reload behind visible content is
        // busy without entering Loading, and it is that phase which would put the spinner in place
        // of the cards. The flags latch, so even a brief change is caught.
        QObject::connect(s.vm.loadState(), &LoadState::changed, &s.vm, [&] {
            reloadedBehind = reloadedBehind || s.vm.loadState()->busy();
            spinnerShown = spinnerShown || s.vm.loadState()->phase() == LoadState::Loading;
        });
        // Taken before redeeming, so the difference afterwards counts only the reload that the
        // redeemed code sets off.
        const int paymentReads = rig.backend().hits(kPayments);

        // The blanks around the code are trimmed and the letters upper-cased before sending. run()
        // returns only once the reload is over too, which is why the request count can be checked
        // straight away.
        QVERIFY(run(s.vm.redeem(QStringLiteral("  welcome30 "))).ok());
        // Sent as the field draws it.
        QCOMPARE(rig.last("/v1/me/promo/redeem").json().value("code", std::string()), std::string("WELCOME30"));
        QCOMPARE(redeemed.size(), 1);
        QCOMPARE(rig.backend().hits(kPayments), paymentReads + 1);
        // The reload kept the cards on screen and the success text.
        QVERIFY(reloadedBehind);
        QVERIFY(!spinnerShown);
        QVERIFY(!successLost);
        QCOMPARE(s.vm.promoSuccessText(), QStringLiteral("Promo applied — 30 day(s) added."));
        // The card has moved on from Lapsed, so the reload brought in the new access and did not
        // merely repeat the old state.
        QCOMPARE(s.vm.card(), Card::Subscription);
        QVERIFY(!s.vm.promoBusy());
    }

    // The rows are named after HTTP statuses, but what gets checked is the wording: three kinds of
    // refusal must give three different messages.
    void aRefusedCodeKeepsTheField_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("error");
        QTest::newRow("409") << QStringLiteral("USED-2025") << QStringLiteral("You've already redeemed this code.");
        QTest::newRow("410") << QStringLiteral("WINTER-2024") << QStringLiteral("This code is no longer available.");
        QTest::newRow("404") << QStringLiteral("NOPE-1") << QStringLiteral("Code not found.");
    }
    void aRefusedCodeKeepsTheField()
    {
        QFETCH(QString, code);
        QFETCH(QString, error);
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        QVERIFY(rig.adoptDemoSession());
        Screen s{rig};
        QVERIFY(s.load());
        QSignalSpy redeemed(&s.vm, &SubscriptionViewModel::promoRedeemed);
        // A refusal is still an ok result. It reaches the user through promoErrorText(), so a
        // caller that looks only at the result cannot tell it from success.
        QVERIFY(run(s.vm.redeem(code)).ok());
        QCOMPARE(s.vm.promoErrorText(), error);
        QCOMPARE(s.vm.promoSuccessText(), QString());
        QCOMPARE(redeemed.size(), 0);  // the field keeps the code
        QVERIFY(!s.vm.promoBusy());
    }

    void aCodeOfBlanksSendsNothing()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        QVERIFY(rig.adoptDemoSession());
        Screen s{rig};
        // Trimming leaves nothing, and the call ends with an ok result before any request is made.
        QVERIFY(run(s.vm.redeem(QStringLiteral("   "))).ok());
        QCOMPARE(rig.backend().hits("/v1/me/promo/redeem"), 0);
    }

    void theCabinetOpensTheSubscriptionPage()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        QVERIFY(rig.adoptDemoSession());
        Screen s{rig};
        s.vm.openCabinet();
        // openCabinet() hands back nothing to wait on, so the check polls until the opener has
        // been called. The screen was never loaded, which shows that the button does not depend on
        // the card.
        QTRY_COMPARE(rig.opener.opened.size(), 1);
        QCOMPARE(rig.last("/v1/auth/web-handoff").json().value("return_to", std::string()),
                 std::string("/app/subscription"));
    }
};

QTEST_MAIN(SubscriptionViewModelTest)
#include "SubscriptionViewModelTest.moc"
