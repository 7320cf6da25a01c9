#pragma once
// The Tarvex module's types that belong to lower folders: the tunnel states
// and the catalogue. The screens reach the state objects through their
// view-models, which take them from ui/SingletonSlot.h.

#include "l10n/L10n.h"
#include "l10n/L10nMessages.h"
#include "tunnel/TunnelState.h"
#include "ui/SingletonSlot.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

// The tunnel states for QML (`TunnelState.Connected`), kept equal to the C++ enum.
namespace TunnelStateQml {
Q_NAMESPACE
QML_NAMED_ELEMENT(TunnelState)
enum Value {
    Disconnected = int(tarvex::TunnelState::Disconnected),
    Connecting = int(tarvex::TunnelState::Connecting),
    Connected = int(tarvex::TunnelState::Connected),
    Disconnecting = int(tarvex::TunnelState::Disconnecting),
    Error = int(tarvex::TunnelState::Error),
};
Q_ENUM_NS(Value)
} // namespace TunnelStateQml

struct L10nForeign {
    Q_GADGET
    QML_FOREIGN(tarvex::L10n)
    QML_NAMED_ELEMENT(L10n)
    QML_SINGLETON
public:
    static L10n* create(QQmlEngine* e, QJSEngine* j) { return L10n::create(e, j); }
};

struct L10nMessagesForeign {
    Q_GADGET
    QML_FOREIGN(tarvex::L10nMessages)
    QML_ANONYMOUS
};

} // namespace tarvex
