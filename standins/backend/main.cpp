// tarvex-standin-backend: the stand-in account backend as a process, for the
// local run. Listens on 127.0.0.1 only.

#include "StandinBackend.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTcpServer>
#include <QTcpSocket>

#include <cstdio>
#include <memory>
#include <vector>

using tarvex::standin::Mount;
using tarvex::standin::StandinBackend;

// Checks the options, seeds the backend, starts it, opens the extra loopback listeners and then
// runs the event loop. A bad option value ends with exit code 2, a failed seed or listen with 1,
// so a calling script can tell them apart.
int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tarvex-standin-backend"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Stand-in account backend on 127.0.0.1"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"), QStringLiteral("Port to listen on (0: any free port)."),
                                        QStringLiteral("N"), QStringLiteral("18480"));
    const QCommandLineOption seedOption(QStringLiteral("seed"), QStringLiteral("JSON file with the initial state."),
                                        QStringLiteral("file"));
    const QCommandLineOption mountOption(QStringLiteral("mount"),
                                         QStringLiteral("Where the routes are served: both (default), api or root."),
                                         QStringLiteral("where"), QStringLiteral("both"));
    const QCommandLineOption testApiOption(QStringLiteral("test-api"), QStringLiteral("Enable the /__test/... control routes."));
    parser.addOptions({portOption, seedOption, mountOption, testApiOption});
    // Handles --help and unknown options by itself and ends the process in those cases, so the
    // code below sees only options that were parsed.
    parser.process(app);

    bool portOk = false;
    const uint port = parser.value(portOption).toUInt(&portOk);
    // The range check has to come before the cast to quint16 below, which would wrap: 70000 would
    // quietly become 4464.
    if (!portOk || port > 65535) {
        std::fprintf(stderr, "tarvex-standin-backend: --port needs a number from 0 to 65535\n");
        return 2;
    }
    const QString mountText = parser.value(mountOption);
    Mount mount = Mount::Both;
    if (mountText == QLatin1String("api"))
        mount = Mount::ApiOnly;
    else if (mountText == QLatin1String("root"))
        mount = Mount::RootOnly;
    else if (mountText != QLatin1String("both")) {
        std::fprintf(stderr, "tarvex-standin-backend: --mount is both, api or root\n");
        return 2;
    }

    StandinBackend backend;
    const QString seedPath = parser.isSet(seedOption) ? parser.value(seedOption) : StandinBackend::demoSeedPath();
    QString error;
    // Seeding comes before start() so that the first request already finds its accounts, and a
    // broken seed file ends the process before the port is opened.
    if (!backend.seedFromFile(seedPath, &error)) {
        std::fprintf(stderr, "tarvex-standin-backend: %s\n", qPrintable(error));
        return 1;
    }
    backend.setTestApiEnabled(parser.isSet(testApiOption));
    if (!backend.start(quint16(port), mount)) {
        std::fprintf(stderr, "tarvex-standin-backend: cannot listen on 127.0.0.1:%u\n", port);
        return 1;
    }
    // The catalogue's servers point at loopback ports; listen on those (accept
    // and close) so connection tests of the local run find them up, except
    // for servers the seed marks "reachable": false.
    std::vector<std::unique_ptr<QTcpServer>> nodeListeners;
    for (const auto& server : backend.state().servers) {
        const QString host = QString::fromStdString(server.value("host", std::string()));
        if (!server.value("reachable", true) || !host.startsWith(QLatin1String("127.0.0.1:")))
            continue;
        const quint16 nodePort = quint16(host.mid(10).toUInt());
        // The comparison uses backend.port() and not the option, because with --port 0 the system
        // picks the port.
        if (nodePort == 0 || nodePort == backend.port())
            continue;
        auto listener = std::make_unique<QTcpServer>();
        // A port that cannot be opened, for example because another program has it, is left out;
        // the backend itself still runs.
        if (!listener->listen(QHostAddress::LocalHost, nodePort))
            continue;
        // The lambda needs a plain pointer because the unique_ptr is moved into the vector below.
        // The server object stays where it is, and the vector keeps it alive until main returns.
        QTcpServer* raw = listener.get();
        QObject::connect(raw, &QTcpServer::newConnection, raw, [raw] {
            // One signal can stand for several waiting connections, so the queue is emptied each
            // time. deleteLater is connected before the disconnect, which may finish at once.
            while (QTcpSocket* socket = raw->nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                socket->disconnectFromHost();
            }
        });
        nodeListeners.push_back(std::move(listener));
    }

    std::printf("tarvex-standin-backend: listening on %s (API at %s%s)\n", qPrintable(backend.rootBaseUrl()),
                qPrintable(mount == Mount::RootOnly ? backend.rootBaseUrl() : backend.apiBaseUrl()),
                backend.testApiEnabled() ? ", test API on" : "");
    // exec() blocks from here on. With stdout going to a pipe the line would otherwise stay in the
    // buffer, and a script waiting for it would hang.
    std::fflush(stdout);
    return app.exec();
}
