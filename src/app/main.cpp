// The process entry: prepares the process and shows the root.

#include "app/FirstFrameProbe.h"
#include "app/LibrarySearch.h"
#include "app/Root.h"
#include "app/Startup.h"
#include "core/Memory.h"
#include "core/Worker.h"
#include "platform/Paths.h"
#include "ui/AppFonts.h"

#include <QCoroFuture>
#include <QCoroTask>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlApplicationEngine>
#include <QQmlComponent>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

namespace {

struct Process {
    std::unique_ptr<tarvex::Root> root;
    std::unique_ptr<QQmlApplicationEngine> engine;
    // The window's types, loaded ahead (a child of the engine).
    QPointer<QQmlComponent> preload;
};

// Start-up in order; nothing else runs before the first frame. `fonts`:
// the window's typefaces, registered on a worker meanwhile.
QCoro::Task<void> start(Process& process, QFuture<tarvex::AppFonts> fonts)
{
    // 2 to 4. Identification, the engine, the network repair (at most 10 s).
    QCoro::Task<void> preparing = tarvex::prepareProcess();
    co_await preparing;
    // 5. The root and its window.
#ifdef TARVEX_BENCH_CLIENT
    // The start-up benchmark's build of the client talks to the stand-in
    // backend that the benchmark started; the shipped client never reads this.
    tarvex::Root::Options options;
    options.fallbackFronts = {};
    options.account.builtInBaseUrl = qEnvironmentVariable("TARVEX_BENCH_API_BASE_URL");
    process.root = std::make_unique<tarvex::Root>(tarvex::Paths::system(), options);
#else
    process.root = std::make_unique<tarvex::Root>(tarvex::Paths::system());
#endif
    co_await fonts;
    // A returning user's connect screen comes with its server in the first frame.
    co_await process.root->firstPageReady();
    process.root->show(*process.engine, fonts.result());
    if (process.preload)
        process.preload->deleteLater();
    if (process.engine->rootObjects().isEmpty()) {
        QCoreApplication::exit(1);
        co_return;
    }
    if (qEnvironmentVariableIsSet("TARVEX_BENCH_FIRST_FRAME")) {
        tarvex::reportFirstFrame(*process.engine);
        // The sign-in screen as it is used: its fields and its button.
        tarvex::reportFirstFrameWith(*process.engine,
                                     {QStringLiteral("loginScreen"), QStringLiteral("login-email"),
                                      QStringLiteral("login-password"), QStringLiteral("login-submit")},
                                     "LOGIN_FRAME");
        // The connect screen as it is used: its button, its location chip
        // and the card of the active server.
        tarvex::reportFirstFrameWith(*process.engine,
                                     {QStringLiteral("connectScreen"), QStringLiteral("connect-power"),
                                      QStringLiteral("connect-location"), QStringLiteral("connect-trust-card")},
                                     "CONNECT_FRAME");
    }
}

} // namespace

int main(int argc, char* argv[])
{
#ifdef _WIN32
    // Before anything loads a library by name (the engine's fallback, Qt's
    // plugins and their dependencies).
    const bool librarySearchRestricted = tarvex::restrictLibrarySearch();
    // MinGW's runtime frees a thread's thread-locals before it runs their
    // destructors, so the one with a destructor that Qt's regular expressions
    // make for their compiled matcher on each thread crashes at the exit of a
    // worker thread that matched one. Interpreted matching makes none.
    qputenv("QT_ENABLE_REGEXP_JIT", "0");
#endif
    tarvex::returnLargeBlocksAtOnce();
    // 1. The UI runtime.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tarvex"));
    QGuiApplication::setOrganizationName(QString());
    QQuickStyle::setStyle(QStringLiteral("Material"));
#ifdef _WIN32
    if (!librarySearchRestricted)
        qWarning("the library search could not be limited to the program's and the system's folders");
#endif
    // Reading the faces (some megabytes) and the system's font list takes
    // about as long as steps 2 to 5 before the window: they run side by side.
    QFuture<tarvex::AppFonts> fonts = tarvex::runOnWorker(&tarvex::registerAppFonts);

    Process process;
    // The QML engine (its script heap, its loader thread) is part of the UI
    // runtime too: made while the typefaces are read.
    process.engine = std::make_unique<QQmlApplicationEngine>();
    // The window's QML types are compiled on the engine's loader thread
    // while steps 2 to 4 run, so that step 5's load finds them ready.
    // Nothing is made from them here.
    process.engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    process.preload = new QQmlComponent(process.engine.get(), QUrl(QStringLiteral("qrc:/qt/qml/Tarvex/Main.qml")),
                                        QQmlComponent::Asynchronous, process.engine.get());
    auto startup = start(process, std::move(fonts));
    const int code = app.exec();
    // The window host ends the process; nothing is stopped first.
    process.engine.reset();
    process.root.reset();
    return code;
}
