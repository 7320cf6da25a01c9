// The scanner through its frame-source interface with the real decoder:
// pictures holding a server link, a sign-in code or both give the right
// text per mode, once.

#include "fixtures/LockFixture.h"

#include "l10n/Bidi.h"
#include "l10n/L10n.h"
#include "ui/Notices.h"
#include "ui/screens/qrscan/QrDecoder.h"
#include "ui/screens/qrscan/QrScannerViewModel.h"
#include "ui/screens/qrscan/ScannedCodeHandler.h"
#include "ui/widgets/QrCodeItem.h"

#include <QFile>
#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;
using State = AppLifecycle::State;

namespace {

const QString kLink = QStringLiteral("tarvex://u1:k1@host.example:8443?sni=s.example");
const QString kLogin = QStringLiteral("tarvex-login://?n=a+b%2Fc");

QImage code(const QString& text)
{
    QrCodeItem item;
    item.setSize(QSizeF(200, 200));
    item.setText(text);
    return item.toImage();
}

// A grey picture with the codes side by side, as a camera might see them.
QImage picture(const QStringList& texts)
{
    QImage image(260 * int(qMax<qsizetype>(1, texts.size())), 300, QImage::Format_RGB32);
    image.fill(QColor(0x80, 0x80, 0x80));
    QPainter p(&image);
    for (int i = 0; i < texts.size(); ++i)
        p.drawImage(30 + 260 * i, 50, code(texts[i]));
    return image;
}

struct Scanner {
    ImageFrameSource* frames = nullptr;
    std::unique_ptr<QrScannerViewModel> vm;

    explicit Scanner(QrScanMode mode)
    {
        auto source = std::make_unique<ImageFrameSource>();
        frames = source.get();
        vm = std::make_unique<QrScannerViewModel>(std::move(source), mode);
        vm->start();
    }
    // Shows the picture and waits until it is decoded.
    void show(const QImage& image)
    {
        QSignalSpy done(vm.get(), &QrScannerViewModel::nothingAccepted);
        QSignalSpy scanned(vm.get(), &QrScannerViewModel::scanned);
        frames->show(image);
        QTRY_VERIFY(done.count() + scanned.count() > 0);
    }
};

// A camera that counts how often it was started and stopped; `deliver`
// hands a frame over whatever its state, as a frame already on its way
// when the camera stops.
class FakeCamera final : public QrFrameSource {
public:
    void start() override
    {
        ++starts;
        running = true;
        Q_EMIT statusChanged();
    }
    void stop() override
    {
        if (running)
            ++stops;
        running = false;
        Q_EMIT statusChanged();
    }
    Status status() const override { return running ? Status::Running : Status::Idle; }
    void deliver(const QImage& frame) { Q_EMIT frameReady(frame); }

    int starts = 0;
    int stops = 0;
    bool running = false;
};

// Every message logged while it lives.
struct LogCapture {
    static QStringList& lines()
    {
        static QStringList all;
        return all;
    }
    static void handler(QtMsgType, const QMessageLogContext&, const QString& text) { lines().append(text); }
    QtMessageHandler previous;
    LogCapture() : previous(qInstallMessageHandler(&LogCapture::handler)) { lines().clear(); }
    ~LogCapture() { qInstallMessageHandler(previous); }
};

} // namespace

class QrScannerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decoderReadsEveryCode()
    {
        QStringList found = decodeQrCodes(picture({kLink, kLogin}));
        found.sort();
        QStringList expected{kLink, kLogin};
        expected.sort();
        QCOMPARE(found, expected);
        QCOMPARE(decodeQrCodes(picture({})), QStringList());
        QCOMPARE(decodeQrCodes(QImage()), QStringList());
    }

    void signInModeTakesOnlyTheSignInCode()
    {
        Scanner s(QrScanMode::LoginNonce);
        QSignalSpy scanned(s.vm.get(), &QrScannerViewModel::scanned);
        s.show(picture({kLink}));
        QCOMPARE(scanned.count(), 0);
        s.show(picture({kLink, kLogin}));
        QCOMPARE(scanned.count(), 1);
        QCOMPARE(scanned[0][0].toString(), kLogin);
    }

    void eitherModeTakesTheLinkToo()
    {
        Scanner s(QrScanMode::Either);
        QSignalSpy scanned(s.vm.get(), &QrScannerViewModel::scanned);
        s.show(picture({QStringLiteral("https://example.com/not-ours")}));
        QCOMPARE(scanned.count(), 0);
        s.show(picture({kLink}));
        QCOMPARE(scanned.count(), 1);
        QCOMPARE(scanned[0][0].toString(), kLink);
    }

    // The first accepted text is returned once; later frames are ignored.
    void returnsOnce()
    {
        Scanner s(QrScanMode::Either);
        QSignalSpy scanned(s.vm.get(), &QrScannerViewModel::scanned);
        const QImage image = picture({kLogin});
        for (int i = 0; i < 5; ++i)
            s.frames->show(image);
        QTRY_COMPARE(scanned.count(), 1);
        s.frames->show(picture({kLink}));
        QTest::qWait(300);
        QCOMPARE(scanned.count(), 1);
        // The source is stopped once a code is taken.
        QCOMPARE(s.frames->status(), QrFrameSource::Status::Idle);
    }

    // A source without a camera says so; a picture file still scans.
    void pictureFileWhenThereIsNoCamera()
    {
        struct NoCamera final : QrFrameSource {
            void start() override { Q_EMIT statusChanged(); }
            void stop() override {}
            Status status() const override { return Status::NoCamera; }
        };
        QrScannerViewModel vm(std::make_unique<NoCamera>(), QrScanMode::Either);
        vm.start();
        QVERIFY(!vm.running());
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("code.png"));
        QVERIFY(picture({kLink}).save(path));
        QSignalSpy scanned(&vm, &QrScannerViewModel::scanned);
        QVERIFY(!vm.scanImageFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("missing.png")))));
        QVERIFY(vm.scanImageFile(QUrl::fromLocalFile(path)));
        // A decode that is over before it is awaited reports inside
        // scanImageFile(), so the report is counted, not waited for.
        QTRY_COMPARE_WITH_TIMEOUT(scanned.count(), 1, 5000);
        QCOMPARE(scanned[0][0].toString(), kLink);
    }

    // The machine's cameras come through the camera module beside the
    // program, loaded at the first start: here, a machine without a camera.
    // Without the module the source fails and says why. A build without Qt
    // Multimedia has no module at all.
    void cameraThroughTheModule_data()
    {
        QTest::addColumn<bool>("moduleThere");
        QTest::addColumn<QrFrameSource::Status>("status");
#ifdef TARVEX_CAMERA_MODULE_BUILT
        QTest::newRow("module, no camera") << true << QrFrameSource::Status::NoCamera;
#endif
        QTest::newRow("no module") << false << QrFrameSource::Status::CameraFailed;
    }
    void cameraThroughTheModule()
    {
        QFETCH(bool, moduleThere);
        QFETCH(QrFrameSource::Status, status);
        QTemporaryDir empty;
        std::unique_ptr<QrFrameSource> camera = makeCameraFrameSource(nullptr, moduleThere ? QString() : empty.path());
        QCOMPARE(camera->status(), QrFrameSource::Status::Idle);
        QSignalSpy changes(camera.get(), &QrFrameSource::statusChanged);
        camera->start();
        QCOMPARE(camera->status(), status);
        QVERIFY(changes.count() >= 1);
        QCOMPARE(camera->failure().contains(QStringLiteral("tarvex_camera")), !moduleThere);
        camera->stop();
    }

    // The camera runs only while the window can be used: the PIN lock or
    // the window leaving the foreground stops it, and it starts again after.
    // A code shown meanwhile is not taken; one decoded from a frame taken
    // just before is handed back only once the window is usable again.
    void cameraStopsWhileCovered_data()
    {
        QTest::addColumn<QString>("cover");
        QTest::newRow("PIN lock") << "lock";
        QTest::newRow("window in the background") << "inactive";
        QTest::newRow("window hidden") << "hidden";
    }
    void cameraStopsWhileCovered()
    {
        QFETCH(QString, cover);
        LockFixture rig;
        // Without a PIN here a return to the foreground does not lock.
        if (cover == QLatin1String("lock"))
            QVERIFY(setPinNow(rig.lock, QStringLiteral("1234")));
        auto owned = std::make_unique<FakeCamera>();
        FakeCamera* camera = owned.get();
        QrScannerViewModel vm(std::move(owned), QrScanMode::Either, &rig.lock, &rig.lifecycle);
        QSignalSpy scanned(&vm, &QrScannerViewModel::scanned);
        QSignalSpy nothing(&vm, &QrScannerViewModel::nothingAccepted);
        const auto coverUp = [&] {
            if (cover == QLatin1String("lock"))
                rig.lock.lockNow();
            else
                rig.lifecycle.moveTo(cover == QLatin1String("inactive") ? State::Inactive : State::Hidden);
        };
        const auto uncover = [&] {
            if (cover == QLatin1String("lock"))
                QVERIFY(rig.lock.tryUnlockWithPin(QStringLiteral("1234")));
            else
                rig.lifecycle.moveTo(State::Resumed);
        };
        vm.start();
        QCOMPARE(camera->starts, 1);
        QVERIFY(camera->running);

        coverUp();
        QVERIFY(vm.covered());
        QVERIFY(!camera->running);
        QCOMPARE(camera->stops, 1);
        // A frame already on its way is not decoded.
        camera->deliver(picture({kLink}));
        QTest::qWait(200);
        QCOMPARE(scanned.count() + nothing.count(), 0);

        uncover();
        QVERIFY(!vm.covered());
        QCOMPARE(camera->starts, 2);
        QVERIFY(camera->running);

        // A code decoded while covered (a picture chosen as the lock came,
        // or a camera frame taken just before) is held until the window is
        // back, and never handed back while covered.
        bool handedWhileCovered = false;
        connect(&vm, &QrScannerViewModel::scanned, this, [&] { handedWhileCovered |= vm.covered(); });
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("code.png"));
        QVERIFY(picture({kLink}).save(path));
        coverUp();
        QVERIFY(vm.scanImageFile(QUrl::fromLocalFile(path)));
        QTest::qWait(300);
        QCOMPARE(scanned.count(), 0);
        uncover();
        QTRY_COMPARE(scanned.count(), 1);
        QCOMPARE(scanned[0][0].toString(), kLink);
        QVERIFY(!handedWhileCovered);
        // Once a code is taken the camera stays off.
        QVERIFY(!camera->running);
        QCOMPARE(camera->starts, 2);
    }

    // A link of the right scheme that the URI parser refuses is reported
    // with the parser's reason only: the user id, the pre-shared key and the
    // query reach neither the notice (read out as an alert) nor the log.
    void refusedLinkShowsNoSecret_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("reason");
        QTest::newRow("space in the user info")
            << "tarvex://usr7 id:SECRETKEY9@h.example:443?sni=QUERYVAL" << "Invalid user name";
        QTest::newRow("space in the key") << "tarvex://usr7id:SECRET KEY9@h.example?fp=QUERYVAL" << "Invalid password";
        QTest::newRow("port 99999") << "tarvex://usr7id:SECRETKEY9@h.example:99999?sni=QUERYVAL"
                                    << "Invalid port or port number out of range";
        QTest::newRow("port not a number") << "tarvex://usr7id:SECRETKEY9@h.example:port?tr=QUERYVAL"
                                           << "Invalid port or port number out of range";
        QTest::newRow("bad IPv6 host") << "tarvex://usr7id:SECRETKEY9@[zz::1]:443?dns=QUERYVAL" << "Invalid IPv6 address";
    }
    void refusedLinkShowsNoSecret()
    {
        QFETCH(QString, link);
        QFETCH(QString, reason);
        LogCapture log;
        ScannedCodeHandler handler(nullptr, nullptr, nullptr);
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        handler.handle(link);
        QTRY_COMPARE(notices.count(), 1);
        const QString shown = notices[0][0].toString();
        QCOMPARE(shown, QStringLiteral("Not a valid Tarvex config QR code: ") + reason);
        const QString logged = LogCapture::lines().join(QLatin1Char('\n'));
        for (const char* secret : {"usr7", "SECRET", "KEY9", "QUERYVAL", "h.example"}) {
            QVERIFY2(!shown.contains(QLatin1String(secret)), qPrintable(shown));
            QVERIFY2(!logged.contains(QLatin1String(secret)), qPrintable(logged));
        }
        Notices::instance()->clear();
    }

    // A picture the user chose that holds no usable code says so; the
    // camera's frames without one pass in silence.
    void pictureWithoutACodeSaysSo()
    {
        LockFixture rig;
        QTemporaryDir dir;
        auto owned = std::make_unique<FakeCamera>();
        FakeCamera* camera = owned.get();
        QrScannerViewModel vm(std::move(owned), QrScanMode::LoginNonce, &rig.lock, &rig.lifecycle);
        vm.start();
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        QSignalSpy nothing(&vm, &QrScannerViewModel::nothingAccepted);
        camera->deliver(picture({kLink}));
        QTRY_COMPARE(nothing.count(), 1);
        QCOMPARE(notices.count(), 0);

        const QString foreign = dir.filePath(QStringLiteral("foreign.png"));
        QVERIFY(picture({kLink}).save(foreign)); // a server link, not a sign-in code
        const QString blank = dir.filePath(QStringLiteral("blank.png"));
        QVERIFY(picture({}).save(blank));
        const QString notAPicture = dir.filePath(QStringLiteral("notes.txt"));
        {
            QFile f(notAPicture);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("tarvex-login://?n=abc");
        }
        QCOMPARE(vm.pictureNote(), QString());
        for (const QString& path : {foreign, blank, notAPicture}) {
            nothing.clear();
            vm.scanImageFile(QUrl::fromLocalFile(path));
            QTRY_COMPARE(nothing.count(), 1);
            // Said on the screen, where it stays: not a notice that is gone
            // before the user looks.
            QCOMPARE(vm.pictureNote(), QStringLiteral("No Tarvex QR code found in this picture"));
        }
        QCOMPARE(notices.count(), 0);
        {
            L10n persian(QStringList{QStringLiteral("fa")});
            L10n::setInstance(&persian);
            QCOMPARE(bidi::withoutMarks(vm.pictureNote()), QStringLiteral("در این تصویر کد QR برنامه Tarvex پیدا نشد"));
            L10n::setInstance(nullptr);
        }
        // A file that is no picture at all says the same.
        vm.scanImageFile(QUrl::fromLocalFile(dir.filePath(QStringLiteral("gone.png"))));
        QCOMPARE(vm.pictureNote(), QStringLiteral("No Tarvex QR code found in this picture"));
    }
};

QTEST_MAIN(QrScannerTest)
#include "QrScannerTest.moc"
