// QR sign-in on this device: the payload, the drawn code read back by a real
// decoder, and the display's states against the stand-in backend with short
// periods and a hand-moved clock.

#include "fixtures/SignInFixture.h"
#include "l10n/L10n.h"
#include "ui/screens/qrlogin/QrLoginRules.h"
#include "ui/screens/qrlogin/QrLoginViewModel.h"
#include "ui/widgets/QrCodeItem.h"

#include <QDateTime>
#include <QSignalSpy>
#include <QTest>

#include <ZXing/ReadBarcode.h>

using namespace tarvex;
using namespace tarvex::test;
using State = QrLoginViewModel::State;

namespace {

// Draws the text through QrCodeItem with a margin and rounded corners, then reads the image back
// with ZXing. Returns a null string when no code is found, so a failed decode shows up as a
// mismatch in the caller's comparison.
QString decodeDrawn(const QString& text)
{
    QrCodeItem item;
    item.setSize(QSizeF(240, 240));
    item.setMargin(10);
    item.setRadius(12);
    item.setText(text);
    // One byte of brightness per pixel, which is the layout ImageFormat::Lum reads.
    const QImage image = item.toImage().convertToFormat(QImage::Format_Grayscale8);
    // The view borrows the pixels without copying, so image must live until ReadBarcode returns.
    // The row stride is passed because QImage pads each row to a multiple of four bytes.
    const ZXing::ImageView view(image.constBits(), image.width(), image.height(), ZXing::ImageFormat::Lum,
                                int(image.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view);
    return result.isValid() ? QString::fromStdString(result.text()) : QString();
}


} // namespace

// Tests QR sign-in from the payload text up to the adopted session. Each slot gets a fresh backend
// fixture and clock from init(), sets faults or lifetimes on the backend, then builds a view-model
// with model() and calls begin(). From there the view-model's poll and tick timers run in the
// event loop, so state changes are awaited with QTRY_ macros or a signal spy. Polls run on real
// time, while the countdown follows the fake clock, which moves only when a test advances it.
class QrLoginTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;
    std::unique_ptr<SignInFixture> fx;
    std::unique_ptr<FakeClock> clock;

    // Builds a view-model on the current fixture and clock, so it must be called after init() and
    // after any replacement of fx. The short default periods let several polls and ticks pass
    // within a test; a test passes a minute for a timer it wants silent.
    std::unique_ptr<QrLoginViewModel> model(int pollMs = 40, int tickMs = 20)
    {
        QrLoginViewModel::Timing timing;
        timing.poll = std::chrono::milliseconds(pollMs);
        timing.tick = std::chrono::milliseconds(tickMs);
        return std::make_unique<QrLoginViewModel>(fx->account.get(), *clock, timing);
    }
    standin::StandinBackend& backend() { return fx->backend(); }
    int polls() { return backend().hits(QStringLiteral("/v1/auth/qr/poll")); }

private Q_SLOTS:
    void initTestCase()
    {
        l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        // countdownText() is compared with English text, so the language is fixed here.
        L10n::setInstance(l10n.get());
    }
    void init()
    {
        fx = std::make_unique<SignInFixture>();
        QVERIFY(fx->server.ready());
        fx->start();
        clock = std::make_unique<FakeClock>(QDateTime::currentMSecsSinceEpoch());
    }
    void cleanup() { fx.reset(); }

    void payload_data()
    {
        QTest::addColumn<QString>("nonce");
        QTest::addColumn<QString>("payload");
        QTest::newRow("space and slash") << "a b/c" << "tarvex-login://?n=a+b%2Fc";
        QTest::newRow("unreserved kept") << "AZaz09-._~" << "tarvex-login://?n=AZaz09-._~";
        // A literal plus must become %2B, because a bare plus already stands for a space.
        QTest::newRow("plus, percent, ampersand") << "+%&=" << "tarvex-login://?n=%2B%25%26%3D";
        QTest::newRow("UTF-8 bytes") << QString::fromUtf8("é") << "tarvex-login://?n=%C3%A9";
    }
    void payload()
    {
        QFETCH(QString, nonce);
        QFETCH(QString, payload);
        QCOMPARE(qrlogin::payload(nonce), payload);
    }

    void countdown_data()
    {
        QTest::addColumn<qint64>("remainingMs");
        QTest::addColumn<int>("seconds");
        QTest::newRow("90 s") << qint64(90'000) << 90;
        QTest::newRow("truncated") << qint64(89'999) << 89;
        QTest::newRow("under a second") << qint64(999) << 0;
        QTest::newRow("zero") << qint64(0) << 0;
        // Division alone would give -1 for -1500 ms, so negative times need the clamp to 0.
        QTest::newRow("past") << qint64(-1500) << 0;
    }
    void countdown()
    {
        QFETCH(qint64, remainingMs);
        QFETCH(int, seconds);
        QCOMPARE(qrlogin::countdownSeconds(remainingMs), seconds);
    }

    void drawnCodeDecodesToThePayload()
    {
        QCOMPARE(decodeDrawn(qrlogin::payload(QStringLiteral("a b/c"))), QStringLiteral("tarvex-login://?n=a+b%2Fc"));
    }

    void startFailures_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<State>("state");
        // Only 404 means the server lacks the feature; the other failures end in the general error
        // state.
        QTest::newRow("no QR sign-in on the server") << 404 << State::Unsupported;
        QTest::newRow("rate-limited") << 429 << State::Error;
        QTest::newRow("server failure") << 500 << State::Error;
    }
    void startFailures()
    {
        QFETCH(int, status);
        QFETCH(State, state);
        backend().setFault(QStringLiteral("/v1/auth/qr/start"), standin::Fault::reply(status, R"({"error":"x"})"));
        auto vm = model();
        vm->begin();
        // begin() returns before the reply is handled, as no event loop has run yet.
        QCOMPARE(vm->state(), State::Loading);
        QTRY_COMPARE(vm->state(), state);
        QCOMPARE(vm->payload(), QString());
    }

    void withoutAServerIsAnErrorAtOnce()
    {
        fx = std::make_unique<SignInFixture>();
        // The address has to be cleared before start(), so the fixture that init() already started
        // is replaced.
        fx->options.builtInBaseUrl.clear();
        fx->start();
        auto vm = model();
        vm->begin();
        // Compared without waiting: the error must be set inside begin() itself.
        QCOMPARE(vm->state(), State::Error);
    }

    // The approval signs this device in with the session the poll returns.
    void approvalAdoptsTheSession()
    {
        // A fixed nonce makes the payload predictable and covers the escaping of a space and a
        // slash.
        backend().setNextQrNonce(QStringLiteral("a b/c"));
        auto vm = model();
        QSignalSpy adopted(vm.get(), &QrLoginViewModel::adopted);
        vm->begin();
        QTRY_COMPARE(vm->state(), State::Waiting);
        QCOMPARE(vm->payload(), QStringLiteral("tarvex-login://?n=a+b%2Fc"));
        // Two polls have reached the backend without an approval, and the state must still be
        // Waiting.
        QTRY_VERIFY(polls() >= 2);
        QCOMPARE(vm->state(), State::Waiting);

        QVERIFY(backend().approveQr(QStringLiteral("a b/c"), QString::fromLatin1(BackendFixture::kDemoEmail)));
        QVERIFY(adopted.wait(10000));
        QCOMPARE(adopted.count(), 1);
        QVERIFY(fx->account->hasSession());
        QVERIFY(fx->account->me().has_value());
        QCOMPARE(fx->account->me()->email, QString::fromLatin1(BackendFixture::kDemoEmail));
        // No poll after the final answer.
        const int after = polls();
        // 200 ms spans about five poll periods of 40 ms, enough for a poll timer left running to
        // show up in the count.
        QTest::qWait(200);
        QCOMPARE(polls(), after);
    }

    void rejectedAndExpiredAnswers()
    {
        auto vm = model();
        vm->begin();
        QTRY_COMPARE(vm->state(), State::Waiting);
        QVERIFY(backend().rejectQr(vm->nonce()));
        QTRY_COMPARE(vm->state(), State::Rejected);

        // Retry: a new nonce, a new code.
        const QString first = vm->nonce();
        vm->begin();
        QTRY_COMPARE(vm->state(), State::Waiting);
        QVERIFY(vm->nonce() != first);
        QVERIFY(backend().expireQr(vm->nonce()));
        QTRY_COMPARE(vm->state(), State::Expired);
        QCOMPARE(vm->payload(), QString());

        // "New QR code" draws a different code.
        const QString expiredNonce = vm->nonce();
        vm->begin();
        QTRY_COMPARE(vm->state(), State::Waiting);
        QVERIFY(vm->nonce() != expiredNonce);
        QVERIFY(vm->payload() != qrlogin::payload(expiredNonce));
    }

    // The countdown falls with the clock; the screen expires at the first
    // tick after the expiry although the backend still answers pending.
    void countdownAndExpiryByTheClock()
    {
        backend().state().qrTtlSec = 90;
        auto vm = model(1000 * 60, 20); // no poll during the test
        vm->begin();
        QTRY_COMPARE(vm->state(), State::Waiting);
        // The range allows for time lost before the first reading and for truncation: 89,990 ms
        // already reads as 89.
        QVERIFY2(vm->secondsLeft() >= 88 && vm->secondsLeft() <= 90, qPrintable(QString::number(vm->secondsLeft())));
        const int start = vm->secondsLeft();
        clock->advance(1000);
        QTRY_COMPARE(vm->secondsLeft(), start - 1);
        QCOMPARE(vm->countdownText(), QStringLiteral("Expires in ") + QString::number(start - 1) + QStringLiteral("s"));
        // Stops just short of the expiry. With 89,400 ms left at first, start is 89; the first
        // second leaves 88,400 ms, and this step of 87,999 leaves 401 ms, which reads 0 while the
        // code is still valid. The next 1001 ms pass the expiry, and the following tick moves the
        // state to Expired.
        clock->advance(qint64(start - 1) * 1000 - 1);
        QTRY_COMPARE(vm->secondsLeft(), 0);
        QCOMPARE(vm->state(), State::Waiting);
        clock->advance(1001);
        QTRY_COMPARE(vm->state(), State::Expired);
        QCOMPARE(vm->secondsLeft(), 0);
    }

    // A nonce that arrives already past its expiry counts from 0, never below.
    void countdownNeverStartsBelowZero()
    {
        backend().state().qrTtlSec = -30;
        // With both periods at a minute no timer fires during the test, so the one recorded value
        // comes from the start of the countdown. The state is still Waiting because no tick has
        // checked the expiry.
        auto vm = model(1000 * 60, 1000 * 60);
        QList<int> shown;
        // Connected before begin(), so the first value shown is recorded too.
        connect(vm.get(), &QrLoginViewModel::ticked, this, [&] { shown.append(vm->secondsLeft()); });
        vm->begin();
        QTRY_COMPARE(vm->state(), State::Waiting);
        QCOMPARE(shown, QList<int>{0});
    }

    // A poll answer of an earlier attempt changes nothing of the current one.
    void staleAnswersAreDropped()
    {
        backend().setFault(QStringLiteral("/v1/auth/qr/poll"), standin::Fault::delay(400));
        auto vm = model(40, 20);
        vm->begin();
        QTRY_COMPARE(vm->state(), State::Waiting);
        const QString first = vm->nonce();
        // Expired before the delayed poll is answered, so that answer belongs to the first nonce
        // and would end the second attempt if it were applied.
        QVERIFY(backend().expireQr(first));
        // Wait until the first poll is out, then start a new attempt.
        QTRY_VERIFY(polls() >= 1);
        vm->begin();
        QTRY_COMPARE(vm->state(), State::Waiting);
        QVERIFY(vm->nonce() != first);
        // The old attempt's "expired" answer arrives meanwhile.
        QTest::qWait(700);
        QCOMPARE(vm->state(), State::Waiting);
    }

    // One poll at a time: a slow poll holds back the next ticks.
    void noSecondPollWhileOneIsOut()
    {
        backend().setFault(QStringLiteral("/v1/auth/qr/poll"), standin::Fault::delay(300));
        auto vm = model(20, 1000 * 60);
        vm->begin();
        QTRY_COMPARE(vm->state(), State::Waiting);
        // Counting starts afresh here, so the limits below apply to the one-second window alone.
        backend().clearRequests();
        QTest::qWait(1000);
        // Each answer takes 300 ms, so one poll at a time fits at most about four into 1000 ms;
        // the 20 ms period alone would allow about fifty. The lower bound shows that polling goes
        // on after a slow answer.
        QVERIFY2(polls() <= 4, qPrintable(QString::number(polls())));
        QVERIFY(polls() >= 2);
    }

    // Leaving while waiting stops polling; a later approval is not adopted.
    void leavingStopsPolling()
    {
        auto vm = model();
        vm->begin();
        QTRY_COMPARE(vm->state(), State::Waiting);
        QTRY_VERIFY(polls() >= 1);
        const QString nonce = vm->nonce();
        // Destroying the view-model is how the screen is left here, so the nonce is copied first
        // for the approval below.
        vm.reset();
        const int after = polls();
        QVERIFY(backend().approveQr(nonce, QString::fromLatin1(BackendFixture::kDemoEmail)));
        QTest::qWait(300);
        QVERIFY(polls() <= after + 1); // at most the one already out
        QVERIFY(!fx->account->hasSession());
    }

    // Failed polls are retried at the next firing.
    void pollFailuresAreRetried()
    {
        // Three polls fail and the fourth gets a real answer. Unlike a 500 from the start request,
        // these failures must leave the attempt in Waiting.
        backend().setFault(QStringLiteral("/v1/auth/qr/poll"), standin::Fault::reply(500, "{}").count(3));
        auto vm = model();
        QSignalSpy adopted(vm.get(), &QrLoginViewModel::adopted);
        vm->begin();
        QTRY_COMPARE(vm->state(), State::Waiting);
        QVERIFY(backend().approveQr(vm->nonce(), QString::fromLatin1(BackendFixture::kDemoEmail)));
        QVERIFY(adopted.wait(10000));
        // Three failed polls plus at least the one that brought the approval.
        QVERIFY(polls() >= 4);
    }
};

QTEST_MAIN(QrLoginTest)
#include "QrLoginTest.moc"
