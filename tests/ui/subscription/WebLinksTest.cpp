// Opening the web cabinet and plain links against the stand-in backend: the
// one-time hand-off, the fallbacks to the bare web base, the clipboard and
// the notice when the browser does not start, and the addresses refused.

#include "fixtures/SubscriptionFixture.h"

#include "ui/Notices.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QSignalSpy>
#include <QTest>

using namespace tarvex;
using tarvex::test::run;

namespace {

constexpr auto kHandoff = "/v1/auth/web-handoff";

// Every message logged while it lives.
class LogCapture {
public:
    // Keeps the handler it replaces so that the destructor can put it back; captures must
    // therefore end in the reverse order of their start, as scopes do.
    LogCapture() { previous_ = qInstallMessageHandler(&LogCapture::handle); }
    ~LogCapture() { qInstallMessageHandler(previous_); }
    // Static because a Qt message handler is a plain function with no pointer to an object. The
    // lines outlive the capture, so they can be read after it has ended, and a test has to clear
    // them before it starts.
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }

private:
    // Stores the message and does not pass it on, so nothing logged during a capture reaches the
    // test's normal output.
    static void handle(QtMsgType, const QMessageLogContext&, const QString& message) { lines().append(message); }
    QtMessageHandler previous_ = nullptr;
};

} // namespace

class WebLinksTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void signedInOpensTheHandoff()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        QVERIFY(rig.adoptDemoSession());
        QVERIFY(run(rig.links.openAccountWebPage(QStringLiteral("/app/billing"))).ok());
        QCOMPARE(rig.last(kHandoff).json().value("return_to", std::string()), std::string("/app/billing"));
        QCOMPARE(rig.opener.opened.size(), 1);
        // A copy, not a reference: the second call appends to the same list, which may move its
        // elements.
        const QUrl opened = rig.opener.opened.first();
        QVERIFY2(opened.path().startsWith(QLatin1String("/handoff/")), qPrintable(opened.toString()));
        QCOMPARE(opened.host(), QStringLiteral("127.0.0.1"));

        // Each call asks for a new one-time address.
        QVERIFY(run(rig.links.openAccountWebPage(QStringLiteral("/app/subscription"))).ok());
        QCOMPARE(rig.backend().hits(kHandoff), 2);
        QVERIFY(rig.opener.opened.at(1) != opened);
    }

    // Two ways of having no hand-off address, both ending at the same page: without a session none
    // is asked for, and with one the request fails.
    void withoutAHandoffTheBareWebBaseOpens_data()
    {
        QTest::addColumn<bool>("signedIn");
        QTest::newRow("signed out") << false;
        QTest::newRow("hand-off fails") << true;
    }
    void withoutAHandoffTheBareWebBaseOpens()
    {
        QFETCH(bool, signedIn);
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        if (signedIn) {
            QVERIFY(rig.adoptDemoSession());
            rig.backend().setFault(kHandoff, standin::Fault::reply(500, R"({"error":"internal"})"));
        }
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        QVERIFY(run(rig.links.openAccountWebPage(QStringLiteral("/app/subscription"))).ok());
        // Comparing the whole list also shows that nothing else was opened before the web base.
        QCOMPARE(rig.opener.opened, QList<QUrl>{QUrl(rig.backend().rootBaseUrl())});
        // Signed out, the request is skipped altogether; signed in, it is made once and not
        // repeated after the error.
        QCOMPARE(rig.backend().hits(kHandoff), signedIn ? 1 : 0);
        QCOMPARE(notices.size(), 0);  // the fallback itself is silent
    }

    void aBrowserThatDoesNotStartCopiesTheWebBase()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        QVERIFY(rig.adoptDemoSession());
        // The opener still records each address but reports that the browser did not start.
        rig.opener.answer = false;
        // The clipboard is shared by the whole process, so a known text is put there first;
        // otherwise a value left over from elsewhere could pass for the copied link.
        QGuiApplication::clipboard()->setText(QStringLiteral("before"));
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        LogCapture::lines().clear();
        {
            // The inner scope limits the capture to this one call and restores the normal handler
            // before the checks run.
            LogCapture capture;
            QVERIFY(run(rig.links.openAccountWebPage(QStringLiteral("/app/subscription"))).ok());
        }
        const QString base = rig.backend().rootBaseUrl();
        QCOMPARE(rig.opener.opened.size(), 1);  // the hand-off was tried
        const QString handoff = rig.opener.opened.first().toString();
        // What is copied is the plain web base, not the address that was tried. The one-time
        // address would otherwise stay on the clipboard, open to other programs.
        QCOMPARE(QGuiApplication::clipboard()->text(), base);
        QCOMPARE(notices.size(), 1);
        // The first first() is the argument list of the one signal, the second its first argument,
        // the text.
        QCOMPARE(notices.first().first().toString(), QStringLiteral("Could not open browser. Link copied: ") + base);
        // The one-time address is in no log line, nor its code.
        const QString code = rig.opener.opened.first().path().section(QLatin1Char('/'), -1);
        // QString::contains() is true for an empty string, so an empty code would seem to be in
        // every line. Checking here makes the failure name its real cause.
        QVERIFY(!code.isEmpty());
        for (const QString& line : LogCapture::lines()) {
            QVERIFY2(!line.contains(handoff) && !line.contains(code), qPrintable(line));
        }
    }

    void theScreensNoticeOnlyWhileItIsShown()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        rig.opener.answer = false;
        QSignalSpy notices(Notices::instance(), &Notices::posted);
        // The callback answers whether the asking screen is still shown. Answering false holds
        // back the notice alone: the link is still copied.
        std::function<bool()> gone = [] { return false; };
        QVERIFY(run(rig.links.openAccountWebPage(QStringLiteral("/app/subscription"), gone)).ok());
        QCOMPARE(QGuiApplication::clipboard()->text(), rig.backend().rootBaseUrl());
        QCOMPARE(notices.size(), 0);
    }

    void onlyWebAddressesWithAHostOpen_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("opened");
        QTest::newRow("https") << QStringLiteral("https://tarvex.example/app/servers") << true;
        QTest::newRow("http") << QStringLiteral("http://tarvex.example/x") << true;
        QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
        QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
        QTest::newRow("custom scheme") << QStringLiteral("tarvex://connect") << false;
        QTest::newRow("relative") << QStringLiteral("/app/servers") << false;
        QTest::newRow("no host") << QStringLiteral("https:///path") << false;
        QTest::newRow("not an address") << QStringLiteral("see servers") << false;
    }
    void onlyWebAddressesWithAHostOpen()
    {
        QFETCH(QString, address);
        QFETCH(bool, opened);
        test::SubscriptionFixture rig;
        rig.links.openLink(address);
        // Counted before the call below, which may add an entry of its own for an accepted
        // address.
        QCOMPARE(rig.opener.opened.size(), opened ? 1 : 0);
        // The same rule holds for both entry points; this one also tells its caller whether the
        // address was opened.
        QCOMPARE(rig.links.openExternalLink(QUrl(address)), opened);
    }

    void aHandoffAddressThatIsNoWebAddressIsNotOpened()
    {
        test::SubscriptionFixture rig;
        QVERIFY(rig.server.ready());
        QVERIFY(rig.adoptDemoSession());
        // Not a raw string: moc takes the "//" in one for a comment.
        const QByteArray reply = QByteArray("{\"handoff_url\":\"file:") + "///tmp/x\",\"ttl_seconds\":60}";
        // The reply is a well-formed 200, so only the scheme of the address can be the reason for
        // turning it down. The result is then the same as for a failed hand-off.
        rig.backend().setFault(kHandoff, standin::Fault::reply(200, reply));
        QVERIFY(run(rig.links.openAccountWebPage(QStringLiteral("/app/subscription"))).ok());
        QCOMPARE(rig.opener.opened, QList<QUrl>{QUrl(rig.backend().rootBaseUrl())});
    }
};

// The clipboard needs a GUI application object, which this macro creates when the test is built
// with Qt Gui.
QTEST_MAIN(WebLinksTest)
#include "WebLinksTest.moc"
