#pragma once
// The connect screen's scan, and what it does with the code: a sign-in
// code of another device goes to the approval (signed in only), a server
// link becomes a new entry of the server list. Outcomes are notices. One
// for the window (QML: `ScannedCodes`), so that a code read while the
// connect screen was rebuilt is still handled.

#include "account/AccountRef.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class AccountSession;
class Navigator;
class TunnelProvider;

class ScannedCodeHandler : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ScannedCodes)
    QML_SINGLETON

public:
    explicit ScannedCodeHandler(QObject* parent = nullptr);
    // For tests: given state objects; without a navigator a sign-in code
    // opens nothing.
    ScannedCodeHandler(AccountSession* account, TunnelProvider* tunnel, Navigator* navigator = nullptr,
                       QObject* parent = nullptr);

    // Opens the scanner for either kind of code; its text comes to handle().
    Q_INVOKABLE void scan();
    Q_INVOKABLE void handle(const QString& text);

Q_SIGNALS:
    // The code was dealt with (after its notice); for tests.
    void handled();

private:
    friend struct ScannedCodeFlows;
    AccountRef<AccountSession> account_;
    QPointer<TunnelProvider> tunnel_;
    QPointer<Navigator> navigator_;
};

} // namespace tarvex
