/*
 * Turns Qt's application states into the ordered states of AppLifecycle and walks between them one
 * step at a time. GuiAppLifecycle takes its first state from the running application, then sends
 * each later change through fromQt() into moveTo().
 */
#include "platform/AppLifecycle.h"

#include <QGuiApplication>

namespace tarvex {

namespace {
AppLifecycle::State fromQt(Qt::ApplicationState s)
{
    switch (s) {
    case Qt::ApplicationActive:
        return AppLifecycle::State::Resumed;
    case Qt::ApplicationInactive:
        return AppLifecycle::State::Inactive;
    case Qt::ApplicationHidden:
        return AppLifecycle::State::Hidden;
    case Qt::ApplicationSuspended:
        return AppLifecycle::State::Paused;
    }
    return AppLifecycle::State::Inactive;
}
} // namespace

AppLifecycle::AppLifecycle(State initial, QObject* parent) : QObject(parent), state_(initial) {}

void AppLifecycle::moveTo(State target)
{
    // From Resumed (0) to Hidden (2) this emits Inactive, then Hidden; a target equal to the
    // present state emits nothing. The state is stored before each signal, so a listener reading
    // state() sees that same step.
    while (state_ != target) {
        const int step = static_cast<int>(target) > static_cast<int>(state_) ? 1 : -1;
        state_ = static_cast<State>(static_cast<int>(state_) + step);
        Q_EMIT stateChanged(state_);
    }
}

GuiAppLifecycle::GuiAppLifecycle(QObject* parent)
    : AppLifecycle(qGuiApp ? fromQt(QGuiApplication::applicationState()) : State::Resumed, parent)
{
    if (qGuiApp)
        connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, &GuiAppLifecycle::onApplicationStateChanged);
}

void GuiAppLifecycle::onApplicationStateChanged(Qt::ApplicationState state) { moveTo(fromQt(state)); }

} // namespace tarvex

#include "moc_AppLifecycle.cpp"
