#include "app/Root.h"

#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"
#include "ui/AuthGate.h"

#include <QDir>
#include <QFontDatabase>
#include <QQmlApplicationEngine>

namespace tarvex {

Root::Root(Paths paths, QObject* parent)
    : QObject(parent),
      paths_(std::move(paths)),
      prefs_(std::make_unique<PreferenceStore>(QDir(paths_.applicationSupport).filePath(PreferenceStore::kFileName))),
      secrets_(std::make_unique<FileSecretStore>(QDir(paths_.applicationSupport).filePath(FileSecretStore::kFileName),
                                                 makePlatformCipher(paths_.config)))
{
    gate_ = new AuthGate([] { return GateInputs{}; }, this);
    AuthGate::setInstance(gate_);
}

Root::~Root() = default;

void Root::show(QQmlApplicationEngine& engine)
{
    QFontDatabase::addApplicationFont(QStringLiteral(":/tarvex/fonts/MaterialIcons-Regular.ttf"));
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    engine.load(QUrl(QStringLiteral("qrc:/qt/qml/Tarvex/Main.qml")));
}

} // namespace tarvex
