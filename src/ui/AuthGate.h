#pragma once
// The gate: decides the window's first screen from the account and the lock.
// The PIN lock covers the window rather than replacing it: beneath it the
// main window stays as the user left it (its screens, dialogs and typed
// text), and comes back as it was when the app unlocks.

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace tarvex {

// What the gate looks at; read afresh whenever the account or the lock notifies.
struct GateInputs {
    bool accountLoaded = false;
    bool hasSession = false;
    bool lockLoaded = false;
    bool hasPin = false;
    bool locked = false;
};

class AuthGate final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(Page page READ page NOTIFY changed)
    Q_PROPERTY(Page beneath READ beneath NOTIFY changed)
    Q_PROPERTY(bool lockShown READ lockShown NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)

public:
    enum class Page { Spinner, Login, PinLock, Main };
    Q_ENUM(Page)

    using Source = std::function<GateInputs()>;

    explicit AuthGate(Source source, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AuthGate)

    // The gate's table.
    static Page decide(const GateInputs& in);
    // The page under the lock, given the gate's page and the page beneath
    // before: the main window stays under a lock that comes over it; a
    // lock at start has nothing under it (the main window is made at the
    // first unlock). Never PinLock.
    static Page pageBeneath(Page decided, Page before);

    Page page() const { return page_; }
    // What the window shows under the lock (the page itself when unlocked).
    Page beneath() const { return beneath_; }
    // The lock covers the window.
    bool lockShown() const { return page_ == Page::PinLock; }
    // A session exists (the main window or the PIN lock is shown, or the lock is loading).
    bool signedIn() const { return signedIn_; }

    // Reads the inputs again; the root calls it when the account or the lock notifies.
    void refresh();

    // The instance the QML singleton resolves to; set by the root before QML loads.
    static void setInstance(AuthGate* gate);
    static AuthGate* create(QQmlEngine*, QJSEngine*);

Q_SIGNALS:
    void changed();
    // Each time the gate is rebuilt with a session (the root installs the connect-error callback).
    void rebuiltWithSession();

private:
    Source source_;
    Page page_ = Page::Spinner;
    Page beneath_ = Page::Spinner;
    bool signedIn_ = false;
};

} // namespace tarvex
