// The confirmation dialog answers once per question: by its buttons, or as a
// cancel when it is closed another way; a dialog shown by a binding of its
// `visible` shows again when the binding asks the next question.

#include "fakes/FakeAppsThemeReader.h"

#include "appearance/ThemeProvider.h"
#include "l10n/L10n.h"
#include "platform/PreferenceStore.h"
#include "platform/WindowChannel.h"
#include "ui/SingletonSlot.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QtQml/qqmlextensionplugin.h>

#include <memory>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

using namespace tarvex;
using namespace std::chrono_literals;

namespace {

// A window with one question; `asked` shows the dialog when it is bound.
const char* const kWindow = R"(
import QtQuick
import Tarvex
Window {
    id: win
    width: 640; height: 480; visible: true
    property int confirmedCount: 0
    property int cancelledCount: 0
    property bool asked: false
    property bool bound: false
    readonly property bool dialogOpen: dialog.opened
    readonly property bool dialogShown: dialog.visible
    function ask() { if (bound) asked = true; else dialog.open() }
    ConfirmDialog {
        id: dialog
        objectName: "question"
        names: "q"
        title: "Remove the thing?"
        text: "It goes for good."
        confirmText: "Remove"
        destructive: true
        visible: win.bound && win.asked
        onConfirmed: { win.confirmedCount++; win.asked = false }
        onCancelled: { win.cancelledCount++; win.asked = false }
    }
}
)";

} // namespace

class ConfirmDialogTest : public QObject {
    Q_OBJECT

    PreferenceStore prefs; // in memory
    test::FakeAppsThemeReader reader;
    NoOpWindowChannel channel;
    std::unique_ptr<ThemeProvider> theme;
    std::unique_ptr<L10n> l10n;

    QQuickItem* find(QObject* root, const char* name) { return root->findChild<QQuickItem*>(QString::fromLatin1(name)); }
    // A real click at the middle of the item.
    static void click(QQuickWindow* window, QQuickItem* item)
    {
        QVERIFY(item && item->isVisible());
        QTest::mouseClick(window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }

private Q_SLOTS:
    void initTestCase()
    {
        theme = std::make_unique<ThemeProvider>(prefs, reader, channel, 1h);
        SingletonSlot<ThemeProvider>::set(theme.get());
        l10n = std::make_unique<L10n>(QStringList{QStringLiteral("en")});
        L10n::setInstance(l10n.get());
    }
    void cleanupTestCase()
    {
        L10n::setInstance(nullptr);
        SingletonSlot<ThemeProvider>::set(nullptr);
    }

    void answers_data()
    {
        QTest::addColumn<bool>("bound");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("confirmed");
        QTest::addColumn<int>("cancelled");
        for (const bool bound : {false, true}) {
            const char* shown = bound ? "shown by a binding, " : "opened, ";
            QTest::newRow(QByteArray(shown).append("confirm").constData()) << bound << "confirm" << 1 << 0;
            QTest::newRow(QByteArray(shown).append("cancel").constData()) << bound << "cancel" << 0 << 1;
            QTest::newRow(QByteArray(shown).append("press outside").constData()) << bound << "outside" << 0 << 1;
        }
    }
    void answers()
    {
        QFETCH(bool, bound);
        QFETCH(QString, how);
        QFETCH(int, confirmed);
        QFETCH(int, cancelled);

        QQmlEngine engine;
        engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
        QQmlComponent component(&engine);
        component.setData(kWindow, QUrl());
        std::unique_ptr<QObject> root(component.create());
        QVERIFY2(root, qPrintable(component.errorString()));
        auto* window = qobject_cast<QQuickWindow*>(root.get());
        QVERIFY(QTest::qWaitForWindowExposed(window));
        root->setProperty("bound", bound);

        // Twice: the second question is answered as the first, and a dialog
        // shown by its binding comes back.
        for (int round = 1; round <= 2; ++round) {
            QMetaObject::invokeMethod(root.get(), "ask");
            QTRY_VERIFY(root->property("dialogOpen").toBool());
            QCOMPARE(find(root.get(), "q-body")->property("text").toString(), QStringLiteral("It goes for good."));
            if (how == QLatin1String("outside"))
                QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(4, 4));
            else
                click(window, find(root.get(), how == QLatin1String("confirm") ? "q-confirm" : "q-cancel"));
            // Gone once its closing transition has run; nothing more is
            // answered after it.
            QTRY_VERIFY(!root->property("dialogShown").toBool());
            QTest::qWait(50);
            QCOMPARE(root->property("confirmedCount").toInt(), confirmed * round);
            QCOMPARE(root->property("cancelledCount").toInt(), cancelled * round);
        }
    }
};

QTEST_MAIN(ConfirmDialogTest)
#include "ConfirmDialogTest.moc"
