// Makes what the returning user's start is measured with:
//
//   startup_profile seed <demo-seed.json> <out.json> <servers>
//     the stand-in backend's demo seed with <servers> servers in place of
//     its own (loopback addresses that nothing listens on);
//   startup_profile prepare <api-base-url>
//     a profile in $XDG_DATA_HOME / $XDG_CONFIG_HOME signed in as the demo
//     user against that backend, with the account's servers synced into the
//     saved server list, written out as the client leaves it.

#include "account/AccountConfigBinder.h"
#include "account/AccountProvider.h"
#include "app/Root.h"
#include "engine/TarvexFFI.h"
#include "tunnel/TunnelProvider.h"

#include "core/Json.h"

#include <QCoroTask>
#include <QDeadlineTimer>
#include <QFile>
#include <QGuiApplication>
#include <QNetworkProxy>

#include <cstdio>
#include <functional>

using namespace tarvex;

namespace {

int makeSeed(const QString& demoPath, const QString& outPath, int count)
{
    QFile in(demoPath);
    if (!in.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", qPrintable(demoPath));
        return 1;
    }
    Json seed = json::parse(QString::fromUtf8(in.readAll()));
    const char* countries[][2] = {{"DE", "Frankfurt"}, {"NL", "Amsterdam"}, {"FI", "Helsinki"}, {"US", "New York"},
                                  {"JP", "Tokyo"},     {"SE", "Stockholm"}, {"FR", "Paris"},    {"GB", "London"}};
    Json servers = Json::array();
    for (int i = 0; i < count; ++i) {
        const auto& [country, city] = countries[i % 8];
        const std::string id = "bench-" + std::to_string(i);
        servers.push_back(Json{{"id", id},
                               {"country", country},
                               {"region", "europe"},
                               {"city", city},
                               // A refused connect: nothing listens there, and the
                               // stand-in opens no listener for it.
                               {"host", "127.0.0.1:" + std::to_string(20000 + i)},
                               {"reachable", false},
                               {"hostname", "n" + std::to_string(i) + ".nodes.tarvex.test"},
                               {"score", 50 + i % 50},
                               {"jurisdiction", country},
                               {"traffic_log_enabled", false},
                               {"traffic_log_retention_days", 0}});
    }
    seed["servers"] = servers;
    QFile out(outPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(outPath));
        return 1;
    }
    out.write(QByteArray::fromStdString(json::write(seed)));
    return 0;
}

bool spinUntil(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

int prepare(const QString& apiBaseUrl)
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy);
    TarvexFFI::init();
    Root::Options options;
    options.fallbackFronts = {};
    options.account.builtInBaseUrl = apiBaseUrl;
    auto root = std::make_unique<Root>(Paths::system(), options);
    AccountProvider* account = root->account();
    if (!spinUntil([&] { return account->loaded(); }, 10000)) {
        std::fprintf(stderr, "the account did not load\n");
        return 1;
    }
    if (!account->hasSession()) {
        bool signedIn = false;
        bool ended = false;
        auto flow = [](AccountProvider* a, bool& ok, bool& end) -> QCoro::Task<void> {
            QCoro::Task<bool> login =
                a->login(QStringLiteral("demo@tarvex.test"), QStringLiteral("en"), QStringLiteral("tarvex-demo-2026"));
            ok = co_await login;
            end = true;
        };
        auto running = flow(account, signedIn, ended);
        if (!spinUntil([&] { return ended; }, 30000) || !signedIn) {
            std::fprintf(stderr, "sign-in failed\n");
            return 1;
        }
    }
    // The gate shows the main window, whose binder syncs the account's servers.
    TunnelProvider* tunnel = root->tunnel();
    if (!spinUntil([&] { return root->binder() && root->binder()->lastKey() && tunnel->configs().size() > 100; },
                   60000)) {
        std::fprintf(stderr, "the account's servers did not reach the server list\n");
        return 1;
    }
    tunnel->whenStored().waitForFinished();
    std::printf("profile ready: %zu servers\n", tunnel->configs().size());
    // The stores write their last state as the root goes.
    root.reset();
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const QStringList args = [&] {
        QStringList out;
        for (int i = 1; i < argc; ++i)
            out << QString::fromLocal8Bit(argv[i]);
        return out;
    }();
    if (args.size() == 4 && args[0] == QLatin1String("seed")) {
        QCoreApplication app(argc, argv);
        return makeSeed(args[1], args[2], args[3].toInt());
    }
    if (args.size() == 2 && args[0] == QLatin1String("prepare")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        // The client's own folders.
        QGuiApplication::setApplicationName(QStringLiteral("tarvex"));
        QGuiApplication::setOrganizationName(QString());
        return prepare(args[1]);
    }
    std::fprintf(stderr, "usage: %s seed <demo.json> <out.json> <servers> | prepare <api-base-url>\n", argv[0]);
    return 2;
}
