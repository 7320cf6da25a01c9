// A screen's load state: the steps of its loads as a table (phase, text,
// busy after each), the texts a screen gives of its own, its notifications,
// and the texts following the interface language.

#include "backend/BackendErrors.h"
#include "l10n/AppLocalizationsDelegate.h"
#include "l10n/L10n.h"
#include "ui/LoadState.h"

#include <QSignalSpy>
#include <QTest>

#include <functional>
#include <stdexcept>

using namespace tarvex;

namespace {

// An API error with status 503, which the state is expected to word as a server failure.
std::exception_ptr serverFailure() { return std::make_exception_ptr(ApiException(QStringLiteral("down"), 503)); }
// An exception of no backend type, which must fall through to the general text; its own "bad
// reply" is not shown.
std::exception_ptr otherFailure() { return std::make_exception_ptr(std::runtime_error("bad reply")); }

// One step of a load, written as a word so a table reads as the screen goes.
using Step = std::function<void(LoadState&)>;
// Maps each word to one call on a LoadState. The words in the tables must match these keys
// exactly: an unknown word gives an empty function, and calling that throws
// std::bad_function_call.
const QHash<QString, Step>& steps()
{
    static const QHash<QString, Step> all{
        {QStringLiteral("start"), [](LoadState& s) { s.start(); }},
        {QStringLiteral("behind"), [](LoadState& s) { s.startBehind(); }},
        {QStringLiteral("finish"), [](LoadState& s) { s.finish(); }},
        {QStringLiteral("rows3"), [](LoadState& s) { s.finish(3); }},
        {QStringLiteral("rows0"), [](LoadState& s) { s.finish(0); }},
        {QStringLiteral("server"), [](LoadState& s) { s.fail(serverFailure()); }},
        {QStringLiteral("other"), [](LoadState& s) { s.fail(otherFailure()); }},
        {QStringLiteral("nothing"), [](LoadState& s) { s.fail(); }},
        {QStringLiteral("expired"), [](LoadState& s) { s.fail(TARVEX_MESSAGE(errSessionExpired)); }},
    };
    return all;
}

} // namespace

// Drives LoadState directly, without a backend or a screen. The tests share one L10n in English,
// so a test that switches the language has to switch it back before it ends.
class LoadStateTest : public QObject {
    Q_OBJECT

    std::unique_ptr<L10n> l10n;

private Q_SLOTS:
    void initTestCase()
    {
        l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        L10n::setInstance(l10n.get());
    }
    // The instance is held as a plain pointer, so it is cleared while l10n still exists; the
    // object itself goes with the test class.
    void cleanupTestCase() { L10n::setInstance(nullptr); }

    // Each row lists the steps to run in order and what shows after the last one; the states in
    // between are not checked.
    void transitions_data()
    {
        QTest::addColumn<QStringList>("run");
        QTest::addColumn<bool>("ownTexts");  // the screen gives its empty and failure texts
        QTest::addColumn<LoadState::Phase>("phase");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("busy");

        const QString none = QStringLiteral("No devices yet — start the tunnel to register this one here.");
        const QString server = QStringLiteral("Server error. Please try again in a moment.");
        const QString other = QStringLiteral("Something went wrong. Please try again.");
        const QString own = QStringLiteral("Couldn’t load locations");
        using P = LoadState::Phase;
        // A new state is already loading and busy before any start, so a screen shows its spinner
        // from the first moment.
        QTest::newRow("made: loading") << QStringList{} << false << P::Loading << QString() << true;
        QTest::newRow("rows") << QStringList{"rows3"} << false << P::Loaded << QString() << false;
        // Finishing without a count means the content is there whatever its size, so the phase is
        // Loaded; only an explicit count of 0 leads to Empty.
        QTest::newRow("what the screen shows") << QStringList{"finish"} << false << P::Loaded << QString() << false;
        // Without a text given by the screen, Empty has nothing to say: the text is blank and no
        // default steps in.
        QTest::newRow("no rows, no text of its own") << QStringList{"rows0"} << false << P::Empty << QString() << false;
        QTest::newRow("no rows") << QStringList{"rows0"} << true << P::Empty << none << false;
        QTest::newRow("a server failure") << QStringList{"server"} << false << P::Failed << server << false;
        QTest::newRow("any other failure") << QStringList{"other"} << false << P::Failed << other << false;
        // A failure without a cause gets the same general text as an unknown exception.
        QTest::newRow("nothing to show") << QStringList{"nothing"} << false << P::Failed << other << false;
        QTest::newRow("a failure by its message") << QStringList{"expired"} << false << P::Failed
                                                  << QStringLiteral("Session expired. Sign in again.") << false;
        QTest::newRow("the screen's own failure") << QStringList{"server"} << true << P::Failed << own << false;
        // A failure text set by the screen wins over whatever the failure brings, be it an
        // exception or a message of its own.
        QTest::newRow("own failure over a message") << QStringList{"expired"} << true << P::Failed << own << false;
        // A new load shows the spinner again, forgetting what the last one said.
        QTest::newRow("failed, then a retry") << QStringList{"server", "start"} << false << P::Loading << QString() << true;
        QTest::newRow("empty, then a reload") << QStringList{"rows0", "start"} << true << P::Loading << QString() << true;
        QTest::newRow("failed, then rows") << QStringList{"server", "start", "rows3"} << false << P::Loaded << QString() << false;
        QTest::newRow("rows, then a failure") << QStringList{"rows3", "start", "other"} << false << P::Failed << other << false;
        // A load behind the content keeps it shown while it runs.
        QTest::newRow("behind rows") << QStringList{"rows3", "behind"} << false << P::Loaded << QString() << true;
        // The empty text counts as content too, so it stays up while the load behind it runs, and
        // only busy tells that something is going on.
        QTest::newRow("behind the empty text") << QStringList{"rows0", "behind"} << true << P::Empty << none << true;
        QTest::newRow("behind, then none") << QStringList{"rows3", "behind", "rows0"} << true << P::Empty << none << false;
        // At this level a failure replaces the content even when the load ran behind it.
        // ListLoad's tests expect the rows to survive such a failure, so keeping them is decided
        // there and not in this class.
        QTest::newRow("behind, then a failure") << QStringList{"rows3", "behind", "server"} << false << P::Failed << server << false;
        // A failure is not content worth keeping, so a load behind it acts as a plain start:
        // Loading, with the failure's text gone.
        QTest::newRow("behind a failure: the spinner") << QStringList{"server", "behind"} << false << P::Loading << QString() << true;
        QTest::newRow("behind the first load") << QStringList{"behind"} << false << P::Loading << QString() << true;
        // A plain start takes over from a load behind the rows and goes back to the spinner,
        // although rows were shown.
        QTest::newRow("a spinner replaces a load behind") << QStringList{"rows3", "behind", "start"} << false << P::Loading
                                                          << QString() << true;
    }
    void transitions()
    {
        QFETCH(QStringList, run);
        QFETCH(bool, ownTexts);
        LoadState state;
        // Both texts are set before the first step, as a screen does when it is set up; the empty
        // text shows only in Empty and the failure text only in Failed.
        if (ownTexts) {
            state.setEmptyText(TARVEX_MESSAGE(deviceNone));
            state.setFailureText(TARVEX_MESSAGE(rtLoadLocationsFailed));
        }
        for (const QString& step : run)
            steps().value(step)(state);
        QTEST(state.phase(), "phase");
        QTEST(state.text(), "text");
        QTEST(state.busy(), "busy");
    }

    // Each step notifies once when it changes what shows, and not at all when it does not.
    void notifiesOnlyOnChange()
    {
        LoadState state;
        QSignalSpy changed(&state, &LoadState::changed);
        // The state is made loading and busy, so this start changes nothing and must stay silent.
        state.start();
        QCOMPARE(changed.size(), 0);
        state.finish(2);
        // Two rows or five, the phase is Loaded and the text blank, so the second finish is not
        // announced; the state does not report row counts.
        state.finish(5);
        QCOMPARE(changed.size(), 1);
        // Phase and text stay as they were here; busy turning true is the one change, and the
        // repeated call adds none.
        state.startBehind();
        state.startBehind();
        QCOMPARE(changed.size(), 2);
        state.fail(serverFailure());
        // This is a new exception object but leads to the same phase and text, so what shows is
        // compared, not the cause.
        state.fail(serverFailure());
        QCOMPARE(changed.size(), 3);
        // Still Failed, but the server text gives way to the general one, and that counts as a
        // change.
        state.fail(otherFailure());
        QCOMPARE(changed.size(), 4);
    }

    // An empty text given while empty shows at once; one that is no message stays as it is.
    void emptyTexts()
    {
        LoadState state;
        state.finish(0);
        QSignalSpy changed(&state, &LoadState::changed);
        state.setEmptyText(TARVEX_MESSAGE(ticketsEmpty));
        QCOMPARE(changed.size(), 1);
        QCOMPARE(state.text(), QStringLiteral("You haven't opened any tickets yet"));
        QCOMPARE(state.message(), TARVEX_MESSAGE(ticketsEmpty));
        // A ready-made string, here with a file path in it, is taken as it is. It has no message
        // behind it, so message() becomes null and there is nothing to translate later.
        state.setEmptyText(QStringLiteral("No log file found at:\n/tmp/x.log"));
        QCOMPARE(changed.size(), 2);
        QCOMPARE(state.text(), QStringLiteral("No log file found at:\n/tmp/x.log"));
        QVERIFY(state.message().isNull());
        // A failure says its own text, never the empty one.
        state.fail();
        QCOMPARE(state.text(), QStringLiteral("Something went wrong. Please try again."));
        l10n->setChosenLanguage(QStringLiteral("fa"));
        // Finishing empty under another language brings the same string back, which shows that the
        // plain text outlives both the failure and the switch.
        state.finish(0);
        QCOMPARE(state.text(), QStringLiteral("No log file found at:\n/tmp/x.log"));
        // Later tests compare with English texts and use the same L10n.
        l10n->setChosenLanguage(QStringLiteral("en"));
    }

    // What shows is said in the language shown, and re-said when it changes.
    void textsFollowTheLanguage_data()
    {
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("notifies");
        QTest::newRow("failed") << "server" << true;
        QTest::newRow("empty") << "rows0" << true;
        // Loaded and loading show no text, so a language switch alters nothing on the screen and
        // must not be announced.
        QTest::newRow("loaded: nothing to say") << "rows3" << false;
        QTest::newRow("loading: nothing to say") << "start" << false;
    }
    void textsFollowTheLanguage()
    {
        QFETCH(QString, step);
        QFETCH(bool, notifies);
        LoadState state;
        state.setEmptyText(TARVEX_MESSAGE(deviceNone));
        steps().value(step)(state);
        // Kept from before the switch, so the text can be rendered independently in the new
        // language and compared with what the state says.
        const Message shown = state.message();
        // Attached after the step, so that only the language switch can be counted.
        QSignalSpy changed(&state, &LoadState::changed);
        l10n->setChosenLanguage(QStringLiteral("fa"));
        QCOMPARE(changed.isEmpty(), !notifies);
        QCOMPARE(state.text(), shown.text(l10n->messages()));
        // Guards against a comparison that passes for nothing: had the language not switched, both
        // sides above would be English and still agree.
        if (notifies)
            QVERIFY(state.text() != shown.text(*lookupAppLocalizations(QStringLiteral("en"))));
        l10n->setChosenLanguage(QStringLiteral("en"));
    }
};

QTEST_GUILESS_MAIN(LoadStateTest)
#include "LoadStateTest.moc"
