// Client error reports against the stand-in backend: a failed tunnel start
// reaches the backend with its server and SNI, nothing is sent without a
// session, a silent backend is given up on; and Google sign-in always fails.

#include "fixtures/AccountFixture.h"
#include "fakes/EngineStandin.h"
#include "fixtures/TunnelFixture.h"

#include "account/ClientErrorReporter.h"
#include "account/GoogleSignInHelper.h"
#include "backend/UserAgent.h"

#include <QElapsedTimer>

using namespace tarvex;
using namespace tarvex::test;

namespace {

// Serves both to set faults and to look up recorded requests, so the two always mean the same
// route.
const QString kRoute = QStringLiteral("/v1/support/client-errors");

} // namespace

class ClientErrorReporterTest final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init()
    {
        EngineStandin::reset();
        a = std::make_unique<AccountFixture>();
        QVERIFY(a->server.ready());
        QVERIFY(a->signIn());
        // Drops the requests made by the sign-in, so that later lookups start from an empty
        // record.
        a->server.backend.clearRequests();
    }
    void cleanup()
    {
        a.reset();
        EngineStandin::reset();
    }

    void connectErrorReachesTheBackend()
    {
        TunnelFixture t;
        run(t.tunnel->loadConfig());
        TunnelConfig server = localServer(QStringLiteral("127.0.0.1:18501"));
        server.sni = QStringLiteral("fra1.nodes.tarvex.test");
        run(t.tunnel->addConfig(server));
        std::shared_ptr<ClientErrorReporter> reporter = ClientErrorReporter::forAccount(*a->account);
        t.tunnel->setOnConnectError(reporter->callback());
        reporter.reset();  // the callback keeps it

        // Both start functions are scripted to refuse, so connect fails whichever one it uses. The
        // reply text is what the report must carry as its message.
        EngineStandin::script("TarvexStartDesktopVPN", Json{{"reply", "dial tcp: connection refused"}});
        EngineStandin::script("TarvexStartTunnel", Json{{"reply", "dial tcp: connection refused"}});
        run(t.tunnel->connect());
        QCOMPARE(t.tunnel->state(), TunnelState::Error);
        // Polled, because the report travels on its own after the failed connect and may not have
        // arrived yet.
        QTRY_COMPARE(a->server.backend.hits(kRoute, "POST"), 1);
        const auto request = a->server.backend.requestsTo(kRoute)[0];
        QCOMPARE(request.header("Authorization"), "Bearer " + a->account->session()->accessToken.toUtf8());
        QCOMPARE(request.header("Content-Type"), QByteArray("application/json"));
        QCOMPARE(request.header("User-Agent"), UserAgent::userAgent().toUtf8());
        const Json expected{{"message", "dial tcp: connection refused"},
                            {"server_addr", "127.0.0.1:18501"},
                            {"sni", "fra1.nodes.tarvex.test"},
                            {"client_version", UserAgent::userAgent().toStdString()},
                            {"platform", "windows"}};
        // Compares the written text, so the order of the keys matters as well as their values.
        QCOMPARE(QString::fromUtf8(request.body), json::writeQ(expected));
        QTRY_COMPARE(a->demo().clientErrors.size(), 1);
    }

    // An absent value and an empty one are both left out of the body, never sent as null or "".
    // The row "h:1" with an empty sni keeps server_addr and drops only sni.
    void bodyLeavesOutEmptyValues_data()
    {
        QTest::addColumn<QString>("server");  // "-": none
        QTest::addColumn<QString>("sni");
        QTest::addColumn<QStringList>("keys");
        const QStringList all{"message", "server_addr", "sni", "client_version", "platform"};
        QTest::newRow("both") << "h:1" << "s.example" << all;
        QTest::newRow("empty sni") << "h:1" << "" << QStringList{"message", "server_addr", "client_version", "platform"};
        QTest::newRow("none") << "-" << "-" << QStringList{"message", "client_version", "platform"};
    }
    void bodyLeavesOutEmptyValues()
    {
        QFETCH(QString, server);
        QFETCH(QString, sni);
        QFETCH(QStringList, keys);
        // Turns the table's "-" into no value at all, while "" stays a present but empty string.
        // That keeps the two cases distinct on the way in.
        auto opt = [](const QString& v) { return v == QLatin1String("-") ? std::nullopt : std::optional(v); };
        auto reporter = ClientErrorReporter::forAccount(*a->account);
        QVERIFY(run(reporter->report(QStringLiteral("boom"), opt(server), opt(sni))).ok());
        QCOMPARE(a->server.backend.hits(kRoute, "POST"), 1);
        const Json body = a->server.backend.requestsTo(kRoute)[0].json();
        // Collects the keys in the order the body yields them, so the lists in the data rows must
        // follow that order.
        QStringList got;
        for (auto it = body.begin(); it != body.end(); ++it)
            got.push_back(json::q(it.key()));
        QCOMPARE(got, keys);
    }

    void nothingWithoutASession()
    {
        // The reporter is made while signed in and the session ends afterwards, so the session
        // must be looked at when reporting, not just when the reporter is created.
        auto reporter = ClientErrorReporter::forAccount(*a->account);
        a->account->logout();
        QVERIFY(run(reporter->report(QStringLiteral("boom"), QStringLiteral("h:1"), QStringLiteral("s"))).ok());
        // Leaves time for a request sent late to arrive; without the wait, a count of zero would
        // prove little.
        QTest::qWait(100);
        QCOMPARE(a->server.backend.hits(kRoute), 0);
    }

    void silentBackendIsGivenUp()
    {
        a->server.backend.setFault(kRoute, standin::Fault::silent());
        auto reporter = ClientErrorReporter::forAccount(*a->account, std::chrono::milliseconds(300));
        // Doubles as a check: Qt Test fails the test if no warning matching the pattern appears.
        // The outcome alone can't show the timeout, since report ends successfully here.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ClientErrorReporter: report failed: timed out"));
        QElapsedTimer clock;
        clock.start();
        const auto out = run(reporter->report(QStringLiteral("boom")));
        QVERIFY(out.ok());
        // The limit's timer is coarse: it may fire a few per cent early.
        QVERIFY2(clock.elapsed() >= 270, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(clock.elapsed() < 3000);
        // The request itself stopped at the limit: it holds no connection on.
        QTRY_COMPARE_WITH_TIMEOUT(a->server.backend.openRequests(), 0, 1000);
    }

    // A report belongs to the session it began under: it stops when that ends.
    void aReportStopsWithItsSession()
    {
        a->server.backend.setFault(kRoute, standin::Fault::silent());
        // The limit of 10 seconds is far above the 1 second allowed below, so the report can only
        // finish in time because of the logout. The expected warning says "aborted" rather than
        // "timed out" for the same reason.
        auto reporter = ClientErrorReporter::forAccount(*a->account, std::chrono::seconds(10));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ClientErrorReporter: report failed: .*aborted"));
        const auto out = launch(reporter->report(QStringLiteral("boom")));
        // Waits until the request has arrived and is still open, so that the logout interrupts a
        // report truly under way.
        QTRY_VERIFY(a->server.backend.hits(kRoute) == 1 && a->server.backend.openRequests() == 1);
        a->account->logout();
        QTRY_VERIFY_WITH_TIMEOUT(out->finished, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(a->server.backend.openRequests(), 0, 1000);
    }

    void unreachableBackendIsLogged()
    {
        a->server.backend.stop();
        auto reporter = ClientErrorReporter::forAccount(*a->account);
        // The pattern takes any reason after the prefix, as the text of a connection error isn't
        // fixed by this test.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^ClientErrorReporter: report failed: .+"));
        QVERIFY(run(reporter->report(QStringLiteral("boom"))).ok());
    }

    void googleSignInAlwaysFails()
    {
        QVERIFY(!GoogleSignInHelper::isSupportedPlatform());
        // Runs twice to show that the first failure leaves nothing behind that changes the second.
        for (int i = 0; i < 2; ++i) {
            const auto out = run(GoogleSignInHelper::signIn());
            const auto failure = out.failure<UnsupportedOperation>();
            QVERIFY(failure);
            QCOMPARE(failure->message(), QStringLiteral("Google sign-in is not available on windows"));
        }
    }

private:
    std::unique_ptr<AccountFixture> a;
};

QTEST_GUILESS_MAIN(ClientErrorReporterTest)
#include "ClientErrorReporterTest.moc"
