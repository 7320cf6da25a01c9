#pragma once
// The state objects of the lower folders as QML singletons of the Tarvex
// module. The root hands each its instance (or a factory for the ones made
// at first use) before QML loads.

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

struct LockProviderForeign {
    Q_GADGET
    QML_FOREIGN(tarvex::LockProvider)
    QML_NAMED_ELEMENT(LockProvider)
    QML_SINGLETON
public:
    static LockProvider* create(QQmlEngine* e, QJSEngine* j) { return SingletonSlot<LockProvider>::create(e, j); }
};

struct ThemeProviderForeign {
    Q_GADGET
    QML_FOREIGN(tarvex::ThemeProvider)
    QML_NAMED_ELEMENT(ThemeProvider)
    QML_SINGLETON
public:
    static ThemeProvider* create(QQmlEngine* e, QJSEngine* j) { return SingletonSlot<ThemeProvider>::create(e, j); }
};

struct LocaleProviderForeign {
    Q_GADGET
    QML_FOREIGN(tarvex::LocaleProvider)
    QML_NAMED_ELEMENT(LocaleProvider)
    QML_SINGLETON
public:
    static LocaleProvider* create(QQmlEngine* e, QJSEngine* j) { return SingletonSlot<LocaleProvider>::create(e, j); }
};

struct TunnelProviderForeign {
    Q_GADGET
    QML_FOREIGN(tarvex::TunnelProvider)
    QML_NAMED_ELEMENT(TunnelProvider)
    QML_SINGLETON
public:
    static TunnelProvider* create(QQmlEngine* e, QJSEngine* j) { return SingletonSlot<TunnelProvider>::create(e, j); }
};

struct SplitTunnelProviderForeign {
    Q_GADGET
    QML_FOREIGN(tarvex::SplitTunnelProvider)
    QML_NAMED_ELEMENT(SplitTunnelProvider)
    QML_SINGLETON
public:
    static SplitTunnelProvider* create(QQmlEngine* e, QJSEngine* j) { return SingletonSlot<SplitTunnelProvider>::create(e, j); }
};

struct AccountProviderForeign {
    Q_GADGET
    QML_FOREIGN(tarvex::AccountProvider)
    QML_NAMED_ELEMENT(AccountProvider)
    QML_SINGLETON
public:
    static AccountProvider* create(QQmlEngine* e, QJSEngine* j) { return SingletonSlot<AccountProvider>::create(e, j); }
};

struct PolicyProviderForeign {
    Q_GADGET
    QML_FOREIGN(tarvex::PolicyProvider)
    QML_NAMED_ELEMENT(PolicyProvider)
    QML_SINGLETON
public:
    static PolicyProvider* create(QQmlEngine* e, QJSEngine* j) { return SingletonSlot<PolicyProvider>::create(e, j); }
};

struct SupportProviderForeign {
    Q_GADGET
    QML_FOREIGN(tarvex::SupportProvider)
    QML_NAMED_ELEMENT(SupportProvider)
    QML_SINGLETON
public:
    static SupportProvider* create(QQmlEngine* e, QJSEngine* j) { return SingletonSlot<SupportProvider>::create(e, j); }
};

struct AnnouncementProviderForeign {
    Q_GADGET
    QML_FOREIGN(tarvex::AnnouncementProvider)
    QML_NAMED_ELEMENT(AnnouncementProvider)
    QML_SINGLETON
public:
    static AnnouncementProvider* create(QQmlEngine* e, QJSEngine* j)
    {
        return SingletonSlot<AnnouncementProvider>::create(e, j);
    }
};

struct UpdateProviderForeign {
    Q_GADGET
    QML_FOREIGN(tarvex::UpdateProvider)
    QML_NAMED_ELEMENT(UpdateProvider)
    QML_SINGLETON
public:
    static UpdateProvider* create(QQmlEngine* e, QJSEngine* j) { return SingletonSlot<UpdateProvider>::create(e, j); }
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
