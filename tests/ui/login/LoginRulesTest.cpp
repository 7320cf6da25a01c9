// The sign-in screen's rules and the error table every sign-in screen reads,
// as tables.

#include "l10n/AppLocalizationsDelegate.h"
#include "ui/screens/login/LoginRules.h"
#include "ui/screens/login/SignInErrors.h"

#include <QTest>

using namespace tarvex;
using login::FieldError;
using signin::Screen;

// Table-driven checks of the login helpers, run without any window. Each _data function declares
// typed columns and adds rows; Qt Test then calls the function of the same name once per row, and
// QFETCH reads the columns back by name. The error table is checked on two levels, first which
// message a code selects and then the text it gives in the two message sets that the test object
// owns. The enums are declared as metatypes because test columns carry their values by metatype.
Q_DECLARE_METATYPE(tarvex::login::FieldError)
Q_DECLARE_METATYPE(tarvex::signin::Screen)

class LoginRulesTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // The field column is a selector that fieldValidation() turns into a call: "email" and
    // "signin" are matched by name, and any other value runs the sign-up rule. A new kind of field
    // therefore needs its own branch there as well as rows here.
    void fieldValidation_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<FieldError>("error");
        QTest::newRow("email with spaces") << "email" << "  a@b.c  " << FieldError::None;
        // Together with "ab.c" below, this pins a loose check: the @ decides, and a lone "@"
        // passes although nothing stands on either side of it.
        QTest::newRow("email only @") << "email" << "@" << FieldError::None;
        QTest::newRow("email without @") << "email" << "ab.c" << FieldError::Invalid;
        // An empty e-mail is Invalid, while the empty passwords below are Required, so the two
        // kinds of field report emptiness differently.
        QTest::newRow("email empty") << "email" << "" << FieldError::Invalid;
        // Sign-in sets no minimum length: one character passes here, while the sign-up rule turns
        // away seven.
        QTest::newRow("sign-in password of one") << "signin" << "x" << FieldError::None;
        QTest::newRow("sign-in password empty") << "signin" << "" << FieldError::Required;
        // This row and the next hold the limit from both sides: 8 characters pass, 7 are
        // PasswordTooWeak.
        QTest::newRow("sign-up password 8") << "signup" << "12345678" << FieldError::None;
        QTest::newRow("sign-up password 7") << "signup" << "1234567" << FieldError::PasswordTooWeak;
        // An empty text is also shorter than eight characters. Required is expected, so the test
        // for emptiness has to win over the test for length.
        QTest::newRow("sign-up password empty") << "signup" << "" << FieldError::Required;
    }
    void fieldValidation()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(FieldError, error);
        const FieldError got = field == "email" ? login::validateEmail(text)
                             : field == "signin" ? login::validateSignInPassword(text)
                                                 : login::validateSignUpPassword(text);
        QCOMPARE(got, error);
    }

    // Region and script are dropped, so "fa_IR" gives "fa" and "zh_Hant_TW" gives "zh", and both
    // "_" and "-" count as separators. Two languages, kk and de, give an empty code.
    void languageCode_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QString>("code");
        QTest::newRow("kk") << "kk_KZ" << "";
        QTest::newRow("fa") << "fa_IR" << "fa";
        QTest::newRow("zh") << "zh_Hant_TW" << "zh";
        QTest::newRow("ru") << "ru" << "ru";
        QTest::newRow("en") << "en-US" << "en";
        QTest::newRow("de") << "de" << "";
    }
    void languageCode()
    {
        QFETCH(QString, locale);
        QFETCH(QString, code);
        // QString compares null and empty as equal, so either form of "no code" satisfies the rows
        // that expect "".
        QCOMPARE(login::signInLanguageCode(locale), code);
    }

    // Every sign-in screen's line for each code, as the user reads it in
    // English and in Persian. `key` is the screen's own message, empty where
    // the screen falls back to its generic line with the code. The e-mail
    // form and the passphrase screens word a lost connection differently on
    // purpose; both rows stand side by side here so a change to one is seen
    // next to the other.
    void errorTable_data()
    {
        QTest::addColumn<Screen>("screen");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("english");
        QTest::addColumn<QString>("persian");
        // Row names join the screen and the code, so a failure names the pair that broke, and the
        // same code can appear under several screens without a clash.
        QTest::newRow("EmailForm invalid_credentials") << Screen::EmailForm << "invalid_credentials" << "errInvalidCredentials"
            << "Wrong email or password."
            << "ایمیل یا رمز عبور اشتباه است.";
        QTest::newRow("EmailForm device_limit_reached") << Screen::EmailForm << "device_limit_reached" << "errDeviceLimit"
            << "This device already has an account. Sign in to it instead."
            << "این دستگاه از قبل یک حساب دارد. به‌جای آن وارد همان حساب شوید.";
        QTest::newRow("EmailForm refresh_rejected") << Screen::EmailForm << "refresh_rejected" << "errSessionExpired"
            << "Session expired. Sign in again."
            << "نشست منقضی شده است. دوباره وارد شوید.";
        QTest::newRow("EmailForm email_taken") << Screen::EmailForm << "email_taken" << "emailAlreadyRegistered"
            << "This email is already registered"
            << "این ایمیل قبلاً ثبت شده است";
        // The eight is written into the message text, with a Persian digit in the Persian line. It
        // has to agree with the sign-up limit tested in fieldValidation().
        QTest::newRow("EmailForm weak_password") << Screen::EmailForm << "weak_password" << "passwordTooWeak"
            << "Password must be at least 8 characters"
            << "رمز عبور باید دست‌کم ۸ نویسه باشد";
        // The e-mail form words a missing server address as an unreachable server, while both
        // passphrase screens below say that the server is not configured.
        QTest::newRow("EmailForm server_url_missing") << Screen::EmailForm << "server_url_missing" << "errServerUnreachable"
            << "Server not reachable — check your connection."
            << "سرور در دسترس نیست — اتصال خود را بررسی کنید.";
        QTest::newRow("EmailForm network_error") << Screen::EmailForm << "network_error" << "errNetworkError"
            << "Can't reach the server. Check your connection."
            << "دسترسی به سرور ممکن نیست. اتصال خود را بررسی کنید.";
        QTest::newRow("EmailForm server_error") << Screen::EmailForm << "server_error" << "errServerError"
            << "Server error. Please try again in a moment."
            << "خطای سرور. لطفاً چند لحظه دیگر دوباره تلاش کنید.";
        QTest::newRow("EmailForm unexpected_error") << Screen::EmailForm << "unexpected_error" << "errUnexpectedError"
            << "Something went wrong. Please try again."
            << "مشکلی پیش آمد. لطفاً دوباره تلاش کنید.";
        // In a generic line the raw code stays untranslated in both languages, so "invalid_input"
        // also stands inside the Persian sentence.
        QTest::newRow("EmailForm invalid_input") << Screen::EmailForm << "invalid_input" << ""
            << "Login failed: invalid_input"
            << "ورود ناموفق بود: invalid_input";
        QTest::newRow("PassphraseLogin invalid_credentials") << Screen::PassphraseLogin << "invalid_credentials" << "pliInvalidCredentials"
            << "Invalid number or passphrase"
            << "شماره یا عبارت عبور نامعتبر است";
        QTest::newRow("PassphraseLogin server_url_missing") << Screen::PassphraseLogin << "server_url_missing" << "pliErrorServerUrlMissing"
            << "Server is not configured"
            << "سرور پیکربندی نشده است";
        QTest::newRow("PassphraseLogin network_error") << Screen::PassphraseLogin << "network_error" << "pliErrorNetwork"
            << "No connection to the server"
            << "اتصال به سرور برقرار نیست";
        QTest::newRow("PassphraseLogin server_error") << Screen::PassphraseLogin << "server_error" << "pliErrorServer"
            << "Server error, please try again later"
            << "خطای سرور، لطفاً بعداً دوباره تلاش کنید";
        // The same code has its own message on the e-mail form and on passphrase sign-up; on this
        // screen it falls to the generic line.
        QTest::newRow("PassphraseLogin device_limit_reached") << Screen::PassphraseLogin << "device_limit_reached" << ""
            << "Sign-in failed (device_limit_reached)"
            << "ورود ناموفق بود (device_limit_reached)";
        QTest::newRow("PassphraseSignup server_url_missing") << Screen::PassphraseSignup << "server_url_missing" << "psuErrorServerUrlMissing"
            << "Server is not configured"
            << "سرور پیکربندی نشده است";
        QTest::newRow("PassphraseSignup network_error") << Screen::PassphraseSignup << "network_error" << "psuErrorNetwork"
            << "No connection to the server"
            << "اتصال به سرور برقرار نیست";
        QTest::newRow("PassphraseSignup server_error") << Screen::PassphraseSignup << "server_error" << "psuErrorServer"
            << "Server error, please try again later"
            << "خطای سرور، لطفاً بعداً دوباره تلاش کنید";
        QTest::newRow("PassphraseSignup device_limit_reached") << Screen::PassphraseSignup << "device_limit_reached" << "psuErrorDeviceLimit"
            << "This device already has an account — sign in to it."
            << "این دستگاه از قبل یک حساب دارد — وارد همان حساب شوید.";
        QTest::newRow("PassphraseSignup invalid_credentials") << Screen::PassphraseSignup << "invalid_credentials" << ""
            << "Failed to create account (invalid_credentials)"
            << "ایجاد حساب ناموفق بود (invalid_credentials)";
        QTest::newRow("AuthMethods last_auth_method") << Screen::AuthMethods << "last_auth_method" << "amLastAuthMethod"
            << "This is your only login method — link another one first"
            << "این تنها روش ورود شماست — ابتدا روش دیگری را متصل کنید";
        QTest::newRow("AuthMethods email_taken") << Screen::AuthMethods << "email_taken" << "amEmailTaken"
            << "This email is already linked to another account"
            << "این ایمیل قبلاً به حساب دیگری متصل شده است";
        // On this screen a code without a message gives no text at all, unlike the generic lines
        // of the other three screens. The empty key looks the same, so only the two empty texts
        // show the difference.
        QTest::newRow("AuthMethods network_error") << Screen::AuthMethods << "network_error" << ""
            << ""
            << "";
    }
    void errorTable()
    {
        QFETCH(Screen, screen);
        QFETCH(QString, code);
        QFETCH(QString, key);
        QFETCH(QString, english);
        QFETCH(QString, persian);
        // Comparing the name catches what the texts cannot: pliErrorServerUrlMissing and
        // psuErrorServerUrlMissing both read "Server is not configured", so a mix-up between those
        // two screens would pass the next two checks.
        QCOMPARE(signin::errorMessage(screen, code).name(), key);
        QCOMPARE(signin::errorText(screen, code, *en), english);
        QCOMPARE(signin::errorText(screen, code, *fa), persian);
    }

private:
    // Both sets are looked up once, when the test object is built, and every row of errorTable()
    // reads the same pair.
    std::unique_ptr<AppLocalizations> en = lookupAppLocalizations(QStringLiteral("en"));
    std::unique_ptr<AppLocalizations> fa = lookupAppLocalizations(QStringLiteral("fa"));
};

// The guiless main creates only a core application, which is enough because these tests touch no
// window or clipboard.
QTEST_GUILESS_MAIN(LoginRulesTest)
#include "LoginRulesTest.moc"
