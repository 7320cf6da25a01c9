#pragma once
// What the connect screen does with a scanned code: a sign-in code of
// another device goes to the approval (signed in only), a server link
// becomes a new entry of the server list. Outcomes are notices.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class AccountProvider;
class TunnelProvider;

class ScannedCodeHandler : public QObject {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit ScannedCodeHandler(QObject* parent = nullptr);
    // For tests: given state objects.
    ScannedCodeHandler(AccountProvider* account, TunnelProvider* tunnel, QObject* parent = nullptr);

    Q_INVOKABLE void handle(const QString& text);

Q_SIGNALS:
    // A sign-in code read while signed in: the approval screen opens with it.
    void approvalRequested(const QString& nonce);
    // The code was dealt with (after its notice); for tests.
    void handled();

private:
    friend struct ScannedCodeFlows;
    QPointer<AccountProvider> account_;
    QPointer<TunnelProvider> tunnel_;
};

} // namespace tarvex
