// The whole client in a profile of its own, signed in to the backend at the
// given address as the demo account, then connected (or left disconnected
// with --disconnected). Prints "READY" once there and then idles; the idle
// benchmark measures it from outside.
//
//   idle_client <backend-api-url> <engine-folder> [--disconnected]

#include "account/AccountProvider.h"
#include "app/Root.h"
#include "engine/TarvexFFI.h"
#include "platform/Paths.h"
#include "tunnel/TunnelProvider.h"

#include <QCoroTask>
#include <QCoroTimer>
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <memory>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;

namespace {

struct Client {
    QTemporaryDir profile;
    std::unique_ptr<Root> root;
    std::unique_ptr<QQmlApplicationEngine> engine;
};

QCoro::Task<void> run(Client& c, bool connect)
{
    AccountProvider* account = c.root->account();
    const bool signedIn = co_await account->login(QStringLiteral("demo@tarvex.test"), QStringLiteral("en"),
                                                  QStringLiteral("tarvex-demo-2026"));
    if (!signedIn) {
        std::fprintf(stderr, "idle_client: sign-in failed\n");
        QCoreApplication::exit(1);
        co_return;
    }
    TunnelProvider* tunnel = c.root->tunnel();
    // The binder hands the account's servers to the tunnel after the first frame.
    for (int i = 0; i < 200 && !tunnel->activeConfig(); ++i) {
        QTimer wait;
        wait.setSingleShot(true);
        wait.start(50);
        co_await wait;
    }
    if (connect) {
        co_await tunnel->connect();
        if (tunnel->state() != TunnelState::Connected) {
            std::fprintf(stderr, "idle_client: connect failed: %s\n", qPrintable(tunnel->lastErrorText()));
            QCoreApplication::exit(1);
            co_return;
        }
    }
    std::printf("READY\n");
    std::fflush(stdout);
    // How many frames the idle window draws, for reading the figure.
    if (qEnvironmentVariableIsSet("TARVEX_IDLE_COUNT_FRAMES")) {
        auto* window = qobject_cast<QQuickWindow*>(c.engine->rootObjects().value(0));
        auto* frames = new int(0);
        QObject::connect(window, &QQuickWindow::frameSwapped, window, [frames] { ++*frames; }, Qt::DirectConnection);
        auto* report = new QTimer(window);
        QObject::connect(report, &QTimer::timeout, window, [frames] {
            std::fprintf(stderr, "frames in 10 s: %d\n", *frames);
            *frames = 0;
        });
        report->start(10000);
    }
}

} // namespace

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <backend-api-url> <engine-folder> [--disconnected]\n", argv[0]);
        return 2;
    }
    const bool connect = !(argc > 3 && qstrcmp(argv[3], "--disconnected") == 0);
    TarvexFFI::setLocation({QString::fromLocal8Bit(argv[2]), QStringLiteral("libtarvex.so"), QStringLiteral("tarvex")});
    TarvexFFI::init();

    Client c;
    Root::Options options;
    options.fallbackFronts = {};
    options.account.builtInBaseUrl = QString::fromLocal8Bit(argv[1]);
    c.root = std::make_unique<Root>(Paths::under(c.profile.path()), options);
    c.engine = std::make_unique<QQmlApplicationEngine>();
    c.root->show(*c.engine);
    if (c.engine->rootObjects().isEmpty())
        return 1;
    auto task = run(c, connect);
    const int code = app.exec();
    c.engine.reset();
    c.root.reset();
    return code;
}
