// The connect screen's QR scan with the real window: no camera here, so the
// scanner says so and reads a picture file; a server link becomes a server
// that survives a restart, a foreign or broken link only gives a notice, and
// another device's sign-in code leads to the approval, which asks the local
// check first, stays with its message when the backend fails and goes
// through on the next try.

#include "e2e/AccessibilityWalk.h"
#include "e2e/QrPictures.h"
#include "e2e/ScreenSteps.h"
#include "fakes/TaskRunner.h"
#include "lock/LockProvider.h"
#include "ui/Notices.h"

#include "tunnel/TunnelProvider.h"
#include "ui/screens/qrlogin/QrLoginRules.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

class QrScanTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppFixture> app;

    bool shown(const QString& name) const { return app->find(name) != nullptr; }
    TunnelProvider* tunnel() const { return app->root->tunnel(); }

    bool openScanner()
    {
        return pressWhenShown(*app, QStringLiteral("connect-scan-qr"))
            && waitSettled(*app, QStringLiteral("qrScanner-choose-image"));
    }
    QObject* scannerViewModel() const
    {
        QQuickItem* screen = app->find(QStringLiteral("qrScannerScreen"));
        return screen ? screen->property("viewModel").value<QObject*>() : nullptr;
    }
    // Hands a picture to the open scanner, as the file picker does.
    bool scanPicture(const QString& path, QObject* vm = nullptr)
    {
        if (!vm)
            vm = scannerViewModel();
        bool ok = false;
        return vm
            && QMetaObject::invokeMethod(vm, "scanImageFile", Q_RETURN_ARG(bool, ok),
                                         Q_ARG(QUrl, QUrl::fromLocalFile(path)))
            && ok;
    }
    bool hasServer(const QString& key) const
    {
        for (const TunnelConfig& c : tunnel()->configs()) {
            if (c.server == key)
                return true;
        }
        return false;
    }
    // The approval screen's failure message, empty when none is shown.
    QString approvalError() const
    {
        QQuickItem* banner = app->find(QStringLiteral("qrApprove-error"));
        return banner ? banner->property("message").toString() : QString();
    }
    // Presses Approve and answers the no-PIN warning of the local check.
    bool approveWithoutPin()
    {
        return pressWhenShown(*app, QStringLiteral("qrApprove-confirm"))
            && pressWhenShown(*app, QStringLiteral("localAuth-confirm"));
    }

private Q_SLOTS:
    void init()
    {
        app = std::make_unique<AppFixture>();
        QVERIFY(app->ready());
        QVERIFY(app->resize(QSize(480, 800)));
        QVERIFY(signInAsDemo(*app));
    }
    void cleanup() { app.reset(); }

    void importedServerSurvivesARestart()
    {
        QVERIFY(openScanner());
        QCOMPARE(textOf(*app, QStringLiteral("qrScanner-problem-text")),
                 QStringLiteral("No camera found. Choose a picture of the QR code instead."));
        TARVEX_VERIFY_ALL_NAMED(*app, "QR scanner without a camera");
        photograph(*app, QStringLiteral("qr-scanner-no-camera"));

        const QString link = QStringLiteral("tarvex://u1:k1@Host.Example:8443?sni=s.example");
        QVERIFY(scanPicture(writeQrPicture(app->dir.path(), QStringLiteral("link.png"), link)));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("qrScannerScreen")); }));
        QVERIFY(AppFixture::waitUntil([&] { return noticeText(*app) == QStringLiteral("Server imported from QR code"); }));
        QVERIFY(hasServer(QStringLiteral("host.example:8443")));
        QTRY_VERIFY(tunnel()->whenStored().isFinished());

        // A new run on the same folders finds it in the list.
        Root::Options options;
        options.fallbackFronts = {};
        options.account.builtInBaseUrl = app->backend.backend.apiBaseUrl();
        app->engine.reset();
        app->root.reset();
        app->root = std::make_unique<Root>(Paths::under(app->dir.path()), options);
        app->engine = std::make_unique<QQmlApplicationEngine>();
        app->root->show(*app->engine);
        QVERIFY(app->onDisplay());
        QVERIFY(AppFixture::waitUntil([&] {
            return app->page() == AuthGate::Page::Main && hasServer(QStringLiteral("host.example:8443"));
        }));
        for (const TunnelConfig& c : tunnel()->configs()) {
            if (c.server == QStringLiteral("host.example:8443")) {
                QCOMPARE(c.userId, QStringLiteral("u1"));
                QCOMPARE(c.psk, QStringLiteral("k1"));
                QCOMPARE(c.sni, QStringLiteral("s.example"));
            }
        }
    }

    void unusableLinksOnlyGiveANotice()
    {
        const size_t before = tunnel()->configs().size();
        QVERIFY(openScanner());
        QVERIFY(scanPicture(writeQrPicture(app->dir.path(), QStringLiteral("nokey.png"), QStringLiteral("tarvex://onlyuser@h"))));
        QVERIFY(AppFixture::waitUntil([&] { return noticeText(*app) == QStringLiteral("Not a valid Tarvex config QR code"); }));
        QCOMPARE(tunnel()->configs().size(), before);
    }

    // The list could not be written (servers.bin cannot be read or
    // replaced): the server is not announced as imported and is not in the
    // list, so nothing in the window promises what the next start lacks.
    void aServerThatCannotBeStoredIsNotImported()
    {
        QVERIFY(AppFixture::waitUntil([&] { return tunnel()->whenStored().isFinished(); }));
        const size_t before = tunnel()->configs().size();
        const QString file = QDir(Paths::under(app->dir.path()).applicationSupport).filePath(QStringLiteral("servers.bin"));
        QFile::remove(file);
        QVERIFY(QDir().mkpath(file + QStringLiteral("/in-the-way")));

        QVERIFY(openScanner());
        const QString link = QStringLiteral("tarvex://u1:k1@lost.example:8443");
        QVERIFY(scanPicture(writeQrPicture(app->dir.path(), QStringLiteral("lost.png"), link)));
        QVERIFY(AppFixture::waitUntil([&] { return noticeText(*app) == QStringLiteral("The server could not be saved. Try again."); }));
        QVERIFY(!hasServer(QStringLiteral("lost.example:8443")));
        QCOMPARE(tunnel()->configs().size(), before);
    }

    // A picture without a usable code says so and the scanner stays.
    void aPictureWithoutACodeSaysSo()
    {
        QVERIFY(openScanner());
        QVERIFY(scanPicture(writeQrPicture(app->dir.path(), QStringLiteral("web.png"), QStringLiteral("https://example.com/"))));
        QVERIFY(AppFixture::waitUntil([&] {
            return shown(QStringLiteral("qrScanner-picture-note"))
                && textOf(*app, QStringLiteral("qrScanner-picture-note")) == QStringLiteral("No Tarvex QR code found in this picture");
        }));
        QVERIFY(shown(QStringLiteral("qrScannerScreen")));
        photograph(*app, QStringLiteral("qr-scanner-no-code"));
    }

    // The PIN lock comes over the open scanner: a code read meanwhile is not
    // imported while the window is locked, only once it is unlocked.
    void nothingIsImportedWhileLocked()
    {
        QVERIFY(test::run(app->root->lock()->setPin(QStringLiteral("1234"))).value.value_or(false));
        QVERIFY(openScanner());
        // The lock hides what it covers: the scanner is reached before.
        QPointer<QObject> scanner = scannerViewModel();
        QVERIFY(scanner);
        app->root->lock()->lockNow();
        QVERIFY(AppFixture::waitUntil([&] { return app->root->gate()->lockShown(); }));
        const QString link = QStringLiteral("tarvex://u1:k1@locked.example:8443");
        QVERIFY(scanPicture(writeQrPicture(app->dir.path(), QStringLiteral("locked.png"), link), scanner));
        QTest::qWait(500);
        QVERIFY(!hasServer(QStringLiteral("locked.example:8443")));
        QVERIFY(scanner);

        QVERIFY(app->root->lock()->tryUnlockWithPin(QStringLiteral("1234")));
        QVERIFY(AppFixture::waitUntil([&] { return hasServer(QStringLiteral("locked.example:8443")); }));
        QVERIFY(AppFixture::waitUntil([&] { return noticeText(*app) == QStringLiteral("Server imported from QR code"); }));
        QVERIFY(!shown(QStringLiteral("qrScannerScreen")));
    }

    void signInCodeLeadsToTheApproval()
    {
        // The other device's nonce carries the characters a query must
        // escape ("+" reads as a space unescaped), and its code is drawn
        // the way that device draws it.
        app->backend.backend.setNextQrNonce(QStringLiteral("Ab+Cd/Ef=="));
        const QString nonce = app->backend.backend.state().startQr(QStringLiteral("Other laptop")).nonce;
        QVERIFY(openScanner());
        QVERIFY(scanPicture(writeQrPicture(app->dir.path(), QStringLiteral("login.png"), qrlogin::payload(nonce))));
        QVERIFY(waitSettled(*app, QStringLiteral("qrApproveScreen")));
        QCOMPARE(textOf(*app, QStringLiteral("qrApprove-title")), QStringLiteral("Approve sign-in?"));
        TARVEX_VERIFY_ALL_NAMED(*app, "QR approval");
        photograph(*app, QStringLiteral("qr-approve"));

        // Cancelling the local check leaves the screen as it was.
        QVERIFY(pressOn(*app, QStringLiteral("qrApprove-confirm")));
        QVERIFY(app->waitForItem(QStringLiteral("localAuth-cancel")));
        TARVEX_VERIFY_ALL_NAMED(*app, "QR approval, local check");
        photograph(*app, QStringLiteral("qr-approve-local-check"));
        QVERIFY(pressOn(*app, QStringLiteral("localAuth-cancel")));
        QVERIFY(AppFixture::waitUntil([&] { return !shown(QStringLiteral("localAuth-cancel")); }));
        QVERIFY(shown(QStringLiteral("qrApproveScreen")));
        QCOMPARE(app->backend.backend.hits(QStringLiteral("/v1/auth/qr/approve")), 0);

        // A failure stays on the screen with its message.
        standin::Fault fault;
        fault.status = 500;
        fault.times = 1;
        fault.body = R"({"error":"internal"})";
        app->backend.backend.setFault(QStringLiteral("/v1/auth/qr/approve"), fault);
        QVERIFY(approveWithoutPin());
        QVERIFY(AppFixture::waitUntil([&] { return !approvalError().isEmpty(); }));
        QCOMPARE(approvalError(), QStringLiteral("Server error. Please try again in a moment."));
        TARVEX_VERIFY_ALL_NAMED(*app, "QR approval failed");
        photograph(*app, QStringLiteral("qr-approve-failed"));

        // The next try goes through: the screen leaves with its notice (one,
        // not one from the approval and another from the scan), and the
        // backend holds a session for this device's label.
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        QVERIFY(approveWithoutPin());
        QVERIFY2(AppFixture::waitUntil([&] { return !shown(QStringLiteral("qrApproveScreen")); }),
                 qPrintable(QStringLiteral("still on the approval: ") + approvalError()));
        QVERIFY(AppFixture::waitUntil([&] { return noticeText(*app) == QStringLiteral("Sign-in approved"); }));
        QTest::qWait(200);
        int approvedNotices = 0;
        for (const QList<QVariant>& n : notices)
            approvedNotices += n.at(0).toString() == QStringLiteral("Sign-in approved") ? 1 : 0;
        QCOMPARE(approvedNotices, 1);
        QCOMPARE(app->backend.backend.hits(QStringLiteral("/v1/auth/qr/approve")), 2);
        const auto* qr = app->backend.backend.state().qrByNonce(nonce);
        QVERIFY(qr && qr->state == standin::QrNonce::State::Approved);
        bool labelled = false;
        for (const auto& s : app->backend.backend.state().sessions)
            labelled = labelled || (s.id == qr->sessionId && s.deviceLabel == QStringLiteral("Windows (via QR)"));
        QVERIFY(labelled);
    }
};

QTEST_MAIN(QrScanTest)
#include "QrScanTest.moc"
