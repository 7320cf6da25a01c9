// A returning user's start: the first frame that shows the card of the active
// server holds the stored active server, with the power button and the
// location chip, and the thousands of servers read after it move nothing on
// the screen. At both window sizes.

#include "e2e/AccessibilityWalk.h"
#include "e2e/LayoutCheck.h"
#include "e2e/ScreenSteps.h"

#include "tunnel/TunnelProvider.h"

#include <QFile>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace tarvex::test;

namespace {

constexpr int kServers = 2000;
// Not the first one: the card must be the stored active server's, not whichever comes first.
constexpr int kActive = 1234;

// The demo account with `count` servers of its own in place of the seed's.
void seedServers(BackendFixture& backend, int count)
{
    QFile f(standin::StandinBackend::demoSeedPath());
    QVERIFY(f.open(QIODevice::ReadOnly));
    Json seed = json::parse(QString::fromUtf8(f.readAll()));
    const char* cities[][2] = {{"DE", "Frankfurt"}, {"NL", "Amsterdam"}, {"FI", "Helsinki"}, {"JP", "Tokyo"}};
    Json servers = Json::array();
    for (int i = 0; i < count; ++i) {
        const auto& [country, city] = cities[i % 4];
        servers.push_back(Json{{"id", "many-" + std::to_string(i)},
                               {"country", country},
                               {"region", "europe"},
                               {"city", city},
                               {"host", "127.0.0.1:" + std::to_string(30000 + i)},
                               {"reachable", false},
                               {"hostname", "m" + std::to_string(i) + ".nodes.tarvex.test"},
                               {"score", 50},
                               {"jurisdiction", country},
                               {"traffic_log_enabled", false},
                               {"traffic_log_retention_days", 0}});
    }
    seed["servers"] = servers;
    backend.backend.seed(seed);
}

// What the window holds of the connect screen in one frame, taken as the
// render thread takes the scene (the UI thread waits meanwhile).
struct Look {
    bool card = false;
    bool power = false;
    bool location = false;
    QString exit;
    QRectF cardRect, powerRect, locationRect;
    bool listRead = false;
};

Look lookAt(const AppFixture& app)
{
    Look look;
    const auto rect = [](QQuickItem* item) { return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())); };
    if (QQuickItem* card = app.find(QStringLiteral("connect-trust-card"))) {
        look.card = true;
        look.cardRect = rect(card);
    }
    if (QQuickItem* power = app.find(QStringLiteral("connect-power"))) {
        look.power = true;
        look.powerRect = rect(power);
    }
    if (QQuickItem* location = app.find(QStringLiteral("connect-location"))) {
        look.location = true;
        look.locationRect = rect(location);
    }
    if (QQuickItem* exit = app.find(QStringLiteral("trust-exit")))
        look.exit = exit->property("text").toString();
    const TunnelProvider* tunnel = app.root->tunnel();
    look.listRead = !tunnel->serversLoading() && int(tunnel->configs().size()) == kServers;
    return look;
}

bool near(const QRectF& a, const QRectF& b)
{
    return std::abs(a.x() - b.x()) < 0.5 && std::abs(a.y() - b.y()) < 0.5 && std::abs(a.width() - b.width()) < 0.5
        && std::abs(a.height() - b.height()) < 0.5;
}

QString describe(const QRectF& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

} // namespace

class ReturningStartTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstFrameHoldsTheActiveServer_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << QSize(1024, 720);
        QTest::newRow("narrow") << QSize(480, 800);
    }
    void firstFrameHoldsTheActiveServer()
    {
        QFETCH(QSize, size);
        auto app = std::make_unique<AppFixture>([](BackendFixture& backend) { seedServers(backend, kServers); });
        QVERIFY(app->ready());
        QVERIFY(signInAsDemo(*app));
        TunnelProvider* tunnel = app->root->tunnel();
        QVERIFY(AppFixture::waitUntil([&] { return int(tunnel->configs().size()) == kServers; }, 30000));
        QCoro::Task<void> selecting = tunnel->selectConfig(kActive);
        QVERIFY(AppFixture::waitUntil([&] { return tunnel->activeIndex() == kActive; }));
        const QString expected = TunnelProvider::configLabel(tunnel->configs()[kActive]);
        // What comes from the backend after the first frame (the catalogue
        // adds the city's row to the card, the banners push it down) is
        // shown when it arrives; this start is about the stored list alone.
        for (const char* route : {"/v1/locations", "/v1/me", "/v1/me/billing/subscription", "/v1/me/announcements",
                                  "/v1/public/updates/:platform"})
            app->backend.backend.setFault(QString::fromLatin1(route), standin::Fault::silent());

        app->restart(size);
        tunnel = nullptr; // went with the first run's root
        // The first frame that shows the connect screen, as drawn: its card is there.
        auto first = std::make_shared<std::optional<Look>>();
        auto guard = std::make_shared<std::mutex>();
        AppFixture* fixture = app.get();
        QObject::connect(app->window(), &QQuickWindow::beforeSynchronizing, app->window(), [fixture, first, guard] {
            std::lock_guard lock(*guard);
            if (!*first && fixture->find(QStringLiteral("connect-power")))
                *first = lookAt(*fixture);
        }, Qt::DirectConnection);
        QVERIFY(app->onDisplay());
        const bool cardShown = AppFixture::waitUntil([&] {
            std::lock_guard lock(*guard);
            return first->has_value();
        });
        QVERIFY(cardShown);
        const Look shown = [&] {
            std::lock_guard lock(*guard);
            return **first;
        }();
        QVERIFY2(shown.card, "the connect screen's first frame came without the active server's card");
        QVERIFY2(shown.power && shown.location, "the card came before the button and the chip");
        // The stored active server, however much of the list was read by then.
        QCOMPARE(shown.exit, expected);

        // The whole list arrives after it, if it has not yet, and nothing moves.
        QVERIFY(AppFixture::waitUntil([&] { return lookAt(*app).listRead; }, 30000));
        QVERIFY(app->settle());
        const Look read = lookAt(*app);
        QCOMPARE(read.exit, expected);
        QCOMPARE(app->root->tunnel()->activeIndex(), kActive);
        QVERIFY2(near(shown.cardRect, read.cardRect),
                 qPrintable("the card moved: " + describe(shown.cardRect) + " then " + describe(read.cardRect)));
        QVERIFY2(near(shown.powerRect, read.powerRect),
                 qPrintable("the power button moved: " + describe(shown.powerRect) + " then " + describe(read.powerRect)));
        QVERIFY2(near(shown.locationRect, read.locationRect),
                 qPrintable("the location chip moved: " + describe(shown.locationRect) + " then "
                            + describe(read.locationRect)));
        photograph(*app, QStringLiteral("returning-connect-%1x%2").arg(size.width()).arg(size.height()));
        TARVEX_VERIFY_LAYOUT(*app, "the connect screen of a returning start");
    }
};

QTEST_MAIN(ReturningStartTest)
#include "ReturningStartTest.moc"
