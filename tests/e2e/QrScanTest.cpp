// The connect screen's QR scan with the real window: no camera here, so the
// scanner says so and reads a picture file; a server link becomes a server
// that survives a restart, a foreign or broken link only gives a notice, and
// another device's sign-in code leads to the approval, which
// asks the local check first and stays with its message when it fails.

#include "e2e/AccessibilityWalk.h"

#include "tunnel/TunnelProvider.h"
#include "ui/widgets/QrCodeItem.h"

#include <QPainter>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

namespace {

QString writePicture(const QString& dir, const QString& name, const QString& text)
{
    QrCodeItem item;
    item.setSize(QSizeF(220, 220));
    item.setText(text);
    QImage image(300, 300, QImage::Format_RGB32);
    image.fill(QColor(0x70, 0x70, 0x70));
    QPainter p(&image);
    p.drawImage(40, 40, item.toImage());
    p.end();
    const QString path = dir + QLatin1Char('/') + name;
    image.save(path);
    return path;
}

} // namespace

class QrScanTest : public QObject {
    Q_OBJECT

    std::unique_ptr<AppHarness> app;

    bool shown(const QString& name) const { return app->find(name) != nullptr; }
    bool waitShown(const QString& name)
    {
        return app->waitForItem(name) && AppHarness::waitUntil([&] {
            QQuickItem* stack = app->find(QStringLiteral("screenStack"));
            return !stack || !stack->property("busy").toBool();
        });
    }
    QString textOf(const QString& name) const
    {
        QQuickItem* item = app->find(name);
        return item ? item->property("text").toString() : QString();
    }
    QString notice() const
    {
        QQuickItem* host = app->find(QStringLiteral("noticeHost"));
        return host ? host->property("currentText").toString() : QString();
    }
    // The no-PIN warning of the local check, fully open.
    bool gateOpened()
    {
        return AppHarness::waitUntil([&] {
            QQuickItem* b = app->find(QStringLiteral("localAuth-continue"));
            return b && b->isVisible() && b->isEnabled() && b->opacity() == 1.0;
        });
    }
    TunnelProvider* tunnel() const { return app->root->tunnel(); }

    bool openScanner()
    {
        return pressOn(*app, QStringLiteral("connect-scan-qr")) && waitShown(QStringLiteral("qrScanner-choose-image"));
    }
    // Hands a picture to the open scanner, as the file picker does.
    bool scanPicture(const QString& path)
    {
        QQuickItem* screen = app->find(QStringLiteral("qrScannerScreen"));
        QObject* vm = screen ? screen->property("viewModel").value<QObject*>() : nullptr;
        bool ok = false;
        return vm && QMetaObject::invokeMethod(vm, "scanImageFile", Q_RETURN_ARG(bool, ok),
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

private Q_SLOTS:
    void init()
    {
        app = std::make_unique<AppHarness>();
        QVERIFY(app->ready());
        app->window()->resize(480, 800);
        QVERIFY(signInAsDemo(*app));
    }
    void cleanup() { app.reset(); }

    void importedServerSurvivesARestart()
    {
        QVERIFY(openScanner());
        QCOMPARE(textOf(QStringLiteral("qrScanner-problem-text")),
                 QStringLiteral("No camera found. Choose a picture of the QR code instead."));
        TARVEX_VERIFY_ALL_NAMED(*app, "QR scanner without a camera");
        app->screenshot(QStringLiteral("qr-scanner-no-camera-en"));

        const QString link = QStringLiteral("tarvex://u1:k1@Host.Example:8443?sni=s.example");
        QVERIFY(scanPicture(writePicture(app->dir.path(), QStringLiteral("link.png"), link)));
        QVERIFY(AppHarness::waitUntil([&] { return !shown(QStringLiteral("qrScannerScreen")); }));
        QVERIFY(AppHarness::waitUntil([&] { return notice() == QStringLiteral("Server imported from QR code"); }));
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
        QVERIFY(AppHarness::waitUntil([&] { return app->page() == AuthGate::Page::Main && hasServer(QStringLiteral("host.example:8443")); }));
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
        QVERIFY(scanPicture(writePicture(app->dir.path(), QStringLiteral("nokey.png"), QStringLiteral("tarvex://onlyuser@h"))));
        QVERIFY(AppHarness::waitUntil([&] { return notice() == QStringLiteral("Not a valid Tarvex config QR code"); }));
        QCOMPARE(tunnel()->configs().size(), before);
    }

    void signInCodeLeadsToTheApproval()
    {
        const QString nonce = app->backend.backend.state().startQr(QStringLiteral("Other laptop")).nonce;
        QVERIFY(openScanner());
        QVERIFY(scanPicture(writePicture(app->dir.path(), QStringLiteral("login.png"), QStringLiteral("tarvex-login://?n=") + nonce)));
        QVERIFY(waitShown(QStringLiteral("qrApproveScreen")));
        QCOMPARE(textOf(QStringLiteral("qrApprove-title")), QStringLiteral("Approve sign-in?"));
        TARVEX_VERIFY_ALL_NAMED(*app, "QR approval");
        app->screenshot(QStringLiteral("qr-approve-en"));

        // Cancelling the local check leaves the screen as it was.
        QVERIFY(pressOn(*app, QStringLiteral("qrApprove-confirm")));
        QVERIFY(gateOpened());
        TARVEX_VERIFY_ALL_NAMED(*app, "QR approval, local check");
        QVERIFY(pressOn(*app, QStringLiteral("localAuth-cancel")));
        QVERIFY(AppHarness::waitUntil([&] { return !shown(QStringLiteral("localAuth-cancel")); }));
        QVERIFY(shown(QStringLiteral("qrApproveScreen")));
        QCOMPARE(app->backend.backend.hits(QStringLiteral("/v1/auth/qr/approve")), 0);

        // A failure stays on the screen with its message.
        standin::Fault fault;
        fault.status = 500;
        fault.times = 1;
        fault.body = R"({"error":"internal"})";
        app->backend.backend.setFault(QStringLiteral("/v1/auth/qr/approve"), fault);
        QVERIFY(pressOn(*app, QStringLiteral("qrApprove-confirm")));
        QVERIFY(gateOpened());
        QVERIFY(pressOn(*app, QStringLiteral("localAuth-continue")));
        QVERIFY(AppHarness::waitUntil([&] {
            QQuickItem* e = app->find(QStringLiteral("qrApprove-error"));
            return e && e->isVisible();
        }));
        QCOMPARE(app->find(QStringLiteral("qrApprove-error"))->property("message").toString(),
                 QStringLiteral("Server error. Please try again in a moment."));
        TARVEX_VERIFY_ALL_NAMED(*app, "QR approval failed");
        app->screenshot(QStringLiteral("qr-approve-failed-en"));
    }
};

QTEST_MAIN(QrScanTest)
#include "QrScanTest.moc"
