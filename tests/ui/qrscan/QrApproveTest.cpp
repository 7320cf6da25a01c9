// Approving another device's sign-in against the stand-in backend: the
// local check comes first and a refused one sends nothing; an accepted
// approval makes the backend's session for "Windows (via QR)"; a failed one
// stays on the screen with a message of the catalogue, not the backend's.

#include "fixtures/SignInFixture.h"
#include "fixtures/LockFixture.h"
#include "ui/screens/lock/LocalAuthGate.h"
#include "ui/Notices.h"
#include "ui/screens/qrscan/QrApproveViewModel.h"

#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using namespace tarvex::test;
using Stage = QrApproveViewModel::Stage;
using GateStage = LocalAuthGate::Stage;

Q_DECLARE_METATYPE(std::function<void(standin::StandinBackend&, const QString&)>)

class QrApproveTest : public QObject {
    Q_OBJECT

    std::unique_ptr<LockFixture> rig;
    std::unique_ptr<LocalAuthGate> gate;
    std::unique_ptr<SignInFixture> fx;

    standin::StandinBackend& backend() { return fx->backend(); }
    int approvals() { return backend().hits(QStringLiteral("/v1/auth/qr/approve")); }
    // A sign-in code that another device shows.
    QString otherDeviceCode() { return backend().state().startQr(QStringLiteral("Other laptop")).nonce; }
    std::unique_ptr<QrApproveViewModel> model(const QString& nonce)
    {
        auto vm = std::make_unique<QrApproveViewModel>(fx->account.get(), gate.get());
        vm->setNonce(nonce);
        return vm;
    }
    QStringList sessionLabels()
    {
        QStringList labels;
        for (const auto& s : backend().state().sessions)
            labels << s.deviceLabel;
        return labels;
    }

private Q_SLOTS:
    void init()
    {
        rig = std::make_unique<LockFixture>();
        gate = std::make_unique<LocalAuthGate>(&rig->lock);
        fx = std::make_unique<SignInFixture>();
        QVERIFY(fx->server.ready());
        fx->start();
        QVERIFY(fx->login());
    }
    void cleanup()
    {
        fx.reset();
        gate.reset();
        rig.reset();
    }

    void approvalMakesTheSessionOfTheApprover()
    {
        const QString nonce = otherDeviceCode();
        auto vm = model(nonce);
        QSignalSpy finished(vm.get(), &QrApproveViewModel::finished);
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        vm->approve();
        QCOMPARE(vm->stage(), Stage::Gate);
        QCOMPARE(gate->stage(), GateStage::NoLockWarning);
        QCOMPARE(approvals(), 0);

        gate->continueAnyway();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), true);
        QCOMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), QStringLiteral("Sign-in approved"));
        QCOMPARE(approvals(), 1);
        QCOMPARE(sessionLabels().count(QStringLiteral("Windows (via QR)")), 1);
        const auto* qr = backend().state().qrByNonce(nonce);
        QVERIFY(qr && qr->state == standin::QrNonce::State::Approved);
        QVERIFY(vm->errorText().isEmpty());
    }

    // The screen is left while the backend answers: the outcome, either
    // way, is still told where the user is.
    void outcomeLeftOnItsWayIsStillTold_data()
    {
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<QString>("notice");
        QTest::newRow("accepted") << true << "Sign-in approved";
        QTest::newRow("expired meanwhile") << false << "QR code expired";
    }
    void outcomeLeftOnItsWayIsStillTold()
    {
        QFETCH(bool, accepted);
        QFETCH(QString, notice);
        const QString nonce = otherDeviceCode();
        auto vm = model(nonce);
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        backend().setFault(QStringLiteral("/v1/auth/qr/approve"), standin::Fault::delay(300).once());
        vm->approve();
        gate->continueAnyway();
        QTRY_COMPARE(approvals(), 1);
        if (!accepted)
            QVERIFY(backend().expireQr(nonce));
        vm.reset();
        QTRY_COMPARE(notices.size(), 1);
        QCOMPARE(notices.at(0).at(0).toString(), notice);
        QTest::qWait(50);
        QCOMPARE(notices.size(), 1);
    }

    void approvalWaitsForTheAppPin()
    {
        QVERIFY(setPinNow(rig->lock, QStringLiteral("1234")));
        auto vm = model(otherDeviceCode());
        QSignalSpy finished(vm.get(), &QrApproveViewModel::finished);
        vm->approve();
        QCOMPARE(gate->stage(), GateStage::PinPrompt);
        gate->submitPin(QStringLiteral("9999"));
        QTest::qWait(100);
        QCOMPARE(approvals(), 0);
        QCOMPARE(vm->stage(), Stage::Gate);
        gate->submitPin(QStringLiteral("1234"));
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(approvals(), 1);
    }

    void refusedCheckSendsNothing()
    {
        auto vm = model(otherDeviceCode());
        QSignalSpy finished(vm.get(), &QrApproveViewModel::finished);
        const int sessions = int(backend().state().sessions.size());
        for (int round = 0; round < 2; ++round) {
            vm->approve();
            QCOMPARE(vm->stage(), Stage::Gate);
            gate->cancel();
            QTRY_COMPARE(vm->stage(), Stage::Idle);
        }
        QTest::qWait(100);
        QCOMPARE(approvals(), 0);
        QCOMPARE(finished.count(), 0);
        QCOMPARE(int(backend().state().sessions.size()), sessions);
        QVERIFY(vm->errorText().isEmpty());
    }

    void cancelLeavesWithFalse()
    {
        auto vm = model(otherDeviceCode());
        QSignalSpy finished(vm.get(), &QrApproveViewModel::finished);
        vm->cancel();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toBool(), false);
        QCOMPARE(approvals(), 0);
    }

    void failureStaysWithItsMessage_data()
    {
        using Setup = std::function<void(standin::StandinBackend&, const QString&)>;
        QTest::addColumn<Setup>("setup");
        QTest::addColumn<QString>("message");
        QTest::newRow("used by another device")
            << Setup([](standin::StandinBackend& b, const QString& n) { QVERIFY(b.approveQr(n, QString::fromLatin1(BackendFixture::kDemoEmail))); })
            << "Sign-in rejected";
        QTest::newRow("expired")
            << Setup([](standin::StandinBackend& b, const QString& n) { QVERIFY(b.expireQr(n)); })
            << "QR code expired";
        QTest::newRow("server error with a body")
            << Setup([](standin::StandinBackend& b, const QString&) {
                   standin::Fault f;
                   f.status = 500;
                   f.body = R"({"error":"internal","detail":"stack trace here"})";
                   b.setFault(QStringLiteral("/v1/auth/qr/approve"), f);
               })
            << "Server error. Please try again in a moment.";
        QTest::newRow("rate limited")
            << Setup([](standin::StandinBackend& b, const QString&) {
                   standin::Fault f;
                   f.status = 429;
                   f.body = R"({"error":"too many"})";
                   b.setFault(QStringLiteral("/v1/auth/qr/approve"), f);
               })
            << "Server error. Please try again in a moment.";
        QTest::newRow("connection dropped")
            << Setup([](standin::StandinBackend& b, const QString&) {
                   standin::Fault f;
                   f.close = true;
                   b.setFault(QStringLiteral("/v1/auth/qr/approve"), f);
               })
            << "Can't reach the server. Check your connection.";
    }
    void failureStaysWithItsMessage()
    {
        QFETCH(std::function<void(standin::StandinBackend&, const QString&)>, setup);
        QFETCH(QString, message);
        const QString nonce = otherDeviceCode();
        setup(backend(), nonce);
        auto vm = model(nonce);
        QSignalSpy finished(vm.get(), &QrApproveViewModel::finished);
        vm->approve();
        gate->continueAnyway();
        QTRY_COMPARE(vm->errorText(), message);
        QCOMPARE(vm->stage(), Stage::Idle);
        QCOMPARE(finished.count(), 0);
        QVERIFY(approvals() >= 1);

        // Once the backend answers again the user can try once more; the
        // message goes when a new attempt starts.
        backend().clearFault(QStringLiteral("/v1/auth/qr/approve"));
        vm->approve();
        QVERIFY(vm->errorText().isEmpty());
        gate->cancel();
        QTRY_COMPARE(vm->stage(), Stage::Idle);
    }

    void signedOutDeviceIsToldToSignIn()
    {
        const QString nonce = otherDeviceCode();
        SignInFixture signedOut;
        QVERIFY(signedOut.server.ready());
        signedOut.start();
        QVERIFY(!signedOut.account->session());
        QrApproveViewModel vm(signedOut.account.get(), gate.get());
        vm.setNonce(nonce);
        vm.approve();
        gate->continueAnyway();
        QTRY_COMPARE(vm.stage(), Stage::Idle);
        QCOMPARE(vm.errorText(), QStringLiteral("Sign in on this device first to approve a QR sign-in"));
        QCOMPARE(signedOut.backend().hits(QStringLiteral("/v1/auth/qr/approve")), 0);
    }
};
QTEST_MAIN(QrApproveTest)
#include "QrApproveTest.moc"
