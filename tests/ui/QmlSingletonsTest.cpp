// The lower folders' state objects reach QML as singletons of the module.

#include "fakes/FakeAppLifecycle.h"
#include "fakes/FakeUserVerifier.h"
#include "core/Clock.h"
#include "fakes/MemorySecretStore.h"
#include "lock/LockProvider.h"
#include "platform/PreferenceStore.h"
#include "ui/QmlTypes.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;

class QmlSingletonsTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void lockIsReadableFromQml()
    {
        PreferenceStore prefs;
        test::MemorySecretStore secrets;
        test::FakeUserVerifier verifier;
        test::FakeAppLifecycle lifecycle;
        int made = 0;
        LockProvider* lock = nullptr;
        SingletonSlot<LockProvider>::setFactory([&] {
            ++made;
            lock = new LockProvider(prefs, secrets, verifier, lifecycle, SystemClock::instance());
            lock->load();
            return lock;
        });
        QCOMPARE(made, 0);
        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent c(&engine);
        c.setData("import QtQml\nimport Tarvex\nQtObject { property bool loaded: LockProvider.loaded; property bool pin: LockProvider.hasPin }", QUrl());
        std::unique_ptr<QObject> obj(c.create());
        QVERIFY2(obj, qPrintable(c.errorString()));
        QCOMPARE(made, 1);
        QCOMPARE(obj->property("loaded").toBool(), true);
        QCOMPARE(obj->property("pin").toBool(), false);
        obj.reset();
        delete lock;
    }
};

QTEST_MAIN(QmlSingletonsTest)
#include "QmlSingletonsTest.moc"
