// The clipboard of the interface: plain texts as they are; secrets marked
// for the platform's clipboard history and managers, and taken off after
// their time, at clearSecret() (the sign-out) and when the object goes,
// each time only while the clipboard still holds them.

#include "platform/Clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QTest>

#include <memory>

using namespace tarvex;
using namespace std::chrono_literals;

namespace {

constexpr auto kLifetime = 40ms;

QClipboard* board() { return QGuiApplication::clipboard(); }

// What happens while a copy's time runs.
enum class Then { Nothing, UserCopies, Cleared, ObjectGoes };

// The marks of a secret on this platform.
QStringList secretMarks()
{
    QStringList marks;
    for (const QString& format : board()->mimeData()->formats()) {
        if (format == QLatin1String("x-kde-passwordManagerHint")
            || format.startsWith(QLatin1String("application/x-qt-windows-mime;value=")))
            marks.append(format);
    }
    return marks;
}

} // namespace

Q_DECLARE_METATYPE(Then)

class ClipboardTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void init() { board()->setText(QStringLiteral("before")); }

    void marks()
    {
        Clipboard clipboard(kLifetime);
        clipboard.copy(QStringLiteral("K7M3-X9YA"));
        QCOMPARE(board()->text(), QStringLiteral("K7M3-X9YA"));
        QCOMPARE(secretMarks(), QStringList());

        clipboard.copySecret(QStringLiteral("amber birch cedar delta ember"));
        QCOMPARE(board()->text(), QStringLiteral("amber birch cedar delta ember"));
#if defined(Q_OS_WIN)
        const QByteArray dwordZero(4, '\0');
        for (const char* name : {"ExcludeClipboardContentFromMonitorProcessing", "CanIncludeInClipboardHistory",
                                 "CanUploadToCloudClipboard"}) {
            const QString format = QStringLiteral("application/x-qt-windows-mime;value=\"") + QLatin1String(name)
                + QLatin1Char('"');
            QCOMPARE(board()->mimeData()->data(format), dwordZero);
        }
#else
        QCOMPARE(secretMarks(), QStringList{QStringLiteral("x-kde-passwordManagerHint")});
        QCOMPARE(board()->mimeData()->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArrayLiteral("secret"));
#endif
    }

    // What the clipboard holds once the copy's time is up, by how it was
    // copied and what happened meanwhile.
    void afterItsTime_data()
    {
        QTest::addColumn<bool>("secret");
        QTest::addColumn<Then>("then");
        QTest::addColumn<QString>("left");
        QTest::newRow("plain, untouched") << false << Then::Nothing << "K7M3-X9YA";
        QTest::newRow("plain, sign-out") << false << Then::Cleared << "K7M3-X9YA";
        QTest::newRow("plain, object goes") << false << Then::ObjectGoes << "K7M3-X9YA";
        QTest::newRow("secret, untouched") << true << Then::Nothing << "";
        QTest::newRow("secret, sign-out") << true << Then::Cleared << "";
        QTest::newRow("secret, object goes") << true << Then::ObjectGoes << "";
        QTest::newRow("secret, then the user copies") << true << Then::UserCopies << "the user's own";
    }
    void afterItsTime()
    {
        QFETCH(bool, secret);
        QFETCH(Then, then);
        QFETCH(QString, left);
        auto clipboard = std::make_unique<Clipboard>(kLifetime);
        if (secret)
            clipboard->copySecret(QStringLiteral("K7M3-X9YA"));
        else
            clipboard->copy(QStringLiteral("K7M3-X9YA"));
        QCOMPARE(clipboard->secretPending(), secret);
        QCOMPARE(clipboard->holdsSecret(), secret);
        QCOMPARE(board()->text(), QStringLiteral("K7M3-X9YA"));

        switch (then) {
        case Then::Nothing:
            break;
        case Then::UserCopies:
            board()->setText(QStringLiteral("the user's own"));
            QVERIFY(!clipboard->holdsSecret());
            break;
        case Then::Cleared:
            clipboard->clearSecret();
            // At once, not at the end of its time.
            QCOMPARE(board()->text(), left);
            break;
        case Then::ObjectGoes:
            clipboard.reset();
            QCOMPARE(board()->text(), left);
            return;
        }
        QTRY_VERIFY(!clipboard->secretPending());
        QTest::qWait(int(kLifetime.count()));
        QCOMPARE(board()->text(), left);
        QVERIFY(!clipboard->holdsSecret());
    }

    // A second secret starts its own time; a plain copy over a secret ends it.
    void laterCopies()
    {
        Clipboard clipboard(200ms);
        clipboard.copySecret(QStringLiteral("first"));
        QTest::qWait(120);
        clipboard.copySecret(QStringLiteral("second"));
        QTest::qWait(120);
        QCOMPARE(board()->text(), QStringLiteral("second"));
        QTRY_COMPARE(board()->text(), QString());

        clipboard.copySecret(QStringLiteral("third"));
        clipboard.copy(QStringLiteral("plain"));
        QVERIFY(!clipboard.secretPending());
        clipboard.clearSecret();
        QCOMPARE(board()->text(), QStringLiteral("plain"));
    }

    // The process's clipboard is the one set, else one of its own.
    void instance()
    {
        Clipboard* fallback = Clipboard::instance();
        QVERIFY(fallback);
        {
            Clipboard set;
            Clipboard::setInstance(&set);
            QCOMPARE(Clipboard::instance(), &set);
        }
        QCOMPARE(Clipboard::instance(), fallback);
    }
};

QTEST_MAIN(ClipboardTest)
#include "ClipboardTest.moc"
