// The rules of the devices and sessions rows: the platform icon table and its
// order, the names of records without one, a session's second line, and the
// message of a failed load.

#include "backend/BackendErrors.h"
#include "backend/HttpTypes.h"
#include "l10n/L10n.h"
#include "ui/LoadFailure.h"
#include "ui/screens/devices/DevicesRules.h"

#include <QTest>
#include <QUrl>

using namespace tarvex;

// addColumn and QFETCH carry the exception through Qt's meta-type system, so the type is declared
// to it here. The macro specialises a Qt template and must stay at global scope, outside the
// unnamed namespace.
Q_DECLARE_METATYPE(std::exception_ptr)

namespace {

// A fixed present in milliseconds, handed to sessionMeta as its clock, so the ages in the table
// don't depend on when the test runs.
constexpr qint64 kNow = 1'800'000'000'000;
// Takes seconds while kNow is in milliseconds: ago(5 * 60) lies 300,000 ms before kNow and reads
// "5m ago".
QDateTime ago(qint64 seconds) { return QDateTime::fromMSecsSinceEpoch(kNow - seconds * 1000, Qt::UTC); }

} // namespace

// Checks plain functions with no account or backend behind them. Each slot ending in _data fills a
// table, and Qt Test runs the slot of the same name once per row; a column name in QFETCH or QTEST
// must match the one given to addColumn.
class DevicesRulesTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;
    const AppLocalizations& en() { return l10n->messages(); }

private Q_SLOTS:
    // Runs once, before the first test slot. en() dereferences this pointer, and the expected
    // texts are English literals.
    void initTestCase() { l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")}); }

    void platformIcon_data()
    {
        QTest::addColumn<QString>("agent");
        QTest::addColumn<QString>("icon");
        // Several agents match more than one platform, and these rows pin which wins: this one
        // also contains "Linux", and the iPhone one contains "Mac OS X".
        QTest::newRow("android before linux") << "Mozilla/5.0 (Linux; Android 14; Pixel 8)" << "phone_android";
        QTest::newRow("iphone before mac") << "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X)" << "phone_iphone";
        // Holds both "iOS" and "iPad" and gets the phone icon; the next agent has "iPad" but no
        // "iOS" and gets the tablet. Swapping those two checks would break this row.
        QTest::newRow("ios before ipad") << "iPad; iOS 17" << "phone_iphone";
        QTest::newRow("ipad before mac") << "Mozilla/5.0 (iPad; CPU OS 17_0 like Mac OS X)" << "tablet_mac";
        QTest::newRow("macintosh") << "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)" << "laptop_mac";
        QTest::newRow("windows, any case") << "TARVEX-WINDOWS/1.4.0" << "laptop_windows";
        QTest::newRow("linux") << "tarvex-linux/1.4.0" << "laptop_chromebook";
        QTest::newRow("none of them") << "curl/8.0" << "devices_other";
        QTest::newRow("empty") << "" << "devices_other";
    }
    void platformIcon()
    {
        QFETCH(QString, agent);
        QTEST(devices::platformIcon(agent), "icon");
    }

    void names()
    {
        QCOMPARE(devices::deviceName(QString(), en()), QStringLiteral("Unnamed device"));
        QCOMPARE(devices::deviceName(QStringLiteral("Pixel 8"), en()), QStringLiteral("Pixel 8"));
        QCOMPARE(devices::sessionName(QString(), en()), QStringLiteral("Unknown session"));
        QCOMPARE(devices::sessionName(QStringLiteral("Windows"), en()), QStringLiteral("Windows"));
        // The confirmation names the stand-in too.
        QCOMPARE(en().deviceRevokeBody(devices::deviceName(QString(), en())),
                 QStringLiteral("The record for Unnamed device will be removed; the next connection will re-register it."));
    }

    void sessionMeta_data()
    {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QDateTime>("created");
        QTest::addColumn<QDateTime>("lastUsed"); // invalid: absent
        QTest::addColumn<QString>("meta");
        // The last use wins over the creation time when both are known: 5 minutes, not 3 days.
        QTest::newRow("address and last use") << "203.0.113.7" << ago(3 * 86400) << ago(5 * 60) << "203.0.113.7 \u00B7 5m ago";
        QTest::newRow("no last use: creation") << "203.0.113.7" << ago(2 * 3600) << QDateTime() << "203.0.113.7 \u00B7 2h ago";
        // With an empty address the separator goes too, leaving the age alone. 45 seconds is still
        // under a minute, hence "just now".
        QTest::newRow("no address") << "" << ago(86400 * 4) << ago(45) << "just now";
        QTest::newRow("neither") << "" << ago(86400 * 2) << QDateTime() << "2d ago";
    }
    void sessionMeta()
    {
        QFETCH(QString, ip);
        QFETCH(QDateTime, created);
        QFETCH(QDateTime, lastUsed);
        // The table column holds a plain QDateTime, so an invalid one stands for absence and is
        // turned into the empty optional that sessionMeta takes.
        const std::optional<QDateTime> last = lastUsed.isValid() ? std::optional(lastUsed) : std::nullopt;
        QTEST(devices::sessionMeta(ip, created, last, kNow, en()), "meta");
    }

    void loadFailure_data()
    {
        QTest::addColumn<std::exception_ptr>("failure");
        QTest::addColumn<QString>("key");
        const QUrl url(QStringLiteral("http://127.0.0.1/api/v1/me/devices"));
        QTest::newRow("network") << std::make_exception_ptr(HttpFailure(HttpFailure::Kind::Connection, "refused", url))
                                 << "errNetworkError";
        QTest::newRow("server, body kept out")
            << std::make_exception_ptr(ApiException(QStringLiteral("HTTP 502: <html>bad gateway</html>"), 502))
            << "errServerError";
        QTest::newRow("refused token") << std::make_exception_ptr(AuthException(QStringLiteral("refresh_rejected"), 401))
                                       << "errSessionExpired";
        // Same exception type as the 404 row below, so the status has to decide: 401 means an
        // expired session, 404 an unexpected error.
        QTest::newRow("401 after the retry") << std::make_exception_ptr(ApiException(QStringLiteral("unauthorized"), 401))
                                             << "errSessionExpired";
        QTest::newRow("client error") << std::make_exception_ptr(ApiException(QStringLiteral("not_found"), 404))
                                      << "errUnexpectedError";
        QTest::newRow("unreadable reply") << std::make_exception_ptr(FormatFailure("not JSON")) << "errUnexpectedError";
    }
    void loadFailure()
    {
        QFETCH(std::exception_ptr, failure);
        // Compares the name of the message, not its translated text, so rewording a translation
        // doesn't break the table.
        QTEST(loadFailureMessage(failure).name(), "key");
    }
};

QTEST_GUILESS_MAIN(DevicesRulesTest)
#include "DevicesRulesTest.moc"
