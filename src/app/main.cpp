// The process entry: prepares the process and shows the root.

#include "app/FirstFrameProbe.h"
#include "app/Root.h"
#include "engine/TarvexFFI.h"
#include "platform/Paths.h"

#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>

Q_IMPORT_QML_PLUGIN(TarvexPlugin)

int main(int argc, char* argv[])
{
    // 1. The UI runtime.
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("tarvex"));
    QGuiApplication::setOrganizationName(QString());
    QQuickStyle::setStyle(QStringLiteral("Material"));

    // 3. The native engine: logs whether the library opened; never fails.
    tarvex::TarvexFFI::init();

    // 5. The root and its window.
    tarvex::Root root(tarvex::Paths::system());
    QQmlApplicationEngine engine;
    root.show(engine);
    if (engine.rootObjects().isEmpty())
        return 1;
    if (qEnvironmentVariableIsSet("TARVEX_BENCH_FIRST_FRAME"))
        tarvex::reportFirstFrame(engine);
    return app.exec();
}
