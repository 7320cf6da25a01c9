#pragma once
// Where the state objects of the lower folders are found. The root hands each
// slot its instance (or a factory for the ones made at first use) before QML
// loads, and every view-model's default constructor takes its state objects
// from here. The few that QML binds to directly are singletons of the Tarvex
// module below; the screens reach the others through their view-models.

#include "account/AccountProvider.h"
#include "appearance/LocaleProvider.h"
#include "routing/PolicyProvider.h"
#include "routing/SplitTunnelProvider.h"
#include "support/AnnouncementProvider.h"
#include "support/SupportProvider.h"
#include "support/UpdateProvider.h"
#include "tunnel/TunnelProvider.h"
#include "tunnel/TunnelState.h"
#include "appearance/ThemeProvider.h"
#include "l10n/L10n.h"
#include "l10n/L10nMessages.h"
#include "lock/LockProvider.h"

#include <QQmlEngine>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tarvex {

// Holds what a singleton resolves to: a ready instance or a factory run once.
template<typename T>
class SingletonSlot {
public:
    static void set(T* instance) { instance_() = instance; }
    // A new factory forgets the instance an earlier one made.
    static void setFactory(std::function<T*()> factory)
    {
        instance_() = nullptr;
        factory_() = std::move(factory);
    }
    static T* get()
    {
        if (!instance_() && factory_())
            instance_() = factory_()();
        return instance_();
    }
    static T* create(QQmlEngine*, QJSEngine*)
    {
        T* obj = get();
        Q_ASSERT(obj);
        QQmlEngine::setObjectOwnership(obj, QQmlEngine::CppOwnership);
        return obj;
    }

private:
    static T*& instance_()
    {
        static T* p = nullptr;
        return p;
    }
    static std::function<T*()>& factory_()
    {
        static std::function<T*()> f;
        return f;
    }
};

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
