// The Windows sources of the platform layer for real: the secret store's
// DPAPI cipher, the apps theme read through reg.exe, the application-data
// folder, sleep and wake from the power broadcasts that reach a window, and
// the title bar's dark frame.

#include "platform/AppsThemeReader.h"
#include "platform/HostChannel.h"
#include "platform/Paths.h"
#include "platform/SecretStore.h"
#include "platform/WindowChannel.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include <windows.h>
#include <dwmapi.h>

#include "WineCheck.h"

using namespace tarvex;

namespace {

const QString kPersonalize = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize");

QString systemReg()
{
    // GetSystemDirectoryW returns the length without the closing zero, so n is passed on as the
    // string's length. The full path keeps the search path from deciding which reg.exe runs.
    wchar_t dir[MAX_PATH];
    const UINT n = GetSystemDirectoryW(dir, MAX_PATH);
    return QDir(QString::fromWCharArray(dir, int(n))).filePath(QStringLiteral("reg.exe"));
}

// Sets (or with a negative value deletes) AppsUseLightTheme of this user.
bool setAppsUseLightTheme(int value)
{
    QStringList args;
    if (value < 0)
        args = {"delete", kPersonalize, "/v", "AppsUseLightTheme", "/f"};
    else
        args = {"add", kPersonalize, "/v", "AppsUseLightTheme", "/t", "REG_DWORD", "/d", QString::number(value), "/f"};
    QProcess reg;
    reg.start(systemReg(), args);
    // A delete passes on any normal exit: reg.exe also exits non-zero when the value is already
    // absent, which is the state asked for. An add must exit with 0.
    return reg.waitForFinished(30000) && reg.exitStatus() == QProcess::NormalExit && (value < 0 || reg.exitCode() == 0);
}

// Reads the value through the registry API and not through reg.exe, so the state to restore does
// not depend on the tool. A missing key and a missing value both give nullopt.
std::optional<int> previousSetting()
{
    HKEY key;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize", 0,
                      KEY_READ, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD value = 0;
    // Goes in as the room in value and comes back as the bytes stored. Data longer than a DWORD
    // makes the query fail, which reads as nullopt too.
    DWORD size = sizeof value;
    const LONG r = RegQueryValueExW(key, L"AppsUseLightTheme", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? std::optional<int>(int(value)) : std::nullopt;
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace

class WindowsPlatformTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void dpapiSealsForThisUser()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("support/secrets.bin");
        {
            // The inner scope ends the store before the file is examined, so the checks below rest
            // on what is on disk and not on what the store holds in memory.
            FileSecretStore store(file, makePlatformCipher(dir.filePath("config")));
            QVERIFY(store.write("tarvex.account.refresh_token", "refresh-Ω-secret"));
        }
        // Checked first because readAll gives empty bytes for an absent file, and the two searches
        // below would then pass without having looked at anything.
        QVERIFY(QFile::exists(file));
        QVERIFY(!readAll(file).contains("refresh"));
        QVERIFY(!readAll(file).contains("secret"));
        QCOMPARE(FileSecretStore(file, makePlatformCipher(dir.filePath("config"))).read("tarvex.account.refresh_token"),
                 std::optional<QString>("refresh-Ω-secret"));

        // A blob whose signature (its last bytes) was changed is refused,
        // never half read; so is one cut short.
        auto cipher = makePlatformCipher(QString());
        const std::optional<QByteArray> sealed = cipher->seal("{\"k\":\"v\"}");
        // The first half also guards the dereferences that follow: without a sealed value the test
        // ends here.
        QVERIFY(sealed && !sealed->contains("\"k\""));
        QCOMPARE(cipher->open(*sealed), std::optional<QByteArray>("{\"k\":\"v\"}"));
        QVERIFY(!cipher->open(sealed->left(sealed->size() - 8)));
        // Flips one bit in each of the last 32 bytes in turn, starting from an intact copy each
        // time. For a blob of 200 bytes, at runs from 168 to 199. XOR with a non-zero mask changes
        // the byte whatever it was, and the message names the offset that was wrongly accepted.
        for (qsizetype at = sealed->size() - 32; at < sealed->size(); ++at) {
            QByteArray tampered = *sealed;
            tampered[at] = char(tampered[at] ^ 0x20);
            QVERIFY2(!cipher->open(tampered), qPrintable(QString::number(at)));
        }
        QVERIFY(!cipher->open(QByteArray()));
    }

    void appsThemeThroughTheRegistryTool()
    {
        // Must be read before the first write below, or the guard would put back the test's own
        // value.
        const std::optional<int> before = previousSetting();
        // A failed QVERIFY or QCOMPARE returns from the function, so the user's theme is restored
        // by a guard and not by a last line. An absent value becomes -1, which
        // setAppsUseLightTheme takes as a delete.
        auto restore = qScopeGuard([&] { setAppsUseLightTheme(before.value_or(-1)); });
        std::unique_ptr<AppsThemeReader> reader = makePlatformAppsThemeReader();

        QVERIFY(setAppsUseLightTheme(0));
        // The reader answers through a coroutine; waitFor runs an event loop until it is done.
        AppsThemeRead read = QCoro::waitFor(reader->read());
        QCOMPARE(read.kind, AppsThemeRead::Kind::Value);
        QCOMPARE(read.theme, AppsTheme::Dark);

        QVERIFY(setAppsUseLightTheme(1));
        read = QCoro::waitFor(reader->read());
        QCOMPARE(read.kind, AppsThemeRead::Kind::Value);
        QCOMPARE(read.theme, AppsTheme::Light);

        // No such value: reg.exe exits non-zero and what is known stays.
        QVERIFY(setAppsUseLightTheme(-1));
        read = QCoro::waitFor(reader->read());
        QCOMPARE(read.kind, AppsThemeRead::Kind::NoValue);
    }

    void localAppDataIsTheEnvironmentsFolder()
    {
        const QByteArray saved = qgetenv("LOCALAPPDATA");
        auto restore = qScopeGuard([&] { qputenv("LOCALAPPDATA", saved); });
        qputenv("LOCALAPPDATA", "C:\\Users\\someone\\AppData\\Local\\");
        const Paths paths = Paths::system();
        // The folder comes back with forward slashes and without the trailing one, so the log path
        // below has no doubled separator.
        QCOMPARE(*paths.localAppData, QStringLiteral("C:/Users/someone/AppData/Local"));
        QCOMPARE(*engineLogPath(paths), QStringLiteral("C:/Users/someone/AppData/Local/tarvex/tarvex.log"));
        // On Windows, qputenv with an empty value removes the variable, so this is the case of no
        // folder being set.
        qputenv("LOCALAPPDATA", "");
        QVERIFY(!Paths::system().localAppData);
    }

    // Windows sends WM_POWERBROADCAST to every top-level window; Qt hands it
    // to the native event filter on the window's way in.
    void powerBroadcastsGiveSleepAndWake()
    {
        HostChannel channel;
        attachPlatformSources(channel);
        // Records from here on, so anything the channel emitted while its sources were attached is
        // not counted.
        QSignalSpy calls(&channel, &HostChannel::called);
        QWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const HWND hwnd = reinterpret_cast<HWND>(window.winId());

        // For a window of the same thread, SendMessageW calls the window procedure directly and
        // returns once the message is handled, so the three broadcasts arrive in this order.
        SendMessageW(hwnd, WM_POWERBROADCAST, PBT_APMSUSPEND, 0);
        SendMessageW(hwnd, WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0);
        // Other broadcasts (a power source change) are not sleep or wake.
        SendMessageW(hwnd, WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, 0);
        QCoreApplication::processEvents();
        QStringList methods;
        for (const auto& call : calls)
            methods << call[0].toString();
        // Showing the window may also activate the application, which is no part of this test.
        // Dropping that call leaves an exact comparison, which would catch a third entry or a
        // swapped order.
        methods.removeAll(QStringLiteral("didBecomeActive"));
        QCOMPARE(methods, QStringList({"willSleep", "wake"}));
    }

    void darkTitleBarReachesTheWindow()
    {
        QWindow window;
        window.resize(200, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const HWND hwnd = reinterpret_cast<HWND>(window.winId());
        // The window is not passed to the channel, so the channel must find the one already shown
        // by itself.
        std::unique_ptr<WindowChannel> channel = makePlatformWindowChannel();

        // Starts as the opposite of what is expected, so TRUE below can only come from the window
        // manager.
        BOOL dark = FALSE;
        channel->setDarkTitleBar(true);
        const HRESULT got = DwmGetWindowAttribute(hwnd, 20 /* DWMWA_USE_IMMERSIVE_DARK_MODE */, &dark, sizeof dark);
        if (FAILED(got))
            TARVEX_SKIP_UNDER_WINE("the window manager's attributes (DwmGetWindowAttribute)");
        // Reached after a failed query only where the macro did not skip; there the failure
        // counts.
        QVERIFY(SUCCEEDED(got));
        QCOMPARE(dark, TRUE);
        channel->setDarkTitleBar(false);
        QVERIFY(SUCCEEDED(DwmGetWindowAttribute(hwnd, 20, &dark, sizeof dark)));
        QCOMPARE(dark, FALSE);
    }
};

int main(int argc, char** argv)
{
    // Real native windows: the power broadcasts and the frame need them.
    qputenv("QT_QPA_PLATFORM", "windows");
    // The platform plugin is chosen while the application object is built, so the variable above
    // must be set before this line.
    QGuiApplication app(argc, argv);
    WindowsPlatformTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowsPlatformTest.moc"
