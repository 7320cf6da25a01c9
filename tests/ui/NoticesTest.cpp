// A notice about what a screen did goes with the screen, whether it still
// waits or shows; any other notice stays.

#include "l10n/AppLocalizations.h"
#include "ui/Notices.h"

#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace tarvex;

// All tests share one Notices instance. A notice is tied to a screen by the QObject passed to
// post() with it, so plain QObjects stand in for screens here and destroying one is the event
// under test.
class NoticesTest : public QObject {
    Q_OBJECT

    static QStringList drain()
    {
        QStringList shown;
        // text() is read only after takeNext() has reported a notice, and the loop leaves none
        // waiting.
        while (Notices::instance()->takeNext())
            shown << Notices::instance()->text();
        return shown;
    }

private Q_SLOTS:
    void init()
    {
        // The instance lasts for the whole run, so a notice left by one test would turn up in the
        // next one's drain().
        Notices::instance()->clear();
    }

    void aWaitingNoticeGoesWithItsScreen()
    {
        auto screen = std::make_unique<QObject>();
        QObject other;
        Notices::post(QStringLiteral("plain"));
        Notices::post([](const AppLocalizations&) { return QStringLiteral("about the screen"); }, screen.get());
        Notices::post([](const AppLocalizations&) { return QStringLiteral("about another"); }, &other);
        // No event loop runs between this and drain(), so the notice must be dropped during the
        // destruction itself.
        screen.reset();
        QCOMPARE(drain(), (QStringList{QStringLiteral("plain"), QStringLiteral("about another")}));
    }

    void theShownNoticeIsWithdrawnWhenItsScreenGoes()
    {
        auto screen = std::make_unique<QObject>();
        Notices::post([](const AppLocalizations&) { return QStringLiteral("logs cleared"); }, screen.get());
        Notices::post(QStringLiteral("next"));
        QVERIFY(Notices::instance()->takeNext());
        QCOMPARE(Notices::instance()->text(), QStringLiteral("logs cleared"));
        QSignalSpy withdrawn(Notices::instance(), &Notices::withdrawn);
        screen.reset();
        QCOMPARE(withdrawn.count(), 1);
        QVERIFY(Notices::instance()->text().isEmpty());
        // What waited behind it still comes.
        QCOMPARE(drain(), QStringList{QStringLiteral("next")});
    }

    void aShownNoticeOfALivingScreenStays()
    {
        QObject screen;
        {
            auto gone = std::make_unique<QObject>();
            Notices::post([](const AppLocalizations&) { return QStringLiteral("copied"); }, &screen);
            QVERIFY(Notices::instance()->takeNext());
            QSignalSpy withdrawn(Notices::instance(), &Notices::withdrawn);
            // No notice was posted with this object, so its end must not withdraw the one tied to
            // the living screen.
            gone.reset();
            QCOMPARE(withdrawn.count(), 0);
        }
        QCOMPARE(Notices::instance()->text(), QStringLiteral("copied"));
    }
};

QTEST_GUILESS_MAIN(NoticesTest)
#include "NoticesTest.moc"
