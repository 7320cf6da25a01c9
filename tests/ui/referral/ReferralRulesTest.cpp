// The referral screens' rules: the sign-up link, the reward chip, the
// invited user's name and date line.

#include "l10n/AppLocalizations.h"
#include "l10n/AppLocalizationsDelegate.h"
#include "ui/screens/referral/ReferralRules.h"

#include <QTest>

using namespace tarvex;

// Checks the referral rules as plain functions of their arguments, with no view-model or backend.
// Three of the four rules have a _data slot that fills a table of inputs and expected results, and
// Qt Test runs the slot of the same base name once per row: QFETCH reads the inputs and QTEST
// compares a result with the named column. Texts come from one English localizations object, while
// links and dates take a language code. The declaration here lets the chip enum travel in a
// QVariant, which a table column needs.
Q_DECLARE_METATYPE(tarvex::RewardChip::Value)

class ReferralRulesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppLocalizations> en = lookupAppLocalizations(QStringLiteral("en"));

private Q_SLOTS:
    void signUpLink_data()
    {
        QTest::addColumn<QString>("origin");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("link");
        const QString web = QStringLiteral("https://tarvex.example");
        QTest::newRow("en") << web << "en" << "DEMO-7Q2K" << "https://tarvex.example/app/en/sign-up?ref=DEMO-7Q2K";
        QTest::newRow("ru") << web << "ru" << "R1" << "https://tarvex.example/app/ru/sign-up?ref=R1";
        QTest::newRow("zh") << web << "zh" << "R1" << "https://tarvex.example/app/zh/sign-up?ref=R1";
        QTest::newRow("fa") << web << "fa" << "R1" << "https://tarvex.example/app/fa/sign-up?ref=R1";
        QTest::newRow("kk") << web << "kk" << "R1" << "https://tarvex.example/app/kk/sign-up?ref=R1";
        QTest::newRow("origin with port") << "http://127.0.0.1:8080" << "en" << "R1"
                                          << "http://127.0.0.1:8080/app/en/sign-up?ref=R1";
        QTest::newRow("origin ending in a slash") << web + "/" << "en" << "R1"
                                                  << "https://tarvex.example/app/en/sign-up?ref=R1";
        // Trailing slashes go but the path stays: "/vpn//" followed by the app path becomes
        // "/vpn/app/en/sign-up", with one slash at the join.
        QTest::newRow("origin with a path and slashes") << web + "/vpn//" << "en" << "R1"
                                                        << "https://tarvex.example/vpn/app/en/sign-up?ref=R1";
        // The code goes in as received, not escaped.
        QTest::newRow("code not escaped") << web << "en" << QString::fromUtf8("a b&c=d/é+%")
                                          << QString::fromUtf8("https://tarvex.example/app/en/sign-up?ref=a b&c=d/é+%");
    }
    void signUpLink()
    {
        QFETCH(QString, origin);
        QFETCH(QString, language);
        QFETCH(QString, code);
        QTEST(referral::signUpLink(origin, language, code), "link");
    }

    void rewardChip_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<RewardChip::Value>("chip");
        QTest::addColumn<QString>("text");
        QTest::newRow("granted") << "granted" << qint64(7) << RewardChip::Granted << "+7 days";
        QTest::newRow("granted nothing") << "granted" << qint64(0) << RewardChip::Granted << "+0 days";
        // 1 << 40 is 1099511627776, more than an int holds. The amount is expected to stop at
        // 2147483647; plain truncation to 32 bits would show "+0 days".
        QTest::newRow("granted beyond int") << "granted" << (qint64(1) << 40) << RewardChip::Granted << "+2147483647 days";
        QTest::newRow("pending") << "pending" << qint64(7) << RewardChip::Pending << "Pending";
        QTest::newRow("expired") << "expired" << qint64(7) << RewardChip::Hidden << "";
        QTest::newRow("empty") << "" << qint64(7) << RewardChip::Hidden << "";
        // The status is matched exactly, case included, so "Granted" counts as unknown and hides
        // the chip although the amount is 7.
        QTest::newRow("other case") << "Granted" << qint64(7) << RewardChip::Hidden << "";
    }
    void rewardChip()
    {
        QFETCH(QString, status);
        QFETCH(qint64, amount);
        QFETCH(RewardChip::Value, chip);
        // The text below is made from the row's expected chip, so a wrong mapping from the status
        // fails here and not as a wrong text.
        QCOMPARE(referral::rewardChip(status), chip);
        QTEST(referral::rewardChipText(chip, amount, *en), "text");
    }

    void inviteeName()
    {
        QCOMPARE(referral::inviteeName(QStringLiteral("fr***@friends.test"), *en), QStringLiteral("fr***@friends.test"));
        QCOMPARE(referral::inviteeName(QString(), *en), QStringLiteral("Anonymous user"));
    }

    void inviteeDate_data()
    {
        QTest::addColumn<QString>("createdAt");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("date");
        // Half an hour before midnight in UTC: a conversion to a zone east of it, such as +01:00,
        // would show 6 January.
        const QString late = QStringLiteral("2026-01-05T23:30:00Z");
        QTest::newRow("en") << late << "en" << "1/5/2026";
        QTest::newRow("ru") << late << "ru" << "05.01.2026";
        QTest::newRow("kk") << late << "kk" << "05.01.2026";
        QTest::newRow("zh") << late << "zh" << "2026/1/5";
        QTest::newRow("fa") << late << "fa" << "2026/1/5";
        QTest::newRow("two-digit day and month") << "2026-11-23T08:00:00Z" << "en" << "11/23/2026";
        // The day as received: 01:00 at +03:30 is the 19th in UTC.
        QTest::newRow("day of the sender's zone") << "2026-03-20T01:00:00+03:30" << "ru" << "20.03.2026";
        QTest::newRow("no time") << "" << "en" << "";
    }
    void inviteeDate()
    {
        QFETCH(QString, createdAt);
        QFETCH(QString, language);
        std::optional<QDateTime> time;
        // An empty column stands for a reply without a time and is passed as an empty optional.
        // Other values must parse, so that a mistyped row fails here.
        if (!createdAt.isEmpty()) {
            // ISODate parsing keeps the offset written in the text, so "+03:30" leaves the date at
            // the 20th.
            time = QDateTime::fromString(createdAt, Qt::ISODate);
            QVERIFY(time->isValid());
        }
        QTEST(referral::inviteeDate(time, language), "date");
    }
};

QTEST_GUILESS_MAIN(ReferralRulesTest)
#include "ReferralRulesTest.moc"
