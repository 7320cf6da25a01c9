/*
 * Picks the page from a fresh set of inputs on each refresh, stores it with the page beneath it,
 * and then notifies. The constructor refreshes once, so the getters are valid from the start.
 */
#include "ui/AuthGate.h"

#include <QQmlEngine>

namespace tarvex {

namespace {
AuthGate* g_instance = nullptr;
}

AuthGate::AuthGate(Source source, QObject* parent) : QObject(parent), source_(std::move(source)) { refresh(); }

AuthGate::Page AuthGate::decide(const GateInputs& in)
{
    if (!in.accountLoaded)
        return Page::Spinner;
    if (!in.hasSession)
        return Page::Login;
    if (!in.lockLoaded)
        return Page::Spinner;
    if (in.hasPin && in.locked)
        return Page::PinLock;
    return Page::Main;
}

AuthGate::Page AuthGate::pageBeneath(Page decided, Page before)
{
    if (decided != Page::PinLock)
        return decided;
    return before == Page::Main ? Page::Main : Page::Spinner;
}

void AuthGate::refresh()
{
    const GateInputs in = source_ ? source_() : GateInputs{};
    page_ = decide(in);
    // beneath_ is both input and result: a lock over Main keeps Main, while a lock straight after
    // Login gives Spinner.
    beneath_ = pageBeneath(page_, beneath_);
    signedIn_ = in.accountLoaded && in.hasSession;
    if (signedIn_)
        Q_EMIT rebuiltWithSession();
    Q_EMIT changed();
}

void AuthGate::setInstance(AuthGate* gate) { g_instance = gate; }

AuthGate* AuthGate::create(QQmlEngine*, QJSEngine*)
{
    Q_ASSERT(g_instance);
    // Without this the QML engine could take ownership and delete the gate.
    QQmlEngine::setObjectOwnership(g_instance, QQmlEngine::CppOwnership);
    return g_instance;
}

} // namespace tarvex

#include "moc_AuthGate.cpp"
