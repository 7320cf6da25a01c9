#pragma once
// The screens that open over the gate's page, and the one way to open and
// leave them. The table in Navigator.cpp says, for each screen, its QML
// file, the arguments it takes and the signal by which it hands back a
// result; "what opens what" is every `Navigator.open(...)` call.
//
// The stack lives here; the window's StackView only mirrors it (Main.qml
// follows `pushed`, `popped` and `cleared`), so a test drives navigation
// without QML. A screen leaves by its `back()` signal, or by its result
// signal, which closes it and hands the value to whoever opened it.
//
// A new page of the gate (a sign-in, a sign-out) closes every screen,
// except the new anonymous account's screen while its credentials are
// owed: it stays over the main window, and it comes back wherever the
// user is when an account made in the background is ready to be shown.

#include <QJSValue>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

namespace tarvex {

class AuthGate;
class NewCredentials;

class Navigator final : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int depth READ depth NOTIFY changed)
    Q_PROPERTY(Screen current READ current NOTIFY changed)

public:
    enum Screen {
        None,
        Subscription,
        SpeedTest,
        UsageStats,
        Referral,
        ReferralStats,
        SetupWizard,
        SupportForm,
        SupportTickets,
        TicketThread,
        Devices,
        Sessions,
        Logs,
        Licences,
        AuthMethods,
        SecuritySettings,
        PinSetup,
        QrLogin,
        PassphraseLogin,
        PassphraseSignup,
        QrScanner,
        QrApprove,
    };
    Q_ENUM(Screen)

    // One row of the table.
    struct Route {
        Screen screen = None;
        // Relative to the module's folder.
        const char* file = nullptr;
        // The screen's required properties: open() takes exactly these.
        QStringList arguments;
        // The signal by which the screen closes with its result (of one
        // argument, or none); empty when it only goes back.
        const char* resultSignal = nullptr;
        // Kept over the main window when the gate signs in beneath it,
        // while the new account's credentials are owed.
        bool keptOverSignIn = false;
    };
    static const Route& route(Screen screen);

    using ResultHandler = std::function<void(const QVariant&)>;

    // Either may be null (tests of the stack alone).
    Navigator(AuthGate* gate, NewCredentials* credentials, QObject* parent = nullptr);
    ~Navigator() override;
    Q_DISABLE_COPY_MOVE(Navigator)

    static void setInstance(Navigator* navigator);
    static Navigator* instance();
    static Navigator* create(QQmlEngine*, QJSEngine*);

    int depth() const { return int(stack_.size()); }
    Screen current() const { return stack_.isEmpty() ? None : stack_.constLast().screen; }
    QList<Screen> stack() const;

    // Opens `screen` on top with `args`, which must name exactly its
    // arguments; false (and nothing opens) otherwise. `onResult` runs with
    // the screen's result after it has closed; leaving by back runs nothing.
    bool open(Screen screen, const QVariantMap& args, ResultHandler onResult);
    // The same from QML: `onResult` is a function of the result, or undefined.
    Q_INVOKABLE bool open(tarvex::Navigator::Screen screen, const QVariantMap& args = {},
                          const QJSValue& onResult = {});
    // The screen on top leaves.
    Q_INVOKABLE void back();
    // The screen on top leaves with its result.
    Q_INVOKABLE void finish(const QVariant& result = {});
    // Every screen leaves.
    Q_INVOKABLE void closeAll();

Q_SIGNALS:
    void changed();
    // For the window's StackView: make `file` (a URL) with these properties
    // on top, and connect its `back()` and its `resultSignal` to back() and
    // finish().
    void pushed(const QUrl& file, const QVariantMap& properties, const QString& resultSignal);
    void popped();
    void cleared();
    // A screen has left the stack (by back, with its result, or cleared).
    void closed(tarvex::Navigator::Screen screen);

private:
    struct Entry {
        Screen screen = None;
        ResultHandler onResult;
    };

    void onGateChanged();
    void showOwedAccount();
    bool credentialsOwed() const;
    Entry pop();

    QPointer<AuthGate> gate_;
    QPointer<NewCredentials> credentials_;
    QList<Entry> stack_;
    int gateBeneath_ = -1;
    bool accountOwed_ = false;
};

} // namespace tarvex
