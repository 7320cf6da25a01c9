// The baseline of the start-up measurement: a bare Qt Quick Controls
// Material window with one page holding a tab bar, a switch, a button and
// a text field, nothing animating.

#include "app/FirstFrameProbe.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

static const char* kQml = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
ApplicationWindow {
    width: 1024; height: 720; visible: true; title: "baseline"
    header: TabBar { TabButton { text: "One" } TabButton { text: "Two" } }
    ColumnLayout {
        anchors.centerIn: parent
        Switch { text: "Switch" }
        Button { text: "Button" }
        TextField { placeholderText: "Text" }
    }
}
)";

int main(int argc, char* argv[])
{
    QGuiApplication app(argc, argv);
    QQuickStyle::setStyle(QStringLiteral("Material"));
    QQmlApplicationEngine engine;
    engine.loadData(kQml);
    if (engine.rootObjects().isEmpty())
        return 1;
    tarvex::reportFirstFrame(engine);
    return app.exec();
}
