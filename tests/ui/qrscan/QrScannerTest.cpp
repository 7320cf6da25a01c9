// The scanner through its frame-source interface with the real decoder:
// pictures holding a server link, a sign-in code or both give the right
// text per mode, once.

#include "ui/screens/qrscan/QrDecoder.h"
#include "ui/screens/qrscan/QrScannerViewModel.h"
#include "ui/widgets/QrCodeItem.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using namespace tarvex;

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
};

QTEST_MAIN(QrScannerTest)
#include "QrScannerTest.moc"
