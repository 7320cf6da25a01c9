// LoadStateView as the screens configure it, drawing a LoadState through
// every phase: which of its parts show, what they say, in which colour, and
// that every failure, whatever the screen, is the same icon, text and Retry.

#include "fakes/FakeAppsThemeReader.h"

#include "appearance/ThemeProvider.h"
#include "backend/BackendErrors.h"
#include "l10n/L10n.h"
#include "platform/PreferenceStore.h"
#include "platform/WindowChannel.h"
#include "ui/LoadState.h"
#include "ui/SingletonSlot.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <functional>
#include <memory>

// Builds a `LoadStateView` from a line of QML for each look, drives a `LoadState` through its
// phases and reads back the parts that are visible. The state is the only input after creation:
// the tests call `finish()`, `fail()` or `start()` and look at the view at once, without a window.
// Theme, texts and engine are set up once for all tests, in that order, and taken down in reverse.
// The QML module is linked in statically, so its plugin has to be imported here before an engine
// can resolve `import Tarvex`.
Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace std::chrono_literals;

namespace {

// The looks the screens give it, by the properties they set.
const char* const kDevices = R"(emptyIcon: "devices"; iconSize: 56)";
// Sets no icon, so it also serves as the case of an empty state drawn as text alone. The label is
// a binding, which lets it follow a change of language.
const char* const kReferral = R"(retryText: L10n.tr.referralRetry)";
const char* const kTickets = R"(emptyIcon: "forum")";
// Sets nothing, so these rows pin down the defaults of the view.
const char* const kLocations = R"()";
// The view stays hidden when the list is empty, because that screen draws its own empty state;
// failures are still drawn here.
const char* const kThread = R"(showsEmpty: false)";

} // namespace

// The order of the members matters: they are destroyed from the last to the first, so the engine
// goes before the texts and the theme its QML reads.
class LoadStateViewTest : public QObject {
    Q_OBJECT

    PreferenceStore prefs;
    test::FakeAppsThemeReader reader;
    NoOpWindowChannel windowChannel;
    // Built from the three members above, which therefore have to outlive it.
    std::unique_ptr<ThemeProvider> theme;
    std::unique_ptr<L10n> l10n;
    std::unique_ptr<QQmlEngine> engine;

    // Pastes the look into the QML source and hands over the state as an initial property, so it
    // is there when the bindings are first evaluated. The view only points at the state, so
    // callers declare the state first and let the view be destroyed before it. Returns null when
    // the QML does not compile, after printing the errors.
    std::unique_ptr<QQuickItem> make(const char* look, LoadState& state)
    {
        QQmlComponent component(engine.get());
        component.setData(QByteArray("import QtQuick\nimport Tarvex\nLoadStateView { objectName: \"v\"; width: 400; height: 300; ")
                              + look + " }",
                          QUrl());
        QVariantMap initial{{QStringLiteral("load"), QVariant::fromValue(&state)}};
        std::unique_ptr<QObject> made(component.createWithInitialProperties(initial));
        if (!made)
            qWarning().noquote() << component.errorString();
        return std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(made.release()));
    }
    // Finds a part by its object name, the view's "v" and a suffix, for example "v-retry". A part
    // that is hidden, itself or through a parent, gives null just like one that does not exist, so
    // callers need only one check.
    static QQuickItem* part(QQuickItem* view, const char* name)
    {
        QQuickItem* item = view->findChild<QQuickItem*>(QStringLiteral("v-") + QLatin1String(name));
        return item && item->isVisible() ? item : nullptr;
    }
    // Reads the colour from the same `AppTheme` singleton the QML uses, so the test expects a role
    // such as "onSurface" and not a fixed value. Needs the engine, so it works only after
    // `initTestCase()`.
    QColor colour(const char* role) const { return engine->singletonInstance<QObject*>(qmlTypeId("Tarvex", 1, 0, "AppTheme"))->property(role).value<QColor>(); }

private Q_SLOTS:
    void initTestCase()
    {
        theme = std::make_unique<ThemeProvider>(prefs, reader, windowChannel, 1h);
        // Pins the mode, so the colours do not depend on what the theme reader reports.
        theme->setMode(ThemeProvider::Mode::Light);
        SingletonSlot<ThemeProvider>::set(theme.get());
        l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        L10n::setInstance(l10n.get());
        engine = std::make_unique<QQmlEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
    }
    void cleanupTestCase()
    {
        // The engine goes first because its QML objects still use the theme and the texts; the two
        // global slots are emptied before their owners are destroyed.
        engine.reset();
        L10n::setInstance(nullptr);
        SingletonSlot<ThemeProvider>::set(nullptr);
    }

    void partsByPhase_data()
    {
        QTest::addColumn<QByteArray>("look");
        QTest::addColumn<QString>("step");  // "loading", "rows", "empty", "failed"
        QTest::addColumn<bool>("drawn");
        QTest::addColumn<bool>("spinner");
        QTest::addColumn<QString>("icon");   // the icon shown; empty for none
        QTest::addColumn<QString>("text");   // the text shown; empty for none
        QTest::addColumn<QString>("textColour");
        QTest::addColumn<QString>("retry");  // the Retry's label; empty for none
        QTest::addColumn<bool>("outlined");

        // What a failure with status 500 is worded as. The exception's own message, "boom", is not
        // expected anywhere in the view.
        const QString failure = QStringLiteral("Server error. Please try again in a moment.");
        const QString none = QStringLiteral("Nothing here");
        QTest::newRow("loading: the spinner alone") << QByteArray(kDevices) << "loading" << true << true << "" << ""
                                                    << "" << "" << false;
        // Where `drawn` is false the test stops after checking that, so the columns after it are
        // only placeholders.
        QTest::newRow("loaded: nothing") << QByteArray(kDevices) << "rows" << false << false << "" << "" << "" << ""
                                         << false;
        QTest::newRow("devices, empty") << QByteArray(kDevices) << "empty" << true << false << "devices" << none
                                        << "onSurfaceVariant" << "" << false;
        QTest::newRow("devices, failed") << QByteArray(kDevices) << "failed" << true << false << "error_outline"
                                         << failure << "onSurface" << "Retry" << true;
        // The label comes from this screen's own message, which in English reads the same as the
        // default.
        QTest::newRow("referral, failed") << QByteArray(kReferral) << "failed" << true << false << "error_outline"
                                          << failure << "onSurface" << "Retry" << true;
        QTest::newRow("no empty icon: the text alone") << QByteArray(kReferral) << "empty" << true << false << ""
                                                       << none << "onSurfaceVariant" << "" << false;
        QTest::newRow("tickets, empty") << QByteArray(kTickets) << "empty" << true << false << "forum" << none
                                        << "onSurfaceVariant" << "" << false;
        QTest::newRow("tickets, failed") << QByteArray(kTickets) << "failed" << true << false << "error_outline"
                                         << failure << "onSurface" << "Retry" << true;
        QTest::newRow("locations, failed") << QByteArray(kLocations) << "failed" << true << false << "error_outline"
                                           << failure << "onSurface" << "Retry" << true;
        QTest::newRow("locations, empty") << QByteArray(kLocations) << "empty" << true << false << "" << none
                                          << "onSurfaceVariant" << "" << false;
        QTest::newRow("thread, empty: drawn by the screen") << QByteArray(kThread) << "empty" << false << false << ""
                                                            << "" << "" << "" << false;
        QTest::newRow("thread, failed") << QByteArray(kThread) << "failed" << true << false << "error_outline"
                                        << failure << "onSurface" << "Retry" << true;
    }
    void partsByPhase()
    {
        QFETCH(QByteArray, look);
        QFETCH(QString, step);
        QFETCH(QString, icon);
        QFETCH(QString, text);
        QFETCH(QString, textColour);
        QFETCH(QString, retry);
        // Declared before the view, so it is destroyed after it.
        LoadState state;
        state.setEmptyText(QStringLiteral("Nothing here"));
        std::unique_ptr<QQuickItem> view = make(look.constData(), state);
        QVERIFY(view);
        // "loading" has no branch: a new `LoadState` already is in that phase. The count given to
        // `finish()` decides the rest, 2 for rows and 0 for empty.
        if (step == QLatin1String("rows"))
            state.finish(2);
        else if (step == QLatin1String("empty"))
            state.finish(0);
        else if (step == QLatin1String("failed"))
            state.fail(std::make_exception_ptr(ApiException(QStringLiteral("boom"), 500)));

        QTEST(view->isVisible(), "drawn");
        // The view's own `drawn` property has to agree with its real visibility.
        QTEST(view->property("drawn").toBool(), "drawn");
        if (!view->isVisible())
            return;
        QTEST(part(view.get(), "spinner") != nullptr, "spinner");
        QQuickItem* shownIcon = part(view.get(), "icon");
        // A missing part becomes a null `QString`, which compares equal to the empty text that
        // stands for "none" in the table.
        QCOMPARE(shownIcon ? shownIcon->property("name").toString() : QString(), icon);
        QQuickItem* label = part(view.get(), "text");
        QCOMPARE(label ? label->property("text").toString() : QString(), text);
        if (label)
            QCOMPARE(label->property("color").value<QColor>(), colour(textColour.toLatin1().constData()));
        QQuickItem* button = part(view.get(), "retry");
        QCOMPARE(button ? button->property("text").toString() : QString(), retry);
        if (button) {
            // A type defined in QML gets a generated suffix on its class name, so only the
            // beginning is compared.
            QTEST(QByteArray(button->metaObject()->className()).startsWith("OutlinedButton"), "outlined");
            // The signal is declared in QML and has no C++ member to point at, hence the string
            // form.
            QSignalSpy retried(view.get(), SIGNAL(retry()));
            // Emits the button's signal directly, since there is no window to click in; the view
            // must pass it on as exactly one `retry`.
            QVERIFY(QMetaObject::invokeMethod(button, "clicked"));
            QCOMPARE(retried.size(), 1);
        }
    }

    // One view follows its state: a retry shows the spinner again, the rows hide it.
    void followsTheStateThroughARetry()
    {
        LoadState state;
        std::unique_ptr<QQuickItem> view = make(kDevices, state);
        QVERIFY(view);
        // A failure without an exception offers Retry as well.
        state.fail();
        QVERIFY(part(view.get(), "retry"));
        state.start();
        QVERIFY(part(view.get(), "spinner"));
        QVERIFY(!part(view.get(), "retry"));
        QVERIFY(!part(view.get(), "text"));
        state.finish(3);
        QVERIFY(!view->isVisible());
        // A load behind the rows draws nothing over them.
        state.startBehind();
        QVERIFY(!view->isVisible());
    }

    // The texts are re-read in the language shown.
    void followsTheLanguage()
    {
        LoadState state;
        // Passes the message and not a finished text, so it can be worded again when the language
        // changes; a plain string, as in `partsByPhase`, would stay as it is.
        state.setEmptyText(TARVEX_MESSAGE(deviceNone));
        std::unique_ptr<QQuickItem> view = make(kReferral, state);
        QVERIFY(view);
        state.finish(0);
        // Changed after `finish()`, so the view has to pick up the new wording without any new
        // call on the state.
        l10n->setChosenLanguage(QStringLiteral("fa"));
        QCOMPARE(part(view.get(), "text")->property("text").toString(), l10n->messages().deviceNone());
        state.fail();
        QCOMPARE(part(view.get(), "retry")->property("text").toString(), l10n->messages().referralRetry());
        // The `L10n` is shared with the other tests, which expect English.
        l10n->setChosenLanguage(QStringLiteral("en"));
    }
};

// Needs a GUI application, unlike the view model tests, because it creates Qt Quick items.
QTEST_MAIN(LoadStateViewTest)
#include "LoadStateViewTest.moc"
