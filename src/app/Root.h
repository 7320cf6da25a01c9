#pragma once
// The root: creates the state objects that live for the whole process,
// wires them together and publishes them to the view tree.

#include "platform/Paths.h"

#include <QObject>

#include <memory>

class QQmlApplicationEngine;

namespace tarvex {

class AuthGate;
class PreferenceStore;
class SecretStore;

class Root final : public QObject {
    Q_OBJECT
public:
    explicit Root(Paths paths, QObject* parent = nullptr);
    ~Root() override;
    Q_DISABLE_COPY_MOVE(Root)

    AuthGate* gate() const { return gate_; }
    PreferenceStore& preferences() { return *prefs_; }
    SecretStore& secrets() { return *secrets_; }

    // Loads Main.qml into `engine`.
    void show(QQmlApplicationEngine& engine);

private:
    Paths paths_;
    std::unique_ptr<PreferenceStore> prefs_;
    std::unique_ptr<SecretStore> secrets_;
    AuthGate* gate_ = nullptr;
};

} // namespace tarvex
