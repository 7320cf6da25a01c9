#pragma once
// The application's lifecycle as the state objects see it: resumed (a window
// of the app has the focus), inactive (it lost the focus), hidden (no window
// is visible) and paused (the app is suspended). Objects that re-lock,
// refresh or stop work on these notifications listen to `stateChanged`.

#include <QObject>

namespace tarvex {

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    // Ordered from most to least in the foreground; a change passes through
    // every state in between, so a listener always sees `Inactive` on the way
    // from `Resumed` to the background and on the way back.
    enum class State { Resumed, Inactive, Hidden, Paused };
    Q_ENUM(State)

    explicit AppLifecycle(State initial = State::Resumed, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(AppLifecycle)

    State state() const { return state_; }

Q_SIGNALS:
    void stateChanged(tarvex::AppLifecycle::State state);

protected:
    // Moves to `target`, notifying each state on the way.
    void moveTo(State target);

private:
    State state_;
};

// The lifecycle of the running QGuiApplication.
class GuiAppLifecycle final : public AppLifecycle {
    Q_OBJECT
public:
    explicit GuiAppLifecycle(QObject* parent = nullptr);

public Q_SLOTS:
    // Connected to QGuiApplication::applicationStateChanged.
    void onApplicationStateChanged(Qt::ApplicationState state);
};

} // namespace tarvex
