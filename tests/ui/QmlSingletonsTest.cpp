// The lower folders' state objects are found through their slots, and the
// theme's tone colours reach bindings that follow it.

#include "fakes/FakeAppLifecycle.h"
#include "fakes/FakeAppsThemeReader.h"
#include "fakes/FakeUserVerifier.h"
#include "core/Clock.h"
#include "fakes/MemorySecretStore.h"
#include "appearance/ThemeProvider.h"
#include "lock/LockProvider.h"
#include "platform/PreferenceStore.h"
#include "platform/WindowChannel.h"
#include "ui/SingletonSlot.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>
#include <vector>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;

class QmlSingletonsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A state object the root makes at first use is made once, by the first
    // view-model that asks, and a new factory (a new root) forgets it.
    void slotMakesItsObjectAtFirstUse()
    {
        PreferenceStore prefs;
        test::MemorySecretStore secrets;
        test::FakeUserVerifier verifier;
        test::FakeAppLifecycle lifecycle;
        int made = 0;
        std::vector<std::unique_ptr<LockProvider>> locks;
        const auto factory = [&] {
            ++made;
            locks.push_back(std::make_unique<LockProvider>(prefs, secrets, verifier, lifecycle, SystemClock::instance()));
            return locks.back().get();
        };
        SingletonSlot<LockProvider>::setFactory(factory);
        QCOMPARE(made, 0);
        LockProvider* first = SingletonSlot<LockProvider>::get();
        QVERIFY(first);
        QCOMPARE(SingletonSlot<LockProvider>::get(), first);
        QCOMPARE(made, 1);

        SingletonSlot<LockProvider>::setFactory(factory);
        QCOMPARE(made, 1);
        QVERIFY(SingletonSlot<LockProvider>::get() != first);
        QCOMPARE(made, 2);
        SingletonSlot<LockProvider>::setFactory({});
        QCOMPARE(SingletonSlot<LockProvider>::get(), nullptr);
    }

    // A colour bound to a tone follows a change of theme, as a colour bound
    // to a theme property does.
    void toneBindingsFollowTheTheme()
    {
        PreferenceStore prefs;
        test::FakeAppsThemeReader reader;
        NoOpWindowChannel window;
        ThemeProvider theme(prefs, reader, window, std::chrono::hours(1));
        theme.setMode(ThemeProvider::Mode::Light);
        SingletonSlot<ThemeProvider>::set(&theme);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent c(&engine);
        c.setData("import QtQuick\nimport Tarvex\nQtObject {\n"
                  "    property color mark: AppTheme.tones[Tone.Muted]\n"
                  "    property color text: AppTheme.toneTexts[Tone.Warn]\n"
                  "    property color strip: AppTheme.onToneContainers[Tone.News]\n"
                  "    property color card: AppTheme.toneSurfaces[Tone.Muted]\n"
                  "}", QUrl());
        std::unique_ptr<QObject> obj(c.create());
        QVERIFY2(obj, qPrintable(c.errorString()));
        // Within one step of 8 bits per channel: the fade blends in floats.
        const auto shows = [&](const char* name, const QColor& wanted) {
            const QColor c = obj->property(name).value<QColor>();
            return std::abs(c.red() - wanted.red()) <= 1 && std::abs(c.green() - wanted.green()) <= 1
                && std::abs(c.blue() - wanted.blue()) <= 1 && std::abs(c.alpha() - wanted.alpha()) <= 1;
        };
        const Theme light = theme.lightTheme(), dark = theme.darkTheme();
        QVERIFY(shows("mark", light.onSurfaceVariant));
        QVERIFY(shows("text", light.warnText));
        QVERIFY(shows("strip", light.onSurface));
        QVERIFY(shows("card", light.card));

        theme.setMode(ThemeProvider::Mode::Dark);
        QTRY_VERIFY(shows("mark", dark.onSurfaceVariant) && shows("text", dark.warnText)
                    && shows("strip", dark.onSurface) && shows("card", dark.card));
        obj.reset();
        SingletonSlot<ThemeProvider>::set(nullptr);
    }
};

QTEST_MAIN(QmlSingletonsTest)
#include "QmlSingletonsTest.moc"
