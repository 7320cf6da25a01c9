// Which language is shown: support check, lookup, resolution from the user's
// choice or the host's languages, and the window-wide L10n object.

#include "l10n/AppLocalizationsDelegate.h"
#include "l10n/Bidi.h"
#include "l10n/L10n.h"

#include <QFont>
#include <QGuiApplication>
#include <QTextLayout>

#include <QSignalSpy>
#include <QTest>

#include <optional>

using namespace tarvex;

// Lets QTest::addColumn and QFETCH carry an optional string, which keeps "no choice" (nullopt)
// distinct from a stored empty string.
Q_DECLARE_METATYPE(std::optional<QString>)

class LanguageTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The code column is checked for unsupported locales too: "de-DE" still gives "de", and the
    // support check is a separate answer.
    void isSupportedLooksAtTheLanguageOnly_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("supported");
        QTest::newRow("en") << "en" << "en" << true;
        // Case is folded and the region dropped, so "EN-us" becomes "en". The next rows do the
        // same with a script subtag and with an underscore as separator.
        QTest::newRow("upper case") << "EN-us" << "en" << true;
        QTest::newRow("traditional Chinese, Taiwan") << "zh-Hant-TW" << "zh" << true;
        QTest::newRow("POSIX name") << "ru_KZ" << "ru" << true;
        QTest::newRow("Persian, Iran") << "fa-IR" << "fa" << true;
        QTest::newRow("Kazakh") << "kk" << "kk" << true;
        QTest::newRow("German") << "de-DE" << "de" << false;
        // Retired codes are turned into their current ones, iw into he, before support is decided.
        // These three stay unsupported because he, id and ro are not in the list.
        QTest::newRow("retired code iw") << "iw" << "he" << false;
        QTest::newRow("retired code in") << "in-ID" << "id" << false;
        QTest::newRow("retired code mo") << "mo" << "ro" << false;
        QTest::newRow("unknown") << "xx" << "xx" << false;
        QTest::newRow("empty") << "" << "" << false;
        // Text that is no language tag gives an empty code, the same result as an empty string.
        QTest::newRow("garbage") << "!!" << "" << false;
    }
    void isSupportedLooksAtTheLanguageOnly()
    {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        QFETCH(bool, supported);
        QCOMPARE(AppLocalizationsDelegate::languageCode(locale), code);
        QCOMPARE(AppLocalizationsDelegate::isSupported(locale), supported);
    }

    void lookupGivesTheLanguagesCatalogue()
    {
        // The list is compared in order, so adding or moving a language means changing this line.
        QCOMPARE(AppLocalizationsDelegate::supportedLanguages(), QStringList({"en", "ru", "zh", "fa", "kk"}));
        for (const QString& lang : AppLocalizationsDelegate::supportedLanguages())
            QCOMPARE(lookupAppLocalizations(lang)->localeName(), lang);
        QCOMPARE(lookupAppLocalizations(QStringLiteral("ru-RU"))->localeName(), QStringLiteral("ru"));
        QCOMPARE(AppLocalizationsDelegate::load(QStringLiteral("zh-Hant-TW"))->cancel(), QStringLiteral("取消"));
    }

    // The error keeps the locale as the caller gave it: "de-AT" with its region, not the shortened
    // "de".
    void lookupOfAnUnsupportedLocaleNamesIt()
    {
        try {
            lookupAppLocalizations(QStringLiteral("de-AT"));
            // Reached when nothing was thrown; without it, a lookup that quietly succeeded would
            // pass the test.
            QFAIL("German loaded");
        } catch (const UnsupportedLocaleError& e) {
            QCOMPARE(e.locale(), QStringLiteral("de-AT"));
            QVERIFY2(QString::fromUtf8(e.what()).contains(QStringLiteral("\"de-AT\"")), e.what());
            QVERIFY(QString::fromUtf8(e.what()).contains(QStringLiteral("unsupported locale")));
        }
    }

    // A choice, once present, decides alone; the host's languages count when there is none.
    // English is the fallback in both cases.
    void resolution_data()
    {
        QTest::addColumn<std::optional<QString>>("chosen");
        QTest::addColumn<QStringList>("host");
        QTest::addColumn<QString>("expected");
        const std::optional<QString> none;
        // The host list is walked in order and the first supported language wins: de is skipped,
        // ru is taken.
        QTest::newRow("host German then Russian") << none << QStringList{"de-DE", "ru-RU"} << "ru";
        QTest::newRow("host German only") << none << QStringList{"de-DE"} << "en";
        QTest::newRow("host traditional Chinese") << none << QStringList{"zh-Hant-TW"} << "zh";
        // The order of the list decides, not the region: ru-KZ comes first, so the result is ru
        // although kk is supported as well.
        QTest::newRow("host Russian for Kazakhstan") << none << QStringList{"ru-KZ", "kk-KZ"} << "ru";
        QTest::newRow("no host languages") << none << QStringList{} << "en";
        QTest::newRow("choice wins over host") << std::optional<QString>("fa") << QStringList{"ru-RU"} << "fa";
        // An unsupported choice gives English and does not fall through to the host's Russian. The
        // stored empty choice in the next row behaves the same way.
        QTest::newRow("stored unknown choice") << std::optional<QString>("xx") << QStringList{"ru-RU"} << "en";
        QTest::newRow("stored empty choice") << std::optional<QString>("") << QStringList{"ru-RU"} << "en";
        QTest::newRow("choice with region") << std::optional<QString>("kk-KZ") << QStringList{} << "kk";
    }
    void resolution()
    {
        QFETCH(std::optional<QString>, chosen);
        QFETCH(QStringList, host);
        QFETCH(QString, expected);
        QCOMPARE(AppLocalizationsDelegate::resolve(chosen, host), expected);
    }

    void onlyPersianIsRightToLeft()
    {
        for (const QString& lang : AppLocalizationsDelegate::supportedLanguages())
            QCOMPARE(AppLocalizationsDelegate::isRightToLeft(lang), lang == u"fa");
    }

    // Follows one L10n object through a choice, repeated settings, a cleared choice and a new host
    // list. The steps build on each other, and the signal count runs on through the whole test.
    void l10nSwapsTheWholeCatalogue()
    {
        L10n l10n({"de-DE", "ru-RU"});
        QCOMPARE(l10n.language(), QStringLiteral("ru"));
        QVERIFY(!l10n.rightToLeft());
        // Kept to compare later: Persian must bring a different object, and the return to Russian
        // this same one.
        L10nMessages* russian = l10n.adaptor();
        QCOMPARE(russian->property("cancel").toString(), QStringLiteral("Отмена"));
        // Attached after construction, so picking the first language is not counted.
        QSignalSpy changed(&l10n, &L10n::changed);

        l10n.setChosenLanguage(QStringLiteral("fa"));
        QCOMPARE(changed.count(), 1);
        QCOMPARE(l10n.language(), QStringLiteral("fa"));
        QVERIFY(l10n.rightToLeft());
        QVERIFY(l10n.adaptor() != russian);
        // Persian texts carry direction marks, which have to be stripped before comparing them
        // with the plain words.
        QCOMPARE(bidi::withoutMarks(l10n.messages().cancel()), QStringLiteral("لغو"));
        QCOMPARE(bidi::withoutMarks(l10n.adaptor()->deviceCountLabel(4)), QStringLiteral("4 دستگاه"));

        // The same language again changes nothing.
        l10n.setChosenLanguage(QStringLiteral("fa-IR"));
        // While fa is chosen the host list has no effect on the language, so no signal is sent.
        // The "fa-IR" above is silent too, because it comes down to the same fa.
        l10n.setHostLanguages({"en-US"});
        QCOMPARE(changed.count(), 1);

        // Clearing the choice returns to the host's languages; a language seen
        // before comes back as the same object.
        l10n.setHostLanguages({"de-DE", "ru-RU"});
        // The host list set just before was stored without a signal. Clearing the choice makes it
        // count, and that single change of language takes the count from 1 to 2.
        l10n.setChosenLanguage(std::nullopt);
        QCOMPARE(changed.count(), 2);
        QCOMPARE(l10n.adaptor(), russian);

        // With no choice set, a new host list takes effect at once: German is unsupported, so the
        // language falls back to en.
        l10n.setHostLanguages({"de-DE"});
        QCOMPARE(changed.count(), 3);
        QCOMPARE(l10n.language(), QStringLiteral("en"));
        QVERIFY(!l10n.rightToLeft());
    }

    // Where the window's texts are laid out: in Persian every text is a
    // right-to-left paragraph, also one that opens with a Latin word, and an
    // inserted value keeps its own order; the other languages and the
    // catalogue itself are untouched.
    void persianTextsAreRightToLeftParagraphs()
    {
        L10n l10n({"fa-IR"});
        const AppLocalizations& shown = l10n.messages();
        // The catalogue straight from the lookup, without the marks that L10n adds for display. It
        // serves as the reference for the wording.
        const std::unique_ptr<AppLocalizations> exact = lookupAppLocalizations(QStringLiteral("fa"));
        // Laid out as Qt lays out a label: the start of a right-to-left
        // paragraph is at its right edge.
        const auto startsAtTheRight = [](const QString& text) {
            // No direction is set on the layout, so the text itself decides it. In a right-to-left
            // paragraph position 0 lies further right than the end position.
            QTextLayout layout(text, QFont());
            layout.beginLayout();
            QTextLine line = layout.createLine();
            // Both ends of the text must be on this one line for the comparison to mean anything,
            // hence the large width.
            line.setLineWidth(4000);
            layout.endLayout();
            return line.cursorToX(0) > line.cursorToX(int(text.size()));
        };
        for (const QString& text : {shown.lockEnterPin(), shown.lockWrongPin(), shown.helpDisableIpv6Body(),
                                    shown.cancel(), shown.passphraseFileSaved(QStringLiteral("/home/user/tarvex.txt"))}) {
            // Two separate checks: what the string reports about its direction, and where the
            // layout really puts its start.
            QVERIFY2(text.isRightToLeft(), qPrintable(text));
            QVERIFY2(startsAtTheRight(text), qPrintable(text));
        }
        QVERIFY(!exact->lockEnterPin().isRightToLeft()); // why: it opens with "PIN"
        QVERIFY(!startsAtTheRight(exact->lockEnterPin()));
        // The words stay the catalogue's; the path stays whole, in its own
        // isolate, so its leading "/" stays at its start.
        QCOMPARE(bidi::withoutMarks(shown.lockEnterPin()), exact->lockEnterPin());
        const QString saved = shown.passphraseFileSaved(QStringLiteral("/home/user/tarvex.txt"));
        QVERIFY(saved.contains(bidi::isolate(QStringLiteral("/home/user/tarvex.txt"))));
        QCOMPARE(bidi::withoutMarks(saved), exact->passphraseFileSaved(QStringLiteral("/home/user/tarvex.txt")));
        // The QML adaptor reads the same catalogue.
        QCOMPARE(l10n.adaptor()->property("lockEnterPin").toString(), shown.lockEnterPin());
        // A file's text is written as the catalogue has it.
        QCOMPARE(shown.passphraseFileBody(QStringLiteral("D3MQ-K7TX"), QStringLiteral("a-b")),
                 exact->passphraseFileBody(QStringLiteral("D3MQ-K7TX"), QStringLiteral("a-b")));
        // Left-to-right languages carry no marks.
        l10n.setChosenLanguage(QStringLiteral("ru"));
        // messages() is asked again after the switch, because the reference taken above was for
        // Persian. The Russian text must equal the catalogue's exactly, with no stripping of
        // marks.
        QCOMPARE(l10n.messages().lockEnterPin(), lookupAppLocalizations(QStringLiteral("ru"))->lockEnterPin());
        QVERIFY(!l10n.messages().lockEnterPin().contains(bidi::kRightToLeftMark));
    }
};

// Unlike the generator test, this one needs a GUI application object, because it uses QFont and
// QTextLayout.
QTEST_MAIN(LanguageTest)
#include "LanguageTest.moc"
