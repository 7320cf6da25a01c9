// The generated catalogue: plural forms, word order, parameter insertion and
// the texts that must read the same (or differently) across keys.

#include "l10n/AppLocalizations.h"
#include "l10n/AppLocalizationsDelegate.h"
#include "l10n/Plural.h"

#include <QFile>
#include <QTest>

#include <nlohmann/json.hpp>

#include <functional>
#include <map>

using namespace tarvex;

namespace {

// The languages that the loops below walk through; a text checked there has to hold in all five.
const QStringList kLanguages{"en", "ru", "zh", "fa", "kk"};

// Loads a catalogue on first use and keeps it for the rest of the run, so the many rows of one
// language share it. The returned reference stays valid because the map is never cleared. The
// language must be one the lookup has a catalogue for, as the result is dereferenced at once.
const AppLocalizations& catalogue(const QString& language)
{
    static std::map<QString, std::unique_ptr<AppLocalizations>> loaded;
    // operator[] adds an empty pointer for a new language, which is how the next line tells that
    // it has not been loaded yet.
    auto& slot = loaded[language];
    if (!slot)
        slot = lookupAppLocalizations(language);
    return *slot;
}

using Text = QString (AppLocalizations::*)() const;

// Two messages to compare within one language; the name appears beside the language code when a
// comparison fails.
struct Pair {
    const char* name;
    Text a;
    Text b;
};

} // namespace

// Qt Test keeps column values as variants, so types used in addColumn and QFETCH need a metatype.
// The declarations stand at global scope, as the macro requires, and before the class that uses
// them.
Q_DECLARE_METATYPE(std::function<QString(const AppLocalizations&)>)
Q_DECLARE_METATYPE(Text)
Q_DECLARE_METATYPE(tarvex::PluralForm)

class CatalogueTest : public QObject {
    Q_OBJECT
    using Render = std::function<QString(const AppLocalizations&)>;

private Q_SLOTS:
    // Counts the declarations in the key file by kind. Adding or removing a message changes a
    // total, so the numbers below have to move with the key file.
    void everyMessageIsDeclared()
    {
        // The path macro must expand to a string literal, since QStringLiteral accepts nothing
        // else.
        QFile f(QStringLiteral(L10N_KEYS_PATH));
        QVERIFY(f.open(QIODevice::ReadOnly));
        const auto keys = nlohmann::ordered_json::parse(f.readAll().toStdString());
        int plain = 0, withParams = 0, counted = 0;
        for (const auto& [key, decl] : keys.items()) {
            // Each key is counted either as plain or as taking parameters, so these two totals add
            // up to all keys: 557 + 34 = 591.
            decl.contains("params") ? ++withParams : ++plain;
            // Counted on top of the split above, so a plural message appears in two totals and
            // must not be added to the sum.
            counted += decl.contains("plural") ? 1 : 0;
        }
        // 533 of the interface, the QR scanner's three camera texts, and the
        // names of the busy page and the scanner's two buttons, a save
        // failure's reason, the tunnel's own four failures in the status
        // strip, the bypass rules' load and save failures and the refused
        // domain, the usage regions, the wizard's summary after a refusal and
        // the referral counters without their list; with parameters, also
        // the wait after wrong PINs and the engine's refusal in the wizard.
        QCOMPARE(plain, 557);
        QCOMPARE(withParams, 34);
        QCOMPARE(counted, 2);
    }

    // The nodes column picks the message: true for rtNodeCount, false for deviceCountLabel. Both
    // must choose the word form from the count and insert the number itself.
    void countedMessagesPickTheirForm_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<bool>("nodes");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("expected");
        // English uses the singular for 1 alone, so 0 takes the same form as 2.
        QTest::newRow("en 0") << "en" << false << 0 << "0 devices";
        QTest::newRow("en 1") << "en" << false << 1 << "1 device";
        QTest::newRow("en 2") << "en" << false << 2 << "2 devices";
        // Russian takes this form when the number ends in 1 but not in 11, so 21 and 101 read like
        // 1.
        QTest::newRow("ru 1") << "ru" << false << 1 << "1 устройство";
        QTest::newRow("ru 21") << "ru" << false << 21 << "21 устройство";
        QTest::newRow("ru 101") << "ru" << false << 101 << "101 устройство";
        // Numbers ending in 2, 3 or 4 take the second form, except those ending in 12, 13 or 14;
        // 22 therefore reads like 2.
        QTest::newRow("ru 2") << "ru" << false << 2 << "2 устройства";
        QTest::newRow("ru 4") << "ru" << false << 4 << "4 устройства";
        QTest::newRow("ru 22") << "ru" << false << 22 << "22 устройства";
        // The remaining whole numbers take the third form. 11, 12 and 14 are the edge cases here:
        // their last digits alone would pick one of the two forms above.
        QTest::newRow("ru 0") << "ru" << false << 0 << "0 устройств";
        QTest::newRow("ru 5") << "ru" << false << 5 << "5 устройств";
        QTest::newRow("ru 11") << "ru" << false << 11 << "11 устройств";
        QTest::newRow("ru 12") << "ru" << false << 12 << "12 устройств";
        QTest::newRow("ru 14") << "ru" << false << 14 << "14 устройств";
        QTest::newRow("ru 25") << "ru" << false << 25 << "25 устройств";
        QTest::newRow("ru nodes 1") << "ru" << true << 1 << "1 узел";
        QTest::newRow("ru nodes 3") << "ru" << true << 3 << "3 узла";
        // The last two digits decide: 111 ends in 11, so it takes the third form although its last
        // digit is 1.
        QTest::newRow("ru nodes 111") << "ru" << true << 111 << "111 узлов";
        QTest::newRow("en nodes 1") << "en" << true << 1 << "1 node";
        // Chinese keeps one wording for every count, but the two messages use different measure
        // words.
        QTest::newRow("zh 1") << "zh" << false << 1 << "1 台设备";
        QTest::newRow("zh nodes 7") << "zh" << true << 7 << "7 个节点";
        // The noun stays the same for 1 and 3, and the inserted number keeps ASCII digits in
        // Persian.
        QTest::newRow("fa 1") << "fa" << false << 1 << "1 دستگاه";
        QTest::newRow("fa 3") << "fa" << false << 3 << "3 دستگاه";
        QTest::newRow("kk 2") << "kk" << false << 2 << "2 құрылғы";
    }
    void countedMessagesPickTheirForm()
    {
        QFETCH(QString, language);
        QFETCH(bool, nodes);
        QFETCH(int, count);
        QFETCH(QString, expected);
        const AppLocalizations& m = catalogue(language);
        // Both methods are called on the same catalogue, so a wrong form in one message cannot
        // hide behind the other.
        QCOMPARE(nodes ? m.rtNodeCount(count) : m.deviceCountLabel(count), expected);
    }

    // The given column is a bit set of the forms a message offers, built by or-ing the
    // enumerators, which therefore have to be distinct bits. The selection must return a form from
    // that set, and each row here offers Other as the last resort.
    void pluralSelectionFallsBack_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<int>("count");
        QTest::addColumn<unsigned>("given");
        QTest::addColumn<PluralForm>("expected");
        const unsigned zero = unsigned(PluralForm::Zero), one = unsigned(PluralForm::One),
                       two = unsigned(PluralForm::Two), few = unsigned(PluralForm::Few),
                       many = unsigned(PluralForm::Many), other = unsigned(PluralForm::Other);
        // A zero form wins for 0 whenever the message has one, even in English, whose own rules
        // have no such category.
        QTest::newRow("zero form for 0") << "en" << 0 << (zero | one | other) << PluralForm::Zero;
        // Without a zero form, 0 goes through the rules of the language, and Russian counts it as
        // many.
        QTest::newRow("no zero form, 0 is many in ru") << "ru" << 0 << (one | few | many | other) << PluralForm::Many;
        // The same holds for 2: an offered two form is taken although English would otherwise use
        // other.
        QTest::newRow("two form for 2") << "en" << 2 << (one | two | other) << PluralForm::Two;
        // The rule gives One for 1, but the message does not offer it, so the choice falls to
        // Other.
        QTest::newRow("1 without a one form") << "en" << 1 << other << PluralForm::Other;
        // Russian 5 is many and, in the next row, 3 is few. When that form is missing the answer
        // is Other, not the nearest form that is present.
        QTest::newRow("many missing gives other") << "ru" << 5 << (one | few | other) << PluralForm::Other;
        QTest::newRow("few missing gives other") << "ru" << 3 << (one | many | other) << PluralForm::Other;
        // The same count gives different forms by language: 21 is One in Russian and Other in
        // English.
        QTest::newRow("21 is one in ru") << "ru" << 21 << (one | few | many | other) << PluralForm::One;
        QTest::newRow("21 is other in en") << "en" << 21 << (one | other) << PluralForm::Other;
        // An unknown language code must not borrow another language's rules: 3 would be Few in
        // Russian but is Other here.
        QTest::newRow("language without rules") << "xx" << 3 << (one | few | other) << PluralForm::Other;
    }
    void pluralSelectionFallsBack()
    {
        QFETCH(QString, language);
        QFETCH(int, count);
        QFETCH(unsigned, given);
        QFETCH(PluralForm, expected);
        QCOMPARE(selectPluralForm(language, count, given), expected);
    }

    // Each row carries a function that renders one message, so messages with different parameters
    // fit in one table. The expected texts put the inserted value at the start, in the middle or
    // at the end, which fixed text followed by a value could not do.
    void piecesFollowEachLanguagesOrder_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<Render>("render");
        QTest::addColumn<QString>("expected");
        const Render step = [](const AppLocalizations& m) { return m.wizardStep(1, 5); };
        QTest::newRow("en step") << "en" << step << "Step 1 of 5";
        QTest::newRow("kk step") << "kk" << step << "1 / 5 қадам";
        QTest::newRow("zh step") << "zh" << step << "第 1 步，共 5 步";
        QTest::newRow("fa step") << "fa" << step << "مرحله 1 از 5";
        // The same argument opens the Kazakh sentence and closes the Russian one.
        const Render version = [](const AppLocalizations& m) { return m.updateAvailableTitle("v2.0.1"); };
        QTest::newRow("kk version first") << "kk" << version << "v2.0.1 нұсқасы қолжетімді";
        QTest::newRow("ru version last") << "ru" << version << "Доступна версия v2.0.1";
        const Render remaining = [](const AppLocalizations& m) { return m.statsRemaining("3.2 GB"); };
        QTest::newRow("ru amount last") << "ru" << remaining << "Осталось 3.2 GB";
        QTest::newRow("en amount first") << "en" << remaining << "3.2 GB remaining";
        const Render countdown = [](const AppLocalizations& m) { return m.qrLoginCountdown(42); };
        QTest::newRow("zh number first") << "zh" << countdown << "42 秒后过期";
        QTest::newRow("en countdown") << "en" << countdown << "Expires in 42s";
        const Render of = [](const AppLocalizations& m) { return m.statsUsedOf("10 GB"); };
        QTest::newRow("zh of is a slash") << "zh" << of << "/ 10 GB";
        QTest::newRow("kk limit first") << "kk" << of << "10 GB ішінен";
        // An inserted number keeps ASCII digits in Persian too, unlike the digits that are part of
        // the fixed texts tested further down.
        const Render days = [](const AppLocalizations& m) { return m.daysAgo(3); };
        QTest::newRow("fa ASCII digit") << "fa" << days << "3 روز پیش";
        QTest::newRow("en no space") << "en" << days << "3d ago";
        // A negative number keeps its sign and is not clamped to zero.
        QTest::newRow("negative") << "en" << Render([](const AppLocalizations& m) { return m.daysAgo(-2); })
                                  << "-2d ago";
        // The number is written without thousands separators. The zero-width non-joiners in the
        // expected text are spelled as escapes because they cannot be seen in the source.
        QTest::newRow("no grouping in fa")
            << "fa" << Render([](const AppLocalizations& m) { return m.supportSuccessBodyWithNumber(1234567); })
            << "تیکت #1234567 ایجاد شد. پاسخ\u200cها به ایمیل حساب کاربری شما ارسال می\u200cشوند.";
        // The punctuation is compared exactly: this Chinese text has an ASCII comma and a
        // full-width colon, and the two rows after it differ in their kind of parentheses. Evening
        // them out in the catalogue would fail here.
        const Render browser = [](const AppLocalizations& m) { return m.couldNotOpenBrowser("https://x.test/a"); };
        QTest::newRow("zh ASCII comma") << "zh" << browser << "无法打开浏览器,链接已复制：https://x.test/a";
        const Render signup = [](const AppLocalizations& m) { return m.psuErrorGeneric("E1"); };
        QTest::newRow("zh ASCII parentheses") << "zh" << signup << "创建账户失败 (E1)";
        QTest::newRow("zh full-width parentheses")
            << "zh" << Render([](const AppLocalizations& m) { return m.pliLoginFailed("E1"); }) << "登录失败（E1）";
    }
    void piecesFollowEachLanguagesOrder()
    {
        QFETCH(QString, language);
        QFETCH(Render, render);
        QFETCH(QString, expected);
        QCOMPARE(render(catalogue(language)), expected);
    }

    void textParametersAreInsertedVerbatim()
    {
        // Markup, entities, a line break and an argument marker must come
        // through untouched, also when a later parameter follows.
        const QString tricky = QStringLiteral("<b>R&D</b>\n%2 %1");
        for (const QString& lang : kLanguages) {
            const AppLocalizations& m = catalogue(lang);
            QVERIFY2(m.accAccountLabel(tricky).contains(tricky), qPrintable(lang));
            // startsWith also fixes the place: this message opens with its parameter in all five
            // languages.
            QVERIFY2(m.rtAppliesOnConnect(tricky).startsWith(tricky), qPrintable(lang));
            // The arguments are each other's markers on purpose. With chained QString::arg calls
            // the first step would insert "%2" and the second would replace that too, leaving "%1"
            // in both places; the check for "%2" at the end of a line would then fail.
            const QString body = m.passphraseFileBody(QStringLiteral("%2"), QStringLiteral("%1"));
            QVERIFY2(body.contains(QStringLiteral("%2\n")), qPrintable(lang));
            // The second value is followed by a blank line, so its check asks for two line breaks
            // where the first asks for one.
            QVERIFY2(body.contains(QStringLiteral("%1\n\n")), qPrintable(lang));
            // Two breaks after the title, one after the first value and two after the second make
            // 5. Neither argument contains a break, so the count comes from the template alone.
            QCOMPARE(body.count(QLatin1Char('\n')), 5);
            QVERIFY2(body.startsWith(QStringLiteral("Tarvex — ")), qPrintable(lang));
        }
        // An empty parameter leaves the label with its trailing space; nothing is trimmed.
        QCOMPARE(catalogue("en").accAccountLabel(QString()), QStringLiteral("Account "));
    }

    void passphraseFileBodyIsExact()
    {
        // The whole body is compared, blank lines included. Adjacent literals are joined by the
        // compiler, so the line ends in this source are not part of the text.
        QCOMPARE(catalogue("en").passphraseFileBody("1234-5678", "apple river stone cloud lamp"),
                 QStringLiteral("Tarvex — anonymous account\n\nAccount number: 1234-5678\nPassphrase: apple river stone "
                                "cloud lamp\n\nKeep this file safe. There is no recovery if you lose either value. "
                                "Sign in via 'Sign in by passphrase' on the login screen."));
        QCOMPARE(catalogue("ru").passphraseFileBody("A-1", "x y"),
                 QStringLiteral("Tarvex — анонимный аккаунт\n\nНомер аккаунта: A-1\nПарольная фраза: x y\n\nХраните "
                                "этот файл в надёжном месте. Восстановить эти данные невозможно. Зайти в аккаунт: на "
                                "экране входа — «Войти по фразе»."));
    }

    // The text column holds pointers to the parameterless message methods, so one test body can
    // call whichever message a row names.
    void fixedTexts_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<Text>("text");
        QTest::addColumn<QString>("expected");
        // Digits inside a fixed Persian text are Persian ones, in contrast to inserted numbers.
        QTest::newRow("fa PIN hint") << "fa" << &AppLocalizations::lockPinSetHint << "۴ تا ۶ رقم.";
        QTest::newRow("fa 5 minutes") << "fa" << &AppLocalizations::lockPolicy5m << "پس از ۵ دقیقه";
        QTest::newRow("fa 7 days") << "fa" << &AppLocalizations::statsPeriod7d << "۷ روز";
        QTest::newRow("fa 15 minutes") << "fa" << &AppLocalizations::lockPolicy15m << "پس از ۱۵ دقیقه";
        // The tab and the page use different words in Persian; this row and the next keep them
        // from being merged.
        QTest::newRow("fa tab account") << "fa" << &AppLocalizations::tabAccount << "حساب";
        QTest::newRow("fa account") << "fa" << &AppLocalizations::account << "حساب کاربری";
        // The non-joiner is part of the spelling, so a text without it, or with a space in its
        // place, does not match.
        QTest::newRow("fa non-joiner") << "fa" << &AppLocalizations::lgOtherWays << "روش\u200cهای دیگر";
        QTest::newRow("ru copy") << "ru" << &AppLocalizations::copy << "Копировать";
        QTest::newRow("ru status") << "ru" << &AppLocalizations::subscriptionStatusPastDue << "ПРОСРОЧКА";
        QTest::newRow("ru kill switch") << "ru" << &AppLocalizations::systemKillSwitch << "Системный Kill Switch";
        QTest::newRow("ru abbreviation") << "ru" << &AppLocalizations::countryUS << "США";
        QTest::newRow("ru unit") << "ru" << &AppLocalizations::speedTestUnit << "Мбит/с";
        // The space after the Chinese full stop belongs to the text and must survive editing of
        // the catalogue.
        QTest::newRow("zh rules title") << "zh" << &AppLocalizations::rtTrafficRulesTitle << "流量规则。 ";
        QTest::newRow("zh back") << "zh" << &AppLocalizations::wizardBack << "上一步";
        QTest::newRow("zh germany") << "zh" << &AppLocalizations::countryDE << "德国";
        QTest::newRow("zh ms") << "zh" << &AppLocalizations::speedTestMs << "毫秒";
        QTest::newRow("kk auto") << "kk" << &AppLocalizations::rtAuto << "Авто";
        QTest::newRow("kk theme auto") << "kk" << &AppLocalizations::themeAuto << "Автоматты";
        QTest::newRow("kk period") << "kk" << &AppLocalizations::statsPeriod30d << "30к";
        QTest::newRow("kk russia") << "kk" << &AppLocalizations::countryRU << "Ресей";
        QTest::newRow("en abbreviation") << "en" << &AppLocalizations::countryAE << "UAE";
        QTest::newRow("en example domain") << "en" << &AppLocalizations::helpDnsBody
                                           << "DNS turns domain names like example.com into IP addresses. Different "
                                              "providers have different speeds, privacy policies, and blocking behaviour.";
    }
    void fixedTexts()
    {
        QFETCH(QString, language);
        QFETCH(Text, text);
        QFETCH(QString, expected);
        // The parentheses around the member access are needed, because a call binds tighter than
        // .* does.
        QCOMPARE((catalogue(language).*text)(), expected);
    }

    // Checks what has to hold in every language: some texts equal the English ones in full, others
    // only have to contain or begin with a fixed part. The English pass compares the first group
    // with itself and matters only for the later checks.
    void textsThatAreTheSameEverywhere()
    {
        const AppLocalizations& en = catalogue("en");
        for (const QString& lang : kLanguages) {
            const AppLocalizations& m = catalogue(lang);
            QCOMPARE(m.localeName(), lang);
            for (Text t : {&AppLocalizations::appTitle, &AppLocalizations::dns, &AppLocalizations::dnsCloudflare,
                           &AppLocalizations::dnsGoogle, &AppLocalizations::promoCodeHint})
                QCOMPARE((m.*t)(), (en.*t)());
            // The product name stays in Latin script.
            for (Text t : {&AppLocalizations::scanQrHint, &AppLocalizations::lockUnlockReason,
                           &AppLocalizations::biometricConnectReason, &AppLocalizations::noNetworkPermission,
                           &AppLocalizations::scanQrInvalid, &AppLocalizations::wizardAutostartTitle,
                           &AppLocalizations::helpTlsFingerprintBody})
                QVERIFY2((m.*t)().contains(QStringLiteral("Tarvex")), qPrintable(lang));
            // The Chinese row above checks this space exactly; here it is required in each
            // language.
            QVERIFY(m.rtTrafficRulesTitle().endsWith(QLatin1Char(' ')));
            // Only the name, the address and the dash are fixed; what follows may be translated.
            QVERIFY(m.dnsQuad9().startsWith(QStringLiteral("Quad9 (9.9.9.9) — ")));
            QVERIFY(m.supportAttachLogsDescDesktop().contains(QStringLiteral("tarvex.log")));
            QVERIFY(m.lockBiometricDesc().contains(QStringLiteral("Touch ID / Face ID")));
        }
        // The same line count is written with Persian digits in Persian and with ASCII digits in
        // Russian.
        QVERIFY(catalogue("fa").supportAttachLogsDescDesktop().contains(QStringLiteral("~۵۰۰")));
        QVERIFY(catalogue("ru").supportAttachLogsDescDesktop().contains(QStringLiteral("~500")));
    }

    void pairsThatReadTheSame()
    {
        // Separate keys that must carry the same wording in all five languages, so changing one
        // means changing its partner in each catalogue.
        const Pair everywhere[] = {
            {"account number", &AppLocalizations::pliAccountNumber, &AppLocalizations::psuAccountNumber},
            {"network error", &AppLocalizations::pliErrorNetwork, &AppLocalizations::psuErrorNetwork},
            {"server error", &AppLocalizations::pliErrorServer, &AppLocalizations::psuErrorServer},
            {"no server", &AppLocalizations::pliErrorServerUrlMissing, &AppLocalizations::psuErrorServerUrlMissing},
            {"sign in", &AppLocalizations::pliSignIn, &AppLocalizations::signIn},
            {"passphrase", &AppLocalizations::pliPassphrase, &AppLocalizations::amPassphrase},
            {"login methods", &AppLocalizations::amTitle, &AppLocalizations::accLoginMethods},
            {"next", &AppLocalizations::lockPinNext, &AppLocalizations::wizardNext},
            {"routes", &AppLocalizations::tabRoutes, &AppLocalizations::rtTitle},
            {"settings", &AppLocalizations::tabSettings, &AppLocalizations::settingsTitle},
            {"error", &AppLocalizations::connectionError, &AppLocalizations::speedTestErrorLabel},
            {"assistant", &AppLocalizations::setupAssistantCardTitle, &AppLocalizations::wizardTitle},
            {"copied", &AppLocalizations::copied, &AppLocalizations::referralCopied},
            {"pending", &AppLocalizations::referralRewardPending, &AppLocalizations::referralStatsPending},
            {"support", &AppLocalizations::support, &AppLocalizations::ticketAuthorSupport},
            {"done", &AppLocalizations::speedTestDone, &AppLocalizations::wizardFinish},
            {"apply", &AppLocalizations::promoApply, &AppLocalizations::trialPromoApply},
            {"promo", &AppLocalizations::trialPromoButton, &AppLocalizations::trialPromoHint},
        };
        // Pairs whose texts coincide in the four other languages but must differ in English.
        const Pair outsideEnglish[] = {
            {"delete", &AppLocalizations::amDelete, &AppLocalizations::deviceRevokeConfirm},
            {"via VPN", &AppLocalizations::rtVerdictVpn, &AppLocalizations::rtViaVpn},
        };
        for (const QString& lang : kLanguages) {
            const AppLocalizations& m = catalogue(lang);
            // The condition is checked with a message of its own, so a failure names the language
            // and the pair.
            for (const Pair& p : everywhere)
                QVERIFY2((m.*p.a)() == (m.*p.b)(), qPrintable(lang + ": " + p.name));
            // Equality of the texts has to match "not English": in ru they must be equal, since
            // true == true, and in en they must differ, since false == false. A pair that became
            // equal in English would therefore fail as well.
            for (const Pair& p : outsideEnglish)
                QVERIFY2(((m.*p.a)() == (m.*p.b)()) == (lang != u"en"), qPrintable(lang + ": " + p.name));
        }
    }

    // The counterpart of the pairs above: keys whose texts look interchangeable but differ in the
    // language given. Each row holds for that language alone and says nothing about the others.
    void pairsThatMustDiffer_data()
    {
        QTest::addColumn<QString>("language");
        QTest::addColumn<Text>("a");
        QTest::addColumn<Text>("b");
        QTest::newRow("fa retry") << "fa" << &AppLocalizations::retry << &AppLocalizations::referralRetry;
        QTest::newRow("fa account") << "fa" << &AppLocalizations::tabAccount << &AppLocalizations::account;
        QTest::newRow("fa promo") << "fa" << &AppLocalizations::promoCode << &AppLocalizations::trialPromoButton;
        QTest::newRow("ru on") << "ru" << &AppLocalizations::lockAppLockOn << &AppLocalizations::subscriptionAutoRenewOn;
        QTest::newRow("zh on") << "zh" << &AppLocalizations::lockAppLockOn << &AppLocalizations::subscriptionAutoRenewOn;
        // Kazakh has a short and a long word here, which is why the last test leaves that language
        // out.
        QTest::newRow("kk auto") << "kk" << &AppLocalizations::rtAuto << &AppLocalizations::themeAuto;
        QTest::newRow("ru sign in") << "ru" << &AppLocalizations::signIn << &AppLocalizations::tabSignIn;
        QTest::newRow("ru passphrase") << "ru" << &AppLocalizations::lgPassphrase << &AppLocalizations::pliPassphrase;
        // In Chinese and Kazakh the passphrase label for signing in differs from the one under the
        // psu key, so neither can stand in for the other.
        QTest::newRow("zh passphrase") << "zh" << &AppLocalizations::pliPassphrase << &AppLocalizations::psuPassphrase;
        QTest::newRow("kk passphrase 1") << "kk" << &AppLocalizations::lgPassphrase << &AppLocalizations::pliPassphrase;
        QTest::newRow("kk passphrase 2") << "kk" << &AppLocalizations::pliPassphrase << &AppLocalizations::psuPassphrase;
        QTest::newRow("en delete vs remove") << "en" << &AppLocalizations::amDelete
                                             << &AppLocalizations::deviceRevokeConfirm;
    }
    void pairsThatMustDiffer()
    {
        QFETCH(QString, language);
        QFETCH(Text, a);
        QFETCH(Text, b);
        const AppLocalizations& m = catalogue(language);
        // If the two are equal, the message shows the text they share.
        QVERIFY2((m.*a)() != (m.*b)(), qPrintable((m.*a)()));
    }

    void rtAutoMatchesThemeAutoOutsideKazakh()
    {
        // Kazakh is missing on purpose: there the two texts are "Авто" and "Автоматты", as the
        // fixed texts require.
        for (const char* lang : {"en", "ru", "zh", "fa"})
            QCOMPARE(catalogue(lang).rtAuto(), catalogue(lang).themeAuto());
    }
};

// The catalogues need no window, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(CatalogueTest)
#include "CatalogueTest.moc"
