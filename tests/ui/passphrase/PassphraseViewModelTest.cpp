// The two anonymous-account screens' logic against the stand-in backend:
// sign-in with number and passphrase, sign-up with its one-time disclosure
// (also after the screen was left while the account was made), copying,
// and the credentials file.

#include "fixtures/SignInFixture.h"
#include "l10n/L10n.h"
#include "platform/Clipboard.h"
#include "ui/NewCredentials.h"
#include "ui/Notices.h"
#include "ui/screens/login/LoginViewModel.h"
#include "ui/screens/passphrase/PassphraseLoginViewModel.h"
#include "ui/screens/passphrase/PassphraseSignupViewModel.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QSignalSpy>
#include <QScopeGuard>
#include <QTest>

#ifndef _WIN32
#include <sys/stat.h>
#endif
#include "ui/SecretMarks.h"

using namespace tarvex;
using namespace tarvex::test;

Q_DECLARE_METATYPE(tarvex::standin::Fault)

namespace {

constexpr const char* kDemoNumber = BackendFixture::kDemoAccountNumber;
constexpr const char* kDemoPassphrase = BackendFixture::kDemoPassphrase;

// Every log line of the process while it is installed.
struct LogCapture {
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text) { lines().append(text); }
    LogCapture() { lines().clear(); previous = qInstallMessageHandler(&handler); }
    ~LogCapture() { qInstallMessageHandler(previous); }
    QtMessageHandler previous = nullptr;
};

// A copied secret's time on the clipboard here.
constexpr std::chrono::milliseconds kSecretLifetime{60};

QString clipboardText() { return QGuiApplication::clipboard()->text(); }

QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("<missing>");
}

} // namespace

class PassphraseViewModelTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;
    std::unique_ptr<SignInFixture> fx;
    QTemporaryDir folders;
    std::unique_ptr<Clipboard> clipboard;
    // What outlives the screen, as the root holds it.
    std::unique_ptr<NewCredentials> credentials;

    Paths paths() const { return Paths::under(folders.path()); }

    std::unique_ptr<PassphraseSignupViewModel> signupModel()
    {
        return std::make_unique<PassphraseSignupViewModel>(fx->account.get(), credentials.get(), paths(),
                                                           clipboard.get());
    }

    // Signs up through the view-model; the disclosure shows.
    bool signUp(PassphraseSignupViewModel& vm)
    {
        if (!vm.generate())
            return false;
        return waitUntil([&] { return vm.disclosed(); });
    }
    static bool waitUntil(const std::function<bool()>& done)
    {
        QDeadlineTimer deadline(10000);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

private Q_SLOTS:
    void initTestCase()
    {
        l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        L10n::setInstance(l10n.get());
    }
    void init()
    {
        QDir(folders.path()).removeRecursively();
        QDir().mkpath(folders.path());
        clipboard = std::make_unique<Clipboard>(kSecretLifetime);
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        fx = std::make_unique<SignInFixture>();
        QVERIFY(fx->server.ready());
        fx->start();
        credentials = std::make_unique<NewCredentials>(fx->account.get(), clipboard.get());
    }
    void cleanup()
    {
        // A case that failed midway leaves no other language behind.
        l10n->setChosenLanguage(std::nullopt);
        credentials.reset();
        fx.reset();
        clipboard.reset();
    }

    void signInValidatesBeforeSending()
    {
        PassphraseLoginViewModel vm(fx->account.get());
        QVERIFY(!vm.submit(QString(), QStringLiteral("   ")));
        QCOMPARE(vm.accountNumberError(), QStringLiteral("required"));
        QCOMPARE(vm.passphraseError(), QStringLiteral("required"));
        QTest::qWait(50);
        QCOMPARE(fx->backend().hits(QStringLiteral("/v1/auth/passphrase/login")), 0);
    }

    // The sign-in forms' field errors "invalid" and "required" are fixed
    // English texts: the same in every interface language, in the e-mail
    // forms and the passphrase form alike; only the weak password is a
    // message of the language shown.
    void formErrorsAreTheSameInEveryLanguage_data()
    {
        QTest::addColumn<QString>("language");
        QTest::newRow("ru") << "ru";
        QTest::newRow("fa") << "fa";
    }
    void formErrorsAreTheSameInEveryLanguage()
    {
        QFETCH(QString, language);
        l10n->setChosenLanguage(language);
        LoginViewModel login(fx->account.get());
        QVERIFY(!login.submitSignIn(QStringLiteral("no-at-sign"), QString()));
        QVERIFY(!login.submitSignUp(QString(), QStringLiteral("short")));
        PassphraseLoginViewModel passphrase(fx->account.get());
        QVERIFY(!passphrase.submit(QString(), QStringLiteral("   ")));
        const QStringList shown = {login.signInEmailError(), login.signInPasswordError(), login.signUpEmailError(),
                                   passphrase.accountNumberError(), passphrase.passphraseError()};
        QCOMPARE(shown, (QStringList{"invalid", "required", "invalid", "required", "required"}));
        QCOMPARE(login.signUpPasswordError(), l10n->messages().passwordTooWeak());
        QVERIFY(login.signUpPasswordError() != makeAppLocalizationsEn()->passwordTooWeak());
        l10n->setChosenLanguage(std::nullopt);
        QCOMPARE(login.signInEmailError(), QStringLiteral("invalid"));
    }

    // The number goes as shown, the passphrase exactly as typed (spaces kept).
    void signInSendsWhatWasTypedAndLeaves()
    {
        PassphraseLoginViewModel vm(fx->account.get());
        QSignalSpy left(&vm, &PassphraseLoginViewModel::signedIn);
        const QString passphrase = QStringLiteral("  ") + QString::fromLatin1(kDemoPassphrase) + QStringLiteral(" ");
        QVERIFY(vm.submit(QString::fromLatin1(kDemoNumber), passphrase));
        QVERIFY(vm.busy());
        QVERIFY(!vm.submit(QString::fromLatin1(kDemoNumber), passphrase)); // a second submit while busy
        QVERIFY(left.wait(10000));
        QVERIFY(fx->account->hasSession());
        const auto sent = fx->backend().requestsTo(QStringLiteral("/v1/auth/passphrase/login"));
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QString::fromStdString(sent[0].json().value("passphrase", std::string())), passphrase);
        QCOMPARE(QString::fromStdString(sent[0].json().value("account_number", std::string())),
                 QString::fromLatin1(kDemoNumber));
        QCOMPARE(vm.errorText(), QString());
    }

    void signInErrorLine_data()
    {
        QTest::addColumn<standin::Fault>("fault");
        QTest::addColumn<QString>("text");
        QTest::newRow("refused") << standin::Fault::reply(401, R"({"error":"invalid_credentials"})")
                                 << "Invalid number or passphrase";
        QTest::newRow("device limit, no row of its own")
            << standin::Fault::reply(403, R"({"error":"device_limit_reached"})")
            << "Sign-in failed (device_limit_reached)";
        QTest::newRow("server failure") << standin::Fault::reply(500, R"({"error":"boom"})")
                                        << "Server error, please try again later";
        QTest::newRow("connection closed") << standin::Fault::closed() << "No connection to the server";
    }
    void signInErrorLine()
    {
        QFETCH(standin::Fault, fault);
        QFETCH(QString, text);
        fx->backend().setFault(QStringLiteral("/v1/auth/passphrase/login"), fault);
        PassphraseLoginViewModel vm(fx->account.get());
        QSignalSpy left(&vm, &PassphraseLoginViewModel::signedIn);
        QVERIFY(vm.submit(QString::fromLatin1(kDemoNumber), QString::fromLatin1(kDemoPassphrase)));
        QTRY_COMPARE_WITH_TIMEOUT(vm.errorText(), text, 10000);
        QVERIFY(!vm.busy());
        QCOMPARE(left.count(), 0);
        QVERIFY(!fx->account->hasSession());
    }

    void signInWithoutAServer()
    {
        fx = std::make_unique<SignInFixture>();
        fx->options.builtInBaseUrl.clear();
        fx->start();
        PassphraseLoginViewModel vm(fx->account.get());
        QVERIFY(vm.submit(QString::fromLatin1(kDemoNumber), QString::fromLatin1(kDemoPassphrase)));
        QTRY_COMPARE(vm.errorText(), QStringLiteral("Server is not configured"));
    }

    // Sign-up, the disclosure, and a sign-in with what it disclosed.
    void signUpDisclosesCredentialsThatSignInAgain()
    {
        LogCapture log;
        auto vm = signupModel();
        QVERIFY(signUp(*vm));
        QVERIFY(fx->account->hasSession());
        QVERIFY(!vm->accountNumber().isEmpty());
        QVERIFY(!vm->passphrase().isEmpty());
        QVERIFY(!vm->generate()); // the account exists: no second one
        const QString number = vm->accountNumber();
        const QString passphrase = vm->passphrase();

        fx->account->logout();
        QTRY_VERIFY(!fx->account->hasSession());
        PassphraseLoginViewModel login(fx->account.get());
        QSignalSpy left(&login, &PassphraseLoginViewModel::signedIn);
        // What the field shows after typing the disclosed number.
        QVERIFY(login.submit(login.formatAccountNumber(number), passphrase));
        QVERIFY(left.wait(10000));
        QCOMPARE(fx->account->me()->accountNumber, number);
        fx->settle();

        for (const QString& line : LogCapture::lines())
            QVERIFY2(!line.contains(passphrase), qPrintable(line));
    }

    void signUpErrorLine()
    {
        // A code left by an earlier e-mail sign-in shows until the next flow starts.
        QVERIFY(!fx->login(BackendFixture::kDemoEmail, "wrong password"));
        auto vm = signupModel();
        QCOMPARE(vm->errorText(), QStringLiteral("Failed to create account (invalid_credentials)"));

        fx->backend().setFault(QStringLiteral("/v1/auth/passphrase/signup"),
                               standin::Fault::reply(403, R"({"error":"device_limit_reached"})"));
        QVERIFY(vm->generate());
        QVERIFY(vm->busy());
        QVERIFY(credentials->disclosureOwed());
        QCOMPARE(vm->errorText(), QString()); // cleared while the new flow runs
        QTRY_COMPARE_WITH_TIMEOUT(vm->errorText(), QStringLiteral("This device already has an account — sign in to it."),
                                  10000);
        QVERIFY(!vm->disclosed());
        QVERIFY(!credentials->disclosureOwed());
        QVERIFY(!fx->account->hasSession());
    }

    // The screen left by the back action while the account is made: the
    // account still comes with its disclosure, on the screen the window
    // opens again, and goes once the user leaves that.
    void signUpLeftWhileRunningIsStillDisclosed()
    {
        fx->backend().setFault(QStringLiteral("/v1/auth/passphrase/signup"), standin::Fault::delay(200).once());
        auto vm = signupModel();
        QVERIFY(vm->generate());
        vm->leave();
        vm.reset();
        QVERIFY(credentials->signingUp());
        QTRY_VERIFY_WITH_TIMEOUT(credentials->accountShown(), 10000);
        QVERIFY(fx->account->hasSession());

        auto reopened = signupModel();
        QVERIFY(reopened->disclosed());
        QVERIFY(credentials->disclosureOwed());
        QVERIFY(!reopened->generate());
        QTRY_VERIFY(fx->account->me().has_value());
        QCOMPARE(reopened->accountNumber(), fx->account->me()->accountNumber);
        QVERIFY(!reopened->passphrase().isEmpty());
        QCOMPARE(reopened->errorText(), QString());

        reopened->leave();
        QVERIFY(!credentials->accountShown());
        QVERIFY(credentials->accountPassphrase().isEmpty());
        QVERIFY(!credentials->disclosureOwed());
    }

    // The number goes on the clipboard as it is; the passphrase and the two
    // together are secrets: marked, and taken off after their time unless
    // the clipboard holds something else by then.
    void copying_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<bool>("secret");
        QTest::addColumn<QString>("notice");
        QTest::newRow("account number") << "number" << false << "Copied";
        QTest::newRow("passphrase") << "passphrase" << true << "Copied";
        QTest::newRow("copy both") << "both" << true << "Account number and passphrase copied";
        // Ctrl+C on a selection of the shown value: the same road, no notice.
        QTest::newRow("account number, keyboard") << "number-selection" << false << "";
        QTest::newRow("passphrase, keyboard") << "passphrase-selection" << true << "";
    }
    void copying()
    {
        QFETCH(QString, which);
        QFETCH(bool, secret);
        QFETCH(QString, notice);
        auto vm = signupModel();
        const auto copy = [&] {
            if (which == QLatin1String("number"))
                vm->copyAccountNumber();
            else if (which == QLatin1String("passphrase"))
                vm->copyPassphrase();
            else if (which == QLatin1String("number-selection"))
                vm->copySelectedAccountNumber(vm->accountNumber().mid(1));
            else if (which == QLatin1String("passphrase-selection"))
                vm->copySelectedPassphrase(vm->passphrase().mid(2));
            else
                vm->copyBoth();
        };
        copy(); // nothing to copy before the disclosure
        QCOMPARE(clipboardText(), QStringLiteral("before"));
        QVERIFY(signUp(*vm));
        const QString expected = which == QLatin1String("number") ? vm->accountNumber()
            : which == QLatin1String("passphrase")                 ? vm->passphrase()
            : which == QLatin1String("number-selection")           ? vm->accountNumber().mid(1)
            : which == QLatin1String("passphrase-selection")       ? vm->passphrase().mid(2)
                                                                    : vm->fileBody();

        QSignalSpy notices(Notices::instance(), &Notices::posted);
        copy();
        QCOMPARE(clipboardText(), expected);
        QCOMPARE(notices.count(), notice.isEmpty() ? 0 : 1);
        if (!notice.isEmpty())
            QCOMPARE(notices[0][0].toString(), notice);
        QCOMPARE(test::clipboardMarkedSecret(), secret);
        QTRY_VERIFY(!clipboard->secretPending());
        QCOMPARE(clipboardText(), secret ? QString() : expected);

        // Replaced before its time is up: the user's own text stays.
        copy();
        QGuiApplication::clipboard()->setText(QStringLiteral("the user's own"));
        QTRY_VERIFY(!clipboard->secretPending());
        QCOMPARE(clipboardText(), QStringLiteral("the user's own"));
    }

    void continueNeedsTheConfirmation()
    {
        auto vm = signupModel();
        QVERIFY(signUp(*vm));
        QVERIFY(!vm->canContinue());
        vm->setSaved(true);
        QVERIFY(vm->canContinue());
        vm->setSaved(false);
        QVERIFY(!vm->canContinue());
    }

    void savesTheCredentialsFile()
    {
        auto vm = signupModel();
        QVERIFY(signUp(*vm));
        // A write that is over before the view-model awaits it reports inside
        // saveFile(): the reports are counted, not waited for one by one.
        QSignalSpy finished(vm.get(), &PassphraseSignupViewModel::fileSaveFinished);
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        const QString expectedBody = QStringLiteral("Tarvex — anonymous account\n\nAccount number: ") + vm->accountNumber()
            + QStringLiteral("\nPassphrase: ") + vm->passphrase()
            + QStringLiteral("\n\nKeep this file safe. There is no recovery if you lose either value. "
                             "Sign in via 'Sign in by passphrase' on the login screen.");
        const QString name = QStringLiteral("tarvex-account-") + vm->accountNumber() + QStringLiteral(".txt");

        // No downloads folder on disk: the documents folder (which exists) takes it.
        QVERIFY(QDir().mkpath(*paths().documents));
#ifndef _WIN32
        // Under the usual mask a new file would be readable by everyone.
        const mode_t previousMask = ::umask(022);
        const auto restoreMask = qScopeGuard([&] { ::umask(previousMask); });
        const auto othersMay = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther
            | QFileDevice::WriteOther;
#endif
        vm->saveFile();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        QCOMPARE(finished.last()[0].toBool(), true);
        const QString inDocuments = *paths().documents + QLatin1Char('/') + name;
        QCOMPARE(readFile(inDocuments), expectedBody);
#ifndef _WIN32
        // The passphrase is in the clear: the file is the user's alone. (On
        // Windows the profile's folders are, and Qt's permissions there are
        // no Unix modes but the read-only flag.)
        QCOMPARE(QFile::permissions(inDocuments) & othersMay, QFileDevice::Permissions());
#endif
        QCOMPARE(notices.last()[0].toString(), QStringLiteral("Saved to ") + QDir::toNativeSeparators(inDocuments));

        // With a downloads folder it goes there; saving again replaces the file.
        QVERIFY(QDir().mkpath(*paths().downloads));
        const QString inDownloads = *paths().downloads + QLatin1Char('/') + name;
        QFile stale(inDownloads);
        QVERIFY(stale.open(QIODevice::WriteOnly));
        stale.write(QByteArray(4096, 'x'));
        stale.close();
        vm->saveFile();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 5000);
        QCOMPARE(readFile(inDownloads), expectedBody);
        QCOMPARE(QFile(inDownloads).size(), expectedBody.toUtf8().size()); // no BOM, nothing of the old file
#ifndef _WIN32
        QCOMPARE(QFile::permissions(inDownloads) & othersMay, QFileDevice::Permissions()); // the old one was 0644
#endif
    }

    void aFailedSaveSaysWhy()
    {
        auto vm = signupModel();
        QVERIFY(signUp(*vm));
        QSignalSpy finished(vm.get(), &PassphraseSignupViewModel::fileSaveFinished);
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        // Neither folder exists on disk: the write into the documents folder
        // fails, often before saveFile() returns.
        vm->saveFile();
        QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 5000);
        QCOMPARE(finished.last()[0].toBool(), false);
        QVERIFY(notices.last()[0].toString().startsWith(QStringLiteral("Could not save file: ")));
        QVERIFY(!notices.last()[0].toString().contains(vm->passphrase()));
    }

    // Without a downloads or documents folder at all, the notice says so in
    // the language in use.
    void noFolderIsSaidInTheLanguageInUse_data()
    {
        QTest::addColumn<QString>("language");
        for (const char* language : {"en", "ru", "zh", "fa", "kk"})
            QTest::newRow(language) << QString::fromLatin1(language);
    }
    void noFolderIsSaidInTheLanguageInUse()
    {
        QFETCH(QString, language);
        Paths none = paths();
        none.downloads.reset();
        none.documents.reset();
        PassphraseSignupViewModel vm(fx->account.get(), credentials.get(), none, clipboard.get());
        QVERIFY(signUp(vm));
        l10n->setChosenLanguage(language);
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        vm.saveFile();
        const AppLocalizations& m = l10n->messages();
        const QString expected = m.passphraseFileSaveFailed(m.passphraseNoFolder());
        l10n->setChosenLanguage(std::nullopt);
        QCOMPARE(notices.count(), 1);
        QCOMPARE(notices.last()[0].toString(), expected);
        if (language != QLatin1String("en"))
            QVERIFY(!notices.last()[0].toString().contains(QLatin1String("folder")));
    }
};

QTEST_MAIN(PassphraseViewModelTest)
#include "PassphraseViewModelTest.moc"
