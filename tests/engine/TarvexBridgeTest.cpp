#include "LogCapture.h"

#include "engine/ProbeWorkers.h"
#include "engine/TarvexBridge.h"
#include "engine/TarvexFFI.h"
#include "fakes/EngineStandin.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <future>

using namespace tarvex;
using namespace std::chrono_literals;
using tarvex::test::EngineStandin;

namespace {

// The last field is a bare library name to look for on the system; left empty, loading either
// finds the copy in this folder or fails.
TarvexFFI::Location programFolderOnly()
{
    return {QCoreApplication::applicationDirPath(), TarvexFFI::platformFileName(), QString()};
}

QString text(const std::optional<QString>& v)
{
    return v ? *v : QStringLiteral("<none>");
}

TunnelConfig localConfig()
{
    TunnelConfig c;
    c.server = "127.0.0.1:443";
    c.listen = "127.0.0.1:0";
    // A distinctive text, so that finding it in a log can only mean that the key itself was
    // written there.
    c.psk = "never-in-a-log-9f3a";
    c.userId = "u-1";
    return c;
}

// A JSON value as text, for comparisons.
QString js(const Json& v)
{
    // Strings are returned without the quotes that JSON output would add, so they compare directly
    // with plain literals; other values are serialised, so a boolean true becomes the text true.
    return v.is_string() ? QString::fromStdString(v.get<std::string>()) : json::writeQ(v);
}

// The failure text of a task that must throw. QCoro::waitFor never returns
// when the awaited task throws, so the task is awaited inside a coroutine
// that catches.
template<typename T>
QString failureOf(QCoro::Task<T> task)
{
    // The task is a parameter and not a capture: parameters are moved into the coroutine's own
    // frame, whereas captures would stay in the lambda object and could be gone by the time the
    // coroutine resumes.
    auto catching = [](QCoro::Task<T> t) -> QCoro::Task<QString> {
        try {
            // The task's value is dropped, since what counts here is whether awaiting it throws.
            co_await std::move(t);
        } catch (const TarvexFFIError& e) {
            co_return QString::fromUtf8(e.what());
        } catch (...) {
            // A marker of its own makes an exception of the wrong type show up as a failed
            // comparison; let out of the coroutine, it would leave waitFor waiting.
            co_return QStringLiteral("<other failure>");
        }
        co_return QStringLiteral("<no failure>");
    };
    return QCoro::waitFor(catching(std::move(task)));
}

using Op = std::function<std::optional<QString>()>;

// The operations whose reply means "none on success, else the error text".
const std::map<QString, std::pair<const char*, Op>>& replyOps()
{
    // Built on the first call and kept for the whole run, so references into it stay valid. The
    // key serves both as row name and as lookup key, and the pair holds the export to script and
    // the call that should reach it. The last two entries are direct calls and need no waitFor.
    static const std::map<QString, std::pair<const char*, Op>> ops = {
        {"startTunnel", {"TarvexStartTunnel", [] { return QCoro::waitFor(TarvexBridge::startTunnel(localConfig())); }}},
        {"startDesktopVPN",
         {"TarvexStartDesktopVPN", [] { return QCoro::waitFor(TarvexBridge::startDesktopVPN(localConfig())); }}},
        {"stopTunnel", {"TarvexStopTunnel", [] { return QCoro::waitFor(TarvexBridge::stopTunnel()); }}},
        {"setKillSwitch", {"TarvexSetKillSwitch", [] { return QCoro::waitFor(TarvexBridge::setKillSwitch(true)); }}},
        {"setDnsUpstream",
         {"TarvexSetDNSUpstream", [] { return QCoro::waitFor(TarvexBridge::setDnsUpstream("9.9.9.9:53")); }}},
        {"installAutostart",
         {"TarvexInstallAutostart", [] { return QCoro::waitFor(TarvexBridge::installAutostart()); }}},
        {"uninstallAutostart",
         {"TarvexUninstallAutostart", [] { return QCoro::waitFor(TarvexBridge::uninstallAutostart()); }}},
        {"setPolicyCategoryEnabled",
         {"TarvexSetPolicyCategoryEnabled", [] { return TarvexBridge::setPolicyCategoryEnabled("ads", false); }}},
        {"setUserPolicyOverlay",
         {"TarvexSetUserPolicyOverlay", [] { return TarvexBridge::setUserPolicyOverlay(false, "[]"); }}},
    };
    return ops;
}

} // namespace

// Qt Test runs each private slot as a test and takes a slot ending in _data as the table for the
// slot it is named after. init() and cleanup() run around every row, not just around every test
// function.
class TarvexBridgeTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Selects the library before resetting, so that the reset reaches the engine in the program
    // folder and not one chosen by an earlier test.
    void init()
    {
        TarvexFFI::setLocation(programFolderOnly());
        EngineStandin::reset();
    }
    // Needed although init() does the same: a failed check returns from the test at once, so a
    // test can't be relied on to undo its own hang, script or change of location.
    void cleanup()
    {
        TarvexFFI::setLocation(programFolderOnly());
        EngineStandin::reset();
    }

    // Gives each operation two rows, 18 for the nine of them: an empty reply must become no error,
    // and any text must arrive unchanged as the error.
    void replyMapping_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("expected");
        for (const auto& [name, entry] : replyOps()) {
            QTest::addRow("%s empty", qPrintable(name)) << name << "" << "<none>";
            QTest::addRow("%s text", qPrintable(name)) << name << "engine says no" << "engine says no";
        }
    }
    void replyMapping()
    {
        QFETCH(QString, op);
        QFETCH(QString, reply);
        QFETCH(QString, expected);
        // Both names refer into the static map, and at() throws for a name the table doesn't have
        // instead of adding an empty entry.
        const auto& [exportName, call] = replyOps().at(op);
        EngineStandin::script(exportName, {{"reply", reply.toStdString()}});
        QCOMPARE(text(call()), expected);
        // Exactly one call, so a bridge that repeated the request would fail here even with the
        // right result.
        QCOMPARE(EngineStandin::calls(exportName).size(), 1u);
    }

    void workerOperationsRunOnThreadsOfTheirOwn()
    {
        // A hung stop holds only its own worker: a kill-switch change still completes.
        EngineStandin::script("TarvexStopTunnel", {{"hang", true}});
        auto stop = TarvexBridge::stopTunnel();
        // Waits until the stop is really inside the engine. Without this the kill-switch call
        // could arrive first, and the fixed positions checked below would be wrong.
        QTRY_COMPARE(EngineStandin::state()["hung"].get<int>(), 1);
        QCOMPARE(text(QCoro::waitFor(TarvexBridge::setKillSwitch(true))), "<none>");
        // Has to come before the stop is awaited, as waitFor would otherwise wait for a call that
        // nothing lets go.
        EngineStandin::release("TarvexStopTunnel");
        QCOMPARE(text(QCoro::waitFor(std::move(stop))), "<none>");

        TarvexBridge::getConnectionState(); // direct: on this thread
        // Calls are listed in order of arrival, so the stop comes first although it finished after
        // the kill switch.
        const Json calls = EngineStandin::calls();
        QCOMPARE(calls.size(), 3u);
        QCOMPARE(js(calls[0]["export"]), "TarvexStopTunnel");
        QCOMPARE(js(calls[1]["export"]), "TarvexSetKillSwitch");
        // The kill switch finished while the stop was still hung.
        QVERIFY(calls[1]["done"].get<int>() < calls[0]["done"].get<int>());
        // The direct call marks the test's own thread, which gives the two worker calls something
        // to be compared with.
        const Json uiThread = calls[2]["thread"];
        QVERIFY(calls[0]["thread"] != uiThread);
        QVERIFY(calls[1]["thread"] != uiThread);
        QVERIFY(calls[0]["thread"] != calls[1]["thread"]);
    }

    // Connection tests share a few threads that are reused from one test to
    // the next; a hung test holds only its own, so the next test, and a stop
    // on a worker of its own, still go through.
    void connectionTestsReuseTheirThreads()
    {
        // Each test is awaited before the next begins, so the thread is free again each time and
        // one thread can serve all three.
        for (int i = 0; i < 3; ++i)
            QCoro::waitFor(TarvexBridge::testConnection("127.0.0.1:1", "s", "c"));
        TarvexBridge::getConnectionState(); // on this thread
        // A null name asks for the calls to every export, and the true flag empties the record
        // after reading. That is why the later count is 3 (hung test, plain test, stop) and not 7.
        Json calls = EngineStandin::calls(nullptr, true);
        QCOMPARE(calls.size(), 4u);
        QCOMPARE(js(calls[1]["thread"]), js(calls[0]["thread"]));
        QCOMPARE(js(calls[2]["thread"]), js(calls[0]["thread"]));
        QVERIFY(calls[0]["thread"] != calls[3]["thread"]);

        // Hangs just the export used for obfs with a key. The plain test further down goes to
        // TarvexTestConnection and is not caught by this script.
        EngineStandin::script("TarvexTestConnectionFull", {{"hang", true}});
        auto hung = TarvexBridge::testConnection("127.0.0.1:1", "s", "c", {.psk = "k", .transport = "obfs"});
        QTRY_COMPARE(EngineStandin::state()["hung"].get<int>(), 1);
        QCOMPARE(QCoro::waitFor(TarvexBridge::testConnection("127.0.0.1:1", "s", "c")).error, "connection refused");
        QCOMPARE(text(QCoro::waitFor(TarvexBridge::stopTunnel())), "<none>");
        // Still one hung call, so both operations above finished beside it and not because it had
        // ended.
        QCOMPARE(EngineStandin::state()["hung"].get<int>(), 1);
        // Without a name this releases whatever hangs.
        EngineStandin::release();
        QCOMPARE(QCoro::waitFor(std::move(hung)).error, "connection refused");
        calls = EngineStandin::calls();
        QCOMPARE(calls.size(), 3u);
        // The first test still held its thread, so the second had to be given another.
        QVERIFY(calls[1]["thread"] != calls[0]["thread"]);
    }

    // The pool keeps at most `keep` idle threads and reuses them, lets them
    // go once idle for `idleFor`, passes a call's failure on, and never
    // waits for a busy thread when it goes.
    void probeWorkersKeepAFewForAWhile()
    {
        // With an hour of idle time no thread can expire during the test, so the fall from four
        // threads to two below can only come from the keep limit.
        auto workers = std::make_unique<ProbeWorkers>(ProbeWorkers::Limits{.keep = 2, .idleFor = 1h});
        std::promise<void> go;
        // Shared because four calls wait on the same signal; each lambda holds its own copy.
        const std::shared_future<void> released = go.get_future().share();
        std::vector<QFuture<int>> busy;
        for (int i = 0; i < 4; ++i)
            busy.push_back(workers->run([released, i] {
                released.wait();
                return i;
            }));
        // None of the calls can finish yet, so each has needed its own thread: keep limits idle
        // threads, not busy ones.
        QCOMPARE(workers->threads(), 4);
        go.set_value();
        for (int i = 0; i < 4; ++i)
            QCOMPARE(busy[static_cast<std::size_t>(i)].result(), i);
        // A result can be ready a moment before its thread has gone idle or left, so the count is
        // polled instead of checked once.
        QTRY_COMPARE(workers->threads(), 2);
        QCOMPARE(workers->idle(), 2);

        // The exception travels inside the QFuture and is thrown again in the thread that waits
        // for it. The worker has to survive it, or the thread count checked next would drop to 1.
        QFuture<int> failing = workers->run([]() -> int { throw std::runtime_error("engine gone"); });
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, failing.waitForFinished());
        QCOMPARE(workers->threads(), 2); // an idle one took it

        std::promise<void> later;
        QFuture<void> stillBusy = workers->run([held = later.get_future().share()] { held.wait(); });
        // The call is still held at this point, so a destructor that joined its threads would
        // never return. Waiting for the future afterwards shows that the call completes even
        // though the pool object is gone.
        workers.reset(); // returns with the call still under way
        later.set_value();
        stillBusy.waitForFinished();

        ProbeWorkers brief(ProbeWorkers::Limits{.keep = 2, .idleFor = 50ms});
        brief.run([] {}).waitForFinished();
        // The single thread is within the keep limit of 2, so only the 50 ms idle limit can bring
        // the count to 0.
        QTRY_COMPARE(brief.threads(), 0);
    }

    // Where present is false, the remaining columns are fillers that the test doesn't compare. The
    // rows show that a snapshot is taken whole or not at all.
    void statsParsing_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("present");
        QTest::addColumn<qint64>("up");
        QTest::addColumn<qint64>("down");
        QTest::addColumn<bool>("connected");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("transport");
        QTest::newRow("empty") << "" << false << 0ll << 0ll << false << "" << "";
        // An object without fields counts as no statistics, not as a snapshot full of zeros.
        QTest::newRow("empty object") << "{}" << false << 0ll << 0ll << false << "" << "";
        // 7000000000 doesn't fit in 32 bits, so this row fails if a counter is narrowed on its way
        // through.
        QTest::newRow("full") << R"({"bytes_up":5,"bytes_down":7000000000,"connected":true,"conn_state":"connected","transport":"tls","active_streams":2,"connection_count":3,"uptime_seconds":9,"strategy_switches":0,"kill_switch":true,"active_strategy":"s"})"
                              << true << 5ll << 7000000000ll << true << "connected" << "tls";
        // connected and conn_state are read independently: a tunnel that is reconnecting can still
        // report connected as true.
        QTest::newRow("reconnecting") << R"({"bytes_up":1,"bytes_down":2,"connected":true,"conn_state":"reconnecting","transport":"obfs"})"
                                      << true << 1ll << 2ll << true << "reconnecting" << "obfs";
        // A missing conn_state becomes "disconnected" and a null transport becomes empty text;
        // neither makes the snapshot invalid.
        QTest::newRow("no conn_state") << R"({"bytes_up":1,"bytes_down":2,"connected":false,"transport":null})"
                                       << true << 1ll << 2ll << false << "disconnected" << "";
        QTest::newRow("optional nulls") << R"({"bytes_up":1,"bytes_down":2,"active_streams":null,"kill_switch":null})"
                                        << true << 1ll << 2ll << false << "disconnected" << "";
        // Not cut down to 1: a fractional count makes the whole snapshot invalid, although
        // bytes_down is a proper integer.
        QTest::newRow("decimal bytes") << R"({"bytes_up":1.5,"bytes_down":2})" << false << 0ll << 0ll << false << "" << "";
        QTest::newRow("bytes as text") << R"({"bytes_up":1,"bytes_down":"2"})" << false << 0ll << 0ll << false << "" << "";
        QTest::newRow("connected as number") << R"({"connected":1})" << false << 0ll << 0ll << false << "" << "";
        QTest::newRow("streams as text") << R"({"bytes_up":1,"active_streams":"3"})" << false << 0ll << 0ll << false << "" << "";
        QTest::newRow("kill switch as number") << R"({"kill_switch":0})" << false << 0ll << 0ll << false << "" << "";
        QTest::newRow("strategy as number") << R"({"active_strategy":1})" << false << 0ll << 0ll << false << "" << "";
        QTest::newRow("not JSON") << "stats!" << false << 0ll << 0ll << false << "" << "";
        QTest::newRow("a list") << "[1,2]" << false << 0ll << 0ll << false << "" << "";
    }
    void statsParsing()
    {
        QFETCH(QString, reply);
        QFETCH(bool, present);
        EngineStandin::script("TarvexGetStats", {{"reply", reply.toStdString()}});
        const std::optional<TunnelStats> stats = TarvexBridge::getStats();
        QCOMPARE(stats.has_value(), present);
        if (!present)
            return;
        // QTEST compares with the column of that name in the current row, so these columns need no
        // QFETCH.
        QTEST(stats->bytesUp, "up");
        QTEST(stats->bytesDown, "down");
        QTEST(stats->connected, "connected");
        QTEST(stats->connState, "state");
        QTEST(stats->transport, "transport");
    }

    // Units change at powers of 1024. Bytes are shown whole, KB and MB with one decimal, GB with
    // two, and GB is the largest unit.
    void formatBytes_data()
    {
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("text");
        QTest::newRow("0") << 0ll << "0 B";
        QTest::newRow("1023") << 1023ll << "1023 B";
        QTest::newRow("1024") << 1024ll << "1.0 KB";
        QTest::newRow("1536") << 1536ll << "1.5 KB";
        // The unit is chosen before rounding: 1048575 is below 1048576 and so stays in KB, and
        // 1048575 / 1024 = 1023.999 then rounds to 1024.0.
        QTest::newRow("just below 1 MB") << 1048575ll << "1024.0 KB";
        QTest::newRow("1048576") << 1048576ll << "1.0 MB";
        // 10747904 / 1048576 is exactly 10.25, a true tie. It must round up to 10.3; rounding ties
        // to the even digit, as printf commonly does, would give 10.2.
        QTest::newRow("10.25 MB") << 10747904ll << "10.3 MB";
        QTest::newRow("1073741824") << 1073741824ll << "1.00 GB";
        // 5.5 TB is 5.5 * 1024 = 5632 GB, as no larger unit takes over.
        QTest::newRow("5.5 TB") << 6047313952768ll << "5632.00 GB";
    }
    void formatBytes()
    {
        QFETCH(qint64, n);
        QFETCH(QString, text);
        QCOMPARE(TunnelStats::formatBytes(n), text);
        TunnelStats s;
        s.bytesUp = n;
        s.bytesDown = n;
        QCOMPARE(s.formattedUp(), text);
        QCOMPARE(s.formattedDown(), text);
    }

    // A latency of -1 means that none was measured. Latency and error are mapped separately, so a
    // reply can carry both.
    void testReplyMapping_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<int>("latency");
        QTest::addColumn<QString>("error");
        QTest::newRow("empty") << "" << -1 << "No response";
        QTest::newRow("latency") << R"({"latency_ms":42})" << 42 << "<none>";
        // An empty error stays a present, empty text and isn't turned into none, unlike the empty
        // replies of the start and stop operations.
        QTest::newRow("latency and empty error") << R"({"latency_ms":42,"error":""})" << 42 << "";
        QTest::newRow("error only") << R"({"error":"tls handshake failed"})" << -1 << "tls handshake failed";
        // Null is treated like a missing field, for the latency as well as for the error.
        QTest::newRow("nulls") << R"({"latency_ms":null,"error":null})" << -1 << "<none>";
        // An error that isn't text is shown as its JSON text, and the latency beside it is kept.
        QTest::newRow("error as number") << R"({"latency_ms":3,"error":7})" << 3 << "7";
    }
    void testReplyMapping()
    {
        QFETCH(QString, reply);
        // The calls below give neither key nor transport, so they go to this export and not to the
        // full test.
        EngineStandin::script("TarvexTestConnection", {{"reply", reply.toStdString()}});
        const ConnectionTestResult r = QCoro::waitFor(TarvexBridge::testConnection("127.0.0.1:1", "sni", "chrome"));
        QTEST(r.latencyMs, "latency");
        QTEST(text(r.error), "error");
    }

    // A latency of the wrong type is neither rounded nor converted: 12.5 and "12" are both errors.
    // Just a key word of the message is checked, which leaves its wording free to change.
    void malformedTestRepliesGiveTheReason_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("mentions");
        QTest::newRow("decimal latency") << R"({"latency_ms":12.5})" << "latency_ms";
        QTest::newRow("latency as text") << R"({"latency_ms":"12"})" << "latency_ms";
        QTest::newRow("not JSON") << "timeout" << "JSON";
        QTest::newRow("a list") << "[]" << "object";
    }
    void malformedTestRepliesGiveTheReason()
    {
        QFETCH(QString, reply);
        QFETCH(QString, mentions);
        EngineStandin::script("TarvexTestConnection", {{"reply", reply.toStdString()}});
        const ConnectionTestResult r = QCoro::waitFor(TarvexBridge::testConnection("127.0.0.1:1", "sni", "chrome"));
        QCOMPARE(r.latencyMs, -1);
        QVERIFY2(r.error && r.error->contains(mentions), qPrintable(text(r.error)));
    }

    // Both conditions are needed for the full test: obfs without a key and a key with another
    // transport each fall back to the plain one.
    void obfsWithKeyUsesTheFullTest_data()
    {
        QTest::addColumn<QString>("transport");
        QTest::addColumn<QString>("psk");
        QTest::addColumn<QString>("exportName");
        QTest::newRow("obfs with key") << "obfs" << "k" << "TarvexTestConnectionFull";
        QTest::newRow("obfs without key") << "obfs" << "" << "TarvexTestConnection";
        QTest::newRow("tls with key") << "tls" << "k" << "TarvexTestConnection";
        QTest::newRow("nothing given") << "" << "" << "TarvexTestConnection";
    }
    void obfsWithKeyUsesTheFullTest()
    {
        QFETCH(QString, transport);
        QFETCH(QString, psk);
        QFETCH(QString, exportName);
        QCoro::waitFor(TarvexBridge::testConnection("127.0.0.1:9", "front.example", "firefox",
                                                    {.psk = psk, .transport = transport}));
        const Json calls = EngineStandin::calls();
        QCOMPARE(calls.size(), 1u);
        QCOMPARE(QString::fromStdString(calls[0]["export"].get<std::string>()), exportName);
        const Json args = calls[0]["args"];
        QCOMPARE(js(args[0]), "127.0.0.1:9");
        QCOMPARE(js(args[1]), "front.example");
        QCOMPARE(js(args[2]), "firefox");
        // The full export takes transport and key after the three common arguments. The plain one
        // has room for three, so a key given with tls never reaches the engine.
        if (exportName.endsWith("Full")) {
            QCOMPARE(js(args[3]), "obfs");
            QCOMPARE(js(args[4]), "<redacted>"); // the key arrived, and the stand-in keeps it to itself
        } else {
            QCOMPARE(args.size(), 3u);
        }
    }

    void connectionTestsDialForReal()
    {
        // Listening is enough: the system completes the TCP handshake itself, so the server never
        // has to accept while waitFor is busy.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost));
        const QString open = "127.0.0.1:" + QString::number(server.serverPort());
        const ConnectionTestResult ok = QCoro::waitFor(TarvexBridge::testConnection(open, "s", "chrome"));
        // A connection within the machine can take less than a millisecond, so the lower bound
        // also requires that a success is never reported as 0.
        QVERIFY2(ok.latencyMs >= 1 && ok.latencyMs < 1000, qPrintable(QString::number(ok.latencyMs)));
        QCOMPARE(text(ok.error), "<none>");

        // Frees the port, so the address that just answered now refuses and the two results differ
        // for that reason alone.
        server.close();
        const ConnectionTestResult refused = QCoro::waitFor(TarvexBridge::testConnection(open, "s", "chrome"));
        QCOMPARE(refused.latencyMs, -1);
        QCOMPARE(text(refused.error), "connection refused");

        // Nothing off this machine is ever dialled.
        const ConnectionTestResult away = QCoro::waitFor(TarvexBridge::testConnection("192.0.2.1:443", "s", "chrome"));
        QCOMPARE(away.latencyMs, -1);
        QVERIFY(text(away.error).contains("refusing to dial 192.0.2.1"));
        // A host name is turned down as well, not just a numeric address outside the machine.
        const ConnectionTestResult named = QCoro::waitFor(TarvexBridge::testConnection("example.com:443", "s", "c"));
        QVERIFY(text(named.error).contains("refusing to dial example.com"));
        const ConnectionTestResult bad = QCoro::waitFor(TarvexBridge::testConnection("no-port", "s", "c"));
        QVERIFY(text(bad.error).contains("invalid server address"));
    }

    void startTunnelLogsWithoutSecrets()
    {
        LogCapture log;
        QCOMPARE(text(QCoro::waitFor(TarvexBridge::startTunnel(localConfig()))), "<none>");
        // From here on the engine refuses. A refusal is an ordinary reply and is logged as a
        // result, not as an exception.
        EngineStandin::script("TarvexStartTunnel", {{"reply", "tunnel already running"}});
        QCOMPARE(text(QCoro::waitFor(TarvexBridge::startTunnel(localConfig()))), "tunnel already running");
        // The full list is compared, so an extra line would fail as well. localConfig() sets no
        // transport; tls is the configuration's own default.
        QCOMPARE(log.lines(), (QStringList{"[tarvex-ffi] startTunnel called with: 127.0.0.1:443 transport=tls",
                                           "[tarvex-ffi] startTunnel result: \"\"",
                                           "[tarvex-ffi] startTunnel called with: 127.0.0.1:443 transport=tls",
                                           "[tarvex-ffi] startTunnel result: \"tunnel already running\""}));
        // The configuration reached the engine whole.
        const Json sent = EngineStandin::calls("TarvexStartTunnel").at(0)["args"].at(0);
        QCOMPARE(js(sent["user_id"]), "u-1");
        QCOMPARE(js(sent["psk"]), "<redacted>");
        QCOMPARE(js(EngineStandin::state()["running"]), "true");

        // Neither the client's log nor the engine's log file holds the key.
        QCoro::waitFor(TarvexBridge::stopTunnel());
        QVERIFY(!log.contains(localConfig().psk));
        QFile file(QString::fromStdString(EngineStandin::state()["log_path"].get<std::string>()));
        QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(file.fileName()));
        const QByteArray body = file.readAll();
        // Shows first that this is the right file and that the engine did write to it; an empty
        // file would pass the search for the key without proving anything.
        QVERIFY(body.contains("tunnel up (proxy): server=127.0.0.1:443"));
        QVERIFY(!body.contains(localConfig().psk.toUtf8()));
    }

    // Points the loader at an empty folder and follows the failure through the facade. The text
    // from the first start becomes the reference, and the operations that report a reason must
    // give exactly that text. Some return it, some fall back to an empty value, and the rest
    // throw.
    void missingEngine()
    {
        QTemporaryDir empty;
        TarvexFFI::setLocation({empty.path(), TarvexFFI::platformFileName(), QString()});
        LogCapture log;

        const std::optional<QString> start = QCoro::waitFor(TarvexBridge::startTunnel(localConfig()));
        // This is the wording of Qt's own library loader, passed on inside the error.
        QVERIFY(start && start->contains("Cannot load library"));
        QVERIFY(log.lines().contains("[tarvex-ffi] startTunnel EXCEPTION: " + *start));
        QVERIFY(log.lines().first().startsWith("[tarvex-ffi] startTunnel called with: "));
        const std::optional<QString> desktop = QCoro::waitFor(TarvexBridge::startDesktopVPN(localConfig()));
        QCOMPARE(text(desktop), *start);
        // This direct call returns the failure as text, whereas setPolicyCategoryEnabled, checked
        // further down, throws it. Callers have to treat the two differently.
        QCOMPARE(text(TarvexBridge::setUserPolicyOverlay(false, "[]")), *start);

        // The reading calls hide the failure: no statistics and an empty address, with nothing
        // thrown.
        QVERIFY(!TarvexBridge::getStats());
        QCOMPARE(TarvexBridge::getListenAddr(), QString());
        const ConnectionTestResult test = QCoro::waitFor(TarvexBridge::testConnection("127.0.0.1:1", "s", "c"));
        QCOMPARE(test.latencyMs, -1);
        QCOMPARE(text(test.error), *start);

        QCoro::waitFor(TarvexBridge::recoverNetworking()); // only logs
        QVERIFY(log.lines().contains("[tarvex-bridge] recoverNetworking failed: " + *start));

        // The rest pass the failure to their caller.
        QCOMPARE(failureOf(TarvexBridge::stopTunnel()), *start);
        QCOMPARE(failureOf(TarvexBridge::setKillSwitch(true)), *start);
        QCOMPARE(failureOf(TarvexBridge::setDnsUpstream("9.9.9.9:53")), *start);
        QCOMPARE(failureOf(TarvexBridge::installAutostart()), *start);
        QCOMPARE(failureOf(TarvexBridge::uninstallAutostart()), *start);
        QVERIFY_THROWS_EXCEPTION(TarvexFFIError, TarvexBridge::getConnectionState());
        QVERIFY_THROWS_EXCEPTION(TarvexFFIError, TarvexBridge::getPolicyStatus());
        QVERIFY_THROWS_EXCEPTION(TarvexFFIError, TarvexBridge::setPolicyCategoryEnabled("ads", true));
        QVERIFY_THROWS_EXCEPTION(TarvexFFIError, TarvexBridge::isAutostartInstalled());
    }

    void statsStreamPollsOncePerPeriod()
    {
        const std::string a = R"({"bytes_up":1,"bytes_down":2,"connected":true,"conn_state":"connected","transport":"tls"})";
        const std::string b = R"({"bytes_up":3,"bytes_down":4,"connected":true,"conn_state":"reconnecting","transport":"tls"})";
        // Five reads give two snapshots: the empty reply, the empty object and the garbage yield
        // none, and only a and b get through.
        EngineStandin::script("TarvexGetStats", {{"queue", {"", "{}", a, "garbage", b}}});

        // Never listened to. With its 10 ms period it would add about 15 reads to the 150 ms wait
        // below if creating a stream were enough to start it.
        auto idle = TarvexBridge::statsStream(10ms);
        auto stream = TarvexBridge::statsStream(40ms);
        // Attached before listening starts, so that no snapshot can be missed.
        QSignalSpy spy(stream.get(), &StatsStream::snapshot);
        stream->listen();
        // Nothing is read at once, and an idle stream reads nothing at all.
        QVERIFY(EngineStandin::calls("TarvexGetStats").empty());
        QTRY_COMPARE(spy.size(), 2);
        QVERIFY(EngineStandin::calls("TarvexGetStats").size() >= 5u); // the failed reads were skipped
        QCOMPARE(spy.at(0).at(0).value<TunnelStats>().bytesUp, 1);
        QCOMPARE(spy.at(1).at(0).value<TunnelStats>().connState, "reconnecting");

        // The count is taken right after cancelling. The wait covers more than three periods of 40
        // ms, so a timer left running would raise it.
        stream->cancel();
        const std::size_t polls = EngineStandin::calls("TarvexGetStats").size();
        QTest::qWait(150);
        QCOMPARE(EngineStandin::calls("TarvexGetStats").size(), polls);
        QVERIFY(!stream->isListening());
        stream->listen(); // a stream is listened to once
        QVERIFY(!stream->isListening());
        QVERIFY(!idle->isListening());
    }
};

// Supplies a main with a QCoreApplication, which the event loop and applicationDirPath() need, but
// no display. The moc file is included below because the Q_OBJECT class is defined in this source
// file and not in a header.
QTEST_GUILESS_MAIN(TarvexBridgeTest)
#include "TarvexBridgeTest.moc"
