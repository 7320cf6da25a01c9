/*
 * Checks two ways of reading whether apps should be light or dark: from the output of a registry
 * command, played here by a shell script in a temporary folder, and from the desktop portal,
 * played by an object on a private bus. Both readers answer with a kind, which tells how the read
 * went, and a theme. A message handler installed around each test collects the platform log lines,
 * which the portal tests count. The bus is started once for the class, and tests that need it skip
 * when it has no address.
 */
#include "platform/AppsThemeReader.h"
#include "platform/PortalAppsThemeReader.h"

#include <QCoroTask>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "platform/PrivateSessionBus.h"

using namespace tarvex;
using namespace std::chrono_literals;
using Kind = AppsThemeRead::Kind;

namespace {

const QString kRealOutput = QStringLiteral(
    "\r\nHKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize\r\n"
    "    AppsUseLightTheme    REG_DWORD    0x0\r\n\r\n");

// Messages of the platform category seen while it is installed.
QStringList g_messages;
QtMessageHandler g_previous = nullptr;
// Platform messages are kept and not passed on; the rest go to the handler that was there before.
void collect(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    if (ctx.category && QByteArray(ctx.category) == "tarvex.platform")
        g_messages << msg;
    else if (g_previous)
        g_previous(type, ctx, msg);
}

// A stand-in for the registry tool: records its arguments, prints `output`
// and exits with `code`.
QString writeTool(const QTemporaryDir& dir, const QString& output, int code, const QString& extra = {})
{
    const QString path = dir.filePath("reg");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    // The output goes through a file and cat, so its backslashes, quotes and line ends need no
    // shell quoting.
    QFile out(dir.filePath("out.txt"));
    out.open(QIODevice::WriteOnly | QIODevice::Truncate);
    out.write(output.toUtf8());
    out.close();
    // The script writes its arguments one per line, then runs `extra`, then prints and exits. The
    // four values are filled in by a single arg() call, so a percent sign inside one of them is
    // not taken for a placeholder.
    f.write(QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n%2cat '%3'\nexit %4\n")
                .arg(dir.filePath("args.txt"), extra, dir.filePath("out.txt"), QString::number(code))
                .toUtf8());
    f.close();
    // A newly created file is not executable, and the reader has to start this one as a program.
    f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

} // namespace

// The portal's settings interface, as the desktop offers it.
class FakePortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    uint scheme = 0;
    // Chooses the shape of the reply: a variant inside a variant, or the number in a single one.
    // The reader has to unwrap both.
    bool wrapTwice = true;
    QStringList asked;
public Q_SLOTS:
    QDBusVariant Read(const QString& ns, const QString& key)
    {
        asked << ns + "/" + key;
        const QVariant inner = QVariant::fromValue(scheme);
        return wrapTwice ? QDBusVariant(QVariant::fromValue(QDBusVariant(inner))) : QDBusVariant(inner);
    }
};

class AppsThemeReaderTest : public QObject {
    Q_OBJECT

    test::PrivateSessionBus bus_;

private Q_SLOTS:
    void initTestCase() { bus_.start(); }
    // These are the connection names the portal tests open. The "no-bus" name is dropped by the
    // test that uses it.
    void cleanupTestCase() { bus_.stop({"portal-side", "client-side"}); }
    void init() { g_messages.clear(); g_previous = qInstallMessageHandler(collect); }
    // Without this the next init() would store collect itself as the previous handler, and a
    // message of another category would make it call itself without end.
    void cleanup() { qInstallMessageHandler(g_previous); }

    void parseRegOutput_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<AppsTheme>("theme");
        QTest::newRow("0x1") << "AppsUseLightTheme    REG_DWORD    0x1" << AppsTheme::Light;
        QTest::newRow("0x0") << "AppsUseLightTheme    REG_DWORD    0x0" << AppsTheme::Dark;
        // A well-formed number other than 0 and 1 names no theme.
        QTest::newRow("0x2") << "AppsUseLightTheme    REG_DWORD    0x2" << AppsTheme::None;
        QTest::newRow("whole output, dark") << kRealOutput << AppsTheme::Dark;
        QTest::newRow("leading zeros") << "AppsUseLightTheme\tREG_DWORD\t0x00000001" << AppsTheme::Light;
        QTest::newRow("first match counts") << "AppsUseLightTheme REG_DWORD 0x1\nAppsUseLightTheme REG_DWORD 0x0"
                                            << AppsTheme::Light;
        QTest::newRow("hex digits") << "AppsUseLightTheme REG_DWORD 0xA" << AppsTheme::None;
        // This is 2 to the power of 64, one more than 64 bits hold. A parser that let it wrap to 0
        // would wrongly answer Dark.
        QTest::newRow("too long for 64 bits") << "AppsUseLightTheme REG_DWORD 0x10000000000000000" << AppsTheme::None;
        QTest::newRow("name in other case") << "appsuselighttheme REG_DWORD 0x1" << AppsTheme::None;
        QTest::newRow("upper-case X") << "AppsUseLightTheme REG_DWORD 0X1" << AppsTheme::None;
        QTest::newRow("other type") << "AppsUseLightTheme REG_SZ 0x1" << AppsTheme::None;
        QTest::newRow("no value") << "ERROR: The system was unable to find the specified registry key or value."
                                  << AppsTheme::None;
        QTest::newRow("empty") << "" << AppsTheme::None;
    }
    void parseRegOutput()
    {
        QFETCH(QString, output);
        QFETCH(AppsTheme, theme);
        QCOMPARE(parseAppsUseLightTheme(output), theme);
    }

    void regToolRun_data()
    {
        QTest::addColumn<QString>("output");
        QTest::addColumn<int>("code");
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<AppsTheme>("theme");
        QTest::newRow("dark") << kRealOutput << 0 << Kind::Value << AppsTheme::Dark;
        QTest::newRow("light") << "AppsUseLightTheme REG_DWORD 0x1" << 0 << Kind::Value << AppsTheme::Light;
        // The value was found, so the kind is Value although the number gives no theme. The next
        // row differs: the tool ran but exited with 1, which counts as NoValue and not as Failed.
        QTest::newRow("odd value") << "AppsUseLightTheme REG_DWORD 0x7" << 0 << Kind::Value << AppsTheme::None;
        QTest::newRow("value missing") << "ERROR: not found" << 1 << Kind::NoValue << AppsTheme::None;
    }
    void regToolRun()
    {
        QFETCH(QString, output);
        QFETCH(int, code);
        QFETCH(Kind, kind);
        QFETCH(AppsTheme, theme);
        QTemporaryDir dir;
        RegQueryAppsThemeReader reader(writeTool(dir, output, code));
        // waitFor runs an event loop until the coroutine has finished, so the script has ended and
        // args.txt is complete below.
        const AppsThemeRead read = QCoro::waitFor(reader.read());
        QCOMPARE(read.kind, kind);
        QCOMPARE(read.theme, theme);
        QFile args(dir.filePath("args.txt"));
        QVERIFY(args.open(QIODevice::ReadOnly));
        // One line per argument shows that the key path arrives as a single argument. The last
        // line end would otherwise give an empty part.
        QCOMPARE(QString::fromUtf8(args.readAll()).split('\n', Qt::SkipEmptyParts),
                 QStringList({"query", R"(HKCU\Software\Microsoft\Windows\CurrentVersion\Themes\Personalize)", "/v",
                              "AppsUseLightTheme"}));
    }

    void regToolFailures()
    {
        QTemporaryDir dir;
        RegQueryAppsThemeReader missing(dir.filePath("no-such-tool"));
        AppsThemeRead read = QCoro::waitFor(missing.read());
        QCOMPARE(read.kind, Kind::Failed);
        QVERIFY(!read.error.isEmpty());

        // The braces matter: with round brackets this line would declare a function.
        RegQueryAppsThemeReader unnamed{QString()};
        QCOMPARE(QCoro::waitFor(unnamed.read()).kind, Kind::Failed);

        // exec puts sleep in the place of the shell, so the process the reader started is the one
        // that hangs, and cat and exit are not reached.
        RegQueryAppsThemeReader hung(writeTool(dir, "", 0, "exec sleep 10\n"), 200ms);
        QElapsedTimer t;
        t.start();
        read = QCoro::waitFor(hung.read());
        QCOMPARE(read.kind, Kind::Failed);
        QVERIFY(read.error.contains("no answer"));
        // Far above the 200 ms limit to allow for a slow machine, yet well below the 10 s sleep,
        // so passing means the reader did not wait for the tool.
        QVERIFY(t.elapsed() < 5000);
    }

    void portalColourScheme_data()
    {
        QTest::addColumn<uint>("scheme");
        QTest::addColumn<bool>("wrapTwice");
        QTest::addColumn<AppsTheme>("theme");
        QTest::newRow("prefers dark") << 1u << true << AppsTheme::Dark;
        QTest::newRow("prefers light") << 2u << true << AppsTheme::Light;
        QTest::newRow("no preference") << 0u << true << AppsTheme::None;
        // Same number as the first row with one wrapping less; the theme must not change.
        QTest::newRow("dark, one variant") << 1u << false << AppsTheme::Dark;
    }
    void portalColourScheme()
    {
        QFETCH(uint, scheme);
        QFETCH(bool, wrapTwice);
        QFETCH(AppsTheme, theme);
        if (bus_.address().isEmpty())
            QSKIP("no dbus-daemon to run a private bus");
        QDBusConnection portalSide = QDBusConnection::connectToBus(bus_.address(), "portal-side");
        QVERIFY(portalSide.isConnected());
        FakePortal portal;
        portal.scheme = scheme;
        portal.wrapTwice = wrapTwice;
        // The object is registered before the name, so whoever can find the service also finds its
        // settings.
        QVERIFY(portalSide.registerObject("/org/freedesktop/portal/desktop", &portal, QDBusConnection::ExportAllSlots));
        QVERIFY(portalSide.registerService("org.freedesktop.portal.Desktop"));

        // A named connection stays open after the test function, so later rows get the same one
        // back until cleanupTestCase().
        PortalAppsThemeReader reader(QDBusConnection::connectToBus(bus_.address(), "client-side"));
        const AppsThemeRead read = QCoro::waitFor(reader.read());
        QCOMPARE(read.kind, Kind::Value);
        QCOMPARE(read.theme, theme);
        // Exactly one request per read, for this namespace and key.
        QCOMPARE(portal.asked, QStringList{"org.freedesktop.appearance/color-scheme"});
        QVERIFY(g_messages.isEmpty());

        // The connection outlives this function and would keep the name. Giving it up lets the
        // next row register again and leaves no portal for the test that needs it absent.
        portalSide.unregisterService("org.freedesktop.portal.Desktop");
        portalSide.unregisterObject("/org/freedesktop/portal/desktop");
    }

    void portalAbsentIsUnknownAndLoggedOnce()
    {
        if (bus_.address().isEmpty())
            QSKIP("no dbus-daemon to run a private bus");
        PortalAppsThemeReader reader(QDBusConnection::connectToBus(bus_.address(), "client-side"), 2s);
        // One reader is asked three times: each answer is NoValue, but only one message may be
        // logged.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(QCoro::waitFor(reader.read()).kind, Kind::NoValue);
        QCOMPARE(g_messages.size(), 1);
        QVERIFY2(g_messages.first().contains("unknown"), qPrintable(g_messages.first()));
    }

    void noSessionBusIsUnknownAndLoggedOnce()
    {
        // No socket exists at this path, so the reader gets a connection that is not connected.
        // This needs no bus daemon, hence no skip.
        PortalAppsThemeReader reader(QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "no-bus"));
        for (int i = 0; i < 3; ++i)
            QCOMPARE(QCoro::waitFor(reader.read()).kind, Kind::NoValue);
        QCOMPARE(g_messages, QStringList{"apps theme: the desktop colour scheme is unknown (no session bus)"});
        QDBusConnection::disconnectFromBus("no-bus");
    }
};

QTEST_GUILESS_MAIN(AppsThemeReaderTest)
#include "AppsThemeReaderTest.moc"
