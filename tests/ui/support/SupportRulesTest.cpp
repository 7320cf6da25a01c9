// The support screens' rules and the shared relative-time rule, as tables.

#include "l10n/L10n.h"
#include "ui/FormatRelativeTime.h"
#include "ui/screens/support/SupportRules.h"

#include <QTest>

#include <memory>

using namespace tarvex;
using namespace tarvex::support;

class SupportRulesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;

private Q_SLOTS:
    // Runs once, before the first test. The language is fixed to English so that the expected
    // texts do not depend on the machine's settings.
    void initTestCase() { l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")}); }

    // The rows sit on both sides of each change of unit. Units are cut off, not rounded: 23 h 59
    // min is still "23h ago", and 29 days 23 h is still "29d ago", the last step before the date
    // takes over.
    void humanDelta_data()
    {
        QTest::addColumn<qint64>("agoMs");
        QTest::addColumn<QString>("text");
        constexpr qint64 s = 1000, min = 60 * s, h = 60 * min, day = 24 * h;
        QTest::newRow("59 s") << 59 * s << "just now";
        QTest::newRow("60 s") << 60 * s << "1m ago";
        QTest::newRow("59 min") << 59 * min << "59m ago";
        QTest::newRow("60 min") << 60 * min << "1h ago";
        QTest::newRow("23 h 59 min") << 23 * h + 59 * min << "23h ago";
        QTest::newRow("24 h") << 24 * h << "1d ago";
        QTest::newRow("29 days 23 h") << 29 * day + 23 * h << "29d ago";
        // A time ahead of now, as when two clocks disagree, counts as no age at all instead of
        // giving negative minutes.
        QTest::newRow("in the future") << -5 * min << "just now";
    }
    void humanDelta()
    {
        QFETCH(qint64, agoMs);
        QFETCH(QString, text);
        // Now is passed in, not read from a clock, so the result rests only on the difference
        // between the two times.
        const qint64 now = QDateTime(QDate(2026, 3, 7), QTime(12, 0), Qt::LocalTime).toMSecsSinceEpoch();
        QCOMPARE(tarvex::humanDelta(QDateTime::fromMSecsSinceEpoch(now - agoMs), now, l10n->messages()), text);
    }
    void humanDeltaFromThirtyDaysIsTheDate()
    {
        // Local time, because the text names the local calendar day.
        const QDateTime then(QDate(2026, 2, 5), QTime(9, 30), Qt::LocalTime);
        // Thirty days is the first age that shows the date: 5 February plus 30 days is 7 March,
        // and the text names the earlier day. The form stays the same at 400 days, with the year
        // always in it.
        QCOMPARE(tarvex::humanDelta(then, then.addDays(30).toMSecsSinceEpoch(), l10n->messages()), QStringLiteral("2026-02-05"));
        QCOMPARE(tarvex::humanDelta(then, then.addDays(400).toMSecsSinceEpoch(), l10n->messages()), QStringLiteral("2026-02-05"));
    }

    void description()
    {
        QVERIFY(!descriptionAccepted(QStringLiteral("  short  ")));
        // The length counts after trimming. This text has 13 characters but only 9 between the
        // blanks, so it is refused; the next has 10 and is the shortest accepted.
        QVERIFY(!descriptionAccepted(QStringLiteral(" \n123456789\t ")));
        QVERIFY(descriptionAccepted(QStringLiteral(" \n1234567890\t ")));
    }

    void statuses()
    {
        // The label is a message key for the translations, not text to show.
        QCOMPARE(statusLook(QStringLiteral("open")).label, QStringLiteral("ticketStatusOpen"));
        QCOMPARE(int(statusLook(QStringLiteral("open")).tone), int(Tone::Accent));
        QCOMPARE(int(statusLook(QStringLiteral("pending")).tone), int(Tone::News));
        QCOMPARE(int(statusLook(QStringLiteral("resolved")).tone), int(Tone::Settled));
        QCOMPARE(int(statusLook(QStringLiteral("closed")).tone), int(Tone::Muted));
        const StatusLook odd = statusLook(QStringLiteral("waiting_on_customer"));
        // A status without a key leaves the label null and carries the backend's own word in text,
        // so whoever draws it must look at the label first and fall back to the text.
        QVERIFY(odd.label.isNull());
        QCOMPARE(odd.text, QStringLiteral("waiting_on_customer"));
        QCOMPARE(int(odd.tone), int(Tone::Muted));

        SupportTicketSummary t;
        t.number = 7;
        const std::unique_ptr<AppLocalizations> en = makeAppLocalizationsEn();
        const std::unique_ptr<AppLocalizations> ru = makeAppLocalizationsRu();
        // With no subject set, the number stands in for the title, so a ticket never shows a blank
        // one.
        QCOMPARE(ticketTitle(t, *en), QStringLiteral("#7"));
        // The title is the subject as sent, in every language, the form's
        // type tag included.
        t.subject = QStringLiteral("[Billing] Charged twice");
        QCOMPARE(ticketTitle(t, *en), t.subject);
        QCOMPARE(ticketTitle(t, *ru), t.subject);
        // The heading always leads with the number when there is a subject, whereas the title
        // drops it.
        QCOMPARE(threadHeading(t, *en), QStringLiteral("#7 — [Billing] Charged twice"));
        QCOMPARE(threadHeading(t, *ru), QStringLiteral("#7 — [Billing] Charged twice"));
    }

    // Who wrote a message decides its name and its bubble's tone; an author
    // type this client does not know is the support team.
    void authors_data()
    {
        QTest::addColumn<QString>("authorType");
        QTest::addColumn<QString>("nameKey");
        QTest::addColumn<int>("tone");
        QTest::newRow("user") << "user" << "ticketAuthorYou" << int(Tone::Good);
        QTest::newRow("operator") << "operator" << "ticketAuthorSupport" << int(Tone::Warn);
        QTest::newRow("system") << "system" << "ticketAuthorSystem" << int(Tone::Muted);
        // Any author type outside the three above takes the operator's name and tone, so a new
        // type on the backend still reads sensibly.
        QTest::newRow("unknown") << "bot" << "ticketAuthorSupport" << int(Tone::Warn);
    }
    void authors()
    {
        QFETCH(QString, authorType);
        QFETCH(QString, nameKey);
        QFETCH(int, tone);
        SupportTicketMessage m;
        m.authorType = authorType;
        QCOMPARE(authorMessage(m), nameKey);
        QCOMPARE(int(authorTone(m)), tone);
    }

    void context()
    {
        TunnelConfig c;
        c.server = QStringLiteral("de1.example:443");
        c.sni = QStringLiteral("cdn.example");
        c.transport = QStringLiteral("h2");
        MeResponse me;
        me.email = QStringLiteral("a@b.c");
        me.plan = QStringLiteral("pro");

        // The 0 is the index of the active server in the list, and the final false means the
        // report is not anonymous, so every field gets filled in.
        const SupportContext full = contextFor(QStringLiteral("tarvex-windows/1.2.3"), TunnelState::Connected, {c}, 0, me, false);
        // value_or() turns a missing field into an empty string, which fails the comparison with a
        // readable message instead of reading an empty optional.
        QCOMPARE(full.tunnelState.value_or(QString()), QStringLiteral("connected"));
        QCOMPARE(full.activeServer.value_or(QString()), c.server);
        // The strategy field is filled from the config's sni, not from a field of its own.
        QCOMPARE(full.activeStrategy.value_or(QString()), c.sni);
        QCOMPARE(full.transport.value_or(QString()), c.transport);
        QCOMPARE(full.email.value_or(QString()), me.email);
        QCOMPARE(full.plan.value_or(QString()), me.plan);

        // Index -1 means no active server, so the three server fields stay unset even though the
        // list has an entry. The profile is passed in as well, which shows that the anonymous flag
        // is what drops the email and plan.
        const SupportContext bare = contextFor(QStringLiteral("v"), TunnelState::Disconnected, {c}, -1, me, true);
        QCOMPARE(bare.tunnelState.value_or(QString()), QStringLiteral("disconnected"));
        QVERIFY(!bare.activeServer && !bare.activeStrategy && !bare.transport);
        QVERIFY2(!bare.email && !bare.plan, "anonymous");
        // Index 0 into an empty list must be checked against the list's size, not just for being
        // negative. The missing profile leaves email and plan unset without the anonymous flag.
        const SupportContext noProfile = contextFor(QStringLiteral("v"), TunnelState::Connected, {}, 0, std::nullopt, false);
        QVERIFY(!noProfile.activeServer && !noProfile.email && !noProfile.plan);
    }
};

// These rules need no window or clipboard, so a core application without the GUI is enough and the
// test runs without a display.
QTEST_GUILESS_MAIN(SupportRulesTest)
#include "SupportRulesTest.moc"
