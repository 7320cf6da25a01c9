// What the scanner accepts per mode, the sign-in nonce parser and the server
// link parser, as tables.

#include "ui/screens/qrscan/QrScanRules.h"

#include <QTest>

using namespace tarvex;

Q_DECLARE_METATYPE(tarvex::QrScanMode)
Q_DECLARE_METATYPE(tarvex::ServerLink::Outcome)

class QrScanRulesTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void modes_data()
    {
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QString>("loginNonce");
        QTest::addColumn<QString>("either");
        const QString link = QStringLiteral("tarvex://u:k@h");
        const QString login = QStringLiteral("tarvex-login://?n=x");
        QTest::newRow("link first, sign-in second") << QStringList{link, login} << login << link;
        QTest::newRow("sign-in only") << QStringList{login} << login << login;
        QTest::newRow("link only") << QStringList{link} << "" << link;
        QTest::newRow("capital scheme") << QStringList{QStringLiteral("TARVEX-LOGIN://?n=x"), QStringLiteral("Tarvex://u:k@h")}
                                        << "" << "";
        QTest::newRow("empty and foreign skipped")
            << QStringList{QString(), QStringLiteral("https://x"), QStringLiteral(" tarvex://u:k@h"), login} << login << login;
        QTest::newRow("nothing") << QStringList{} << "" << "";
    }
    void modes()
    {
        QFETCH(QStringList, codes);
        QFETCH(QString, loginNonce);
        QFETCH(QString, either);
        QCOMPARE(firstAccepted(QrScanMode::LoginNonce, codes).value_or(QString()), loginNonce);
        QCOMPARE(firstAccepted(QrScanMode::Either, codes).value_or(QString()), either);
    }

    void nonce_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("nonce");
        QTest::newRow("payload") << "tarvex-login://?n=a+b%2Fc" << "a b/c";
        QTest::newRow("UTF-8 escapes") << "tarvex-login://?n=%C3%A9" << QString::fromUtf8("é");
        QTest::newRow("host and path before the query") << "tarvex-login://host/path?x=1&n=abc" << "abc";
        QTest::newRow("first of two") << "tarvex-login://?n=one&n=two" << "one";
        QTest::newRow("empty value") << "tarvex-login://?n=" << "";
        QTest::newRow("no value") << "tarvex-login://?m=1" << "";
        QTest::newRow("capital scheme") << "TARVEX-LOGIN://?n=abc" << "";
        QTest::newRow("a server link") << "tarvex://u:k@h?n=abc" << "";
    }
    void nonce()
    {
        QFETCH(QString, text);
        QFETCH(QString, nonce);
        QCOMPARE(parseQrLoginNonce(text).value_or(QString()), nonce);
    }

    void serverLink_data()
    {
        using O = ServerLink::Outcome;
        QTest::addColumn<QString>("text");
        QTest::addColumn<O>("outcome");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sni");
        QTest::newRow("full link, host lower-cased") << "tarvex://u1:k1@Host.Example:8443?sni=s.example" << O::Config
                                                     << "host.example:8443" << "u1" << "k1" << "s.example";
        QTest::newRow("several colons") << "tarvex://a:b:c@h" << O::Config << "h:443" << "a" << "c" << defaultSniHost();
        QTest::newRow("capital scheme") << "TARVEX://u:k@h" << O::Config << "h:443" << "u" << "k" << defaultSniHost();
        QTest::newRow("port 0 means 443") << "tarvex://u:k@h:0" << O::Config << "h:443" << "u" << "k" << defaultSniHost();
        QTest::newRow("IPv6 host") << "tarvex://u:k@[2001:db8::1]:9000" << O::Config << "2001:db8::1:9000" << "u" << "k"
                                   << defaultSniHost();
        QTest::newRow("user info as written") << "tarvex://u%41:k%2B@h" << O::Config << "h:443" << "u%41" << "k%2B"
                                              << defaultSniHost();
        QTest::newRow("no key") << "tarvex://onlyuser@h" << O::Invalid << "" << "" << "" << "";
        QTest::newRow("empty user") << "tarvex://:k@h" << O::Invalid << "" << "" << "" << "";
        QTest::newRow("no user info") << "tarvex://h:443" << O::Invalid << "" << "" << "" << "";
        QTest::newRow("empty host") << "tarvex://u:k@:443" << O::Invalid << "" << "" << "" << "";
        QTest::newRow("port above 65535") << "tarvex://u:k@h:70000" << O::Unreadable << "" << "" << "" << "";
        QTest::newRow("bad DNS") << "tarvex://u:k@h?dns=dns.example" << O::Invalid << "" << "" << "" << "";
        QTest::newRow("DNS with a bad port") << "tarvex://u:k@h?dns=1.1.1.1:0" << O::Invalid << "" << "" << "" << "";
        QTest::newRow("another scheme") << "https://u:k@h" << O::NotALink << "" << "" << "" << "";
        QTest::newRow("not a URI, other scheme") << "hello world" << O::NotALink << "" << "" << "" << "";
        QTest::newRow("broken tarvex URI") << "tarvex://u:k@h:port" << O::Unreadable << "" << "" << "" << "";
    }
    void serverLink()
    {
        QFETCH(QString, text);
        QFETCH(ServerLink::Outcome, outcome);
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, key);
        QFETCH(QString, sni);
        const ServerLink link = parseServerLink(text);
        QCOMPARE(link.outcome, outcome);
        if (outcome == ServerLink::Outcome::Unreadable)
            QVERIFY(!link.error.isEmpty());
        if (outcome != ServerLink::Outcome::Config)
            return;
        QCOMPARE(link.config.server, server);
        QCOMPARE(link.config.userId, user);
        QCOMPARE(link.config.psk, key);
        QCOMPARE(link.config.sni, sni);
    }

    void serverLinkDefaultsAndQuery()
    {
        const TunnelConfig plain = parseServerLink(QStringLiteral("tarvex://u:k@h")).config;
        QCOMPARE(plain.transport, QStringLiteral("tls"));
        QCOMPARE(plain.fingerprint, QStringLiteral("chrome"));
        QCOMPARE(plain.trafficProfile, QStringLiteral("browsing"));
        QCOMPARE(plain.dnsUpstream, QStringLiteral("1.1.1.1:53"));
        QCOMPARE(plain.listen, QStringLiteral("127.0.0.1:10800"));
        QVERIFY(plain.disableIPv6);
        QVERIFY(!plain.killSwitch);

        const TunnelConfig full = parseServerLink(QStringLiteral(
            "tarvex://u:k@h:1?tr=obfs&sni=a%2Eb&fp=firefox&tp=video%20call&dns=%5B2606:4700::1111%5D:53")).config;
        QCOMPARE(full.server, QStringLiteral("h:1"));
        QCOMPARE(full.transport, QStringLiteral("obfs"));
        QCOMPARE(full.sni, QStringLiteral("a.b"));
        QCOMPARE(full.fingerprint, QStringLiteral("firefox"));
        QCOMPARE(full.trafficProfile, QStringLiteral("video call"));
        QCOMPARE(full.dnsUpstream, QStringLiteral("[2606:4700::1111]:53"));
    }

    void dnsAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("ok");
        QTest::newRow("IPv4") << "9.9.9.9" << true;
        QTest::newRow("IPv4 with port") << "1.1.1.1:53" << true;
        QTest::newRow("IPv6 in brackets with port") << "[2606:4700::1111]:53" << true;
        QTest::newRow("bare IPv6") << "2606:4700::1111" << true;
        QTest::newRow("IPv6 in brackets") << "[::1]" << true;
        QTest::newRow("name") << "dns.example" << false;
        QTest::newRow("name with port") << "dns.example:53" << false;
        QTest::newRow("port 0") << "1.1.1.1:0" << false;
        QTest::newRow("port too high") << "1.1.1.1:65536" << false;
        QTest::newRow("shorthand IPv4") << "1.1" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("spaces") << " 1.1.1.1" << false;
        QTest::newRow("IPv4 in brackets") << "[1.1.1.1]:53" << false;
    }
    void dnsAddresses()
    {
        QFETCH(QString, text);
        QFETCH(bool, ok);
        QCOMPARE(isDnsAddress(text), ok);
    }
};

QTEST_GUILESS_MAIN(QrScanRulesTest)
#include "QrScanRulesTest.moc"
