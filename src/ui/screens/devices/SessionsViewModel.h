#pragma once
// The account's sign-in sessions: ending one (it ends the next time it
// tries to refresh), and signing another device in by its sign-in QR code.
//
// Adding by QR: the screen asks the window for the scanner; the scanned
// text comes back through scanned(). A text without a sign-in nonce gives
// the notice "Sign-in rejected"; a nonce asks for the approval screen
// (approvalRequested), whose answer comes back through approvalFinished().

#include "backend/AccountRecords.h"
#include "ui/screens/devices/AccountRecordsViewModel.h"

namespace tarvex {

class SessionsViewModel : public AccountRecordsViewModel {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit SessionsViewModel(QObject* parent = nullptr);
    // For tests: the account state, the clock of the relative times, and the
    // sign-out when this client's own session ends (may be null).
    SessionsViewModel(AccountProvider* account, const Clock& clock, SessionActions* session = nullptr,
          QObject* parent = nullptr);

    // The scanner's text.
    Q_INVOKABLE void scanned(const QString& text);
    // The approval screen's answer: an approved sign-in reloads the list
    // (the approval has posted its notice already).
    Q_INVOKABLE void approvalFinished(bool approved);

Q_SIGNALS:
    void approvalRequested(const QString& nonce);

protected:
    QCoro::Task<std::function<void()>> fetch(AccountProvider& account) override;
    QCoro::Task<bool> remove(AccountProvider& account, QString id) override;
    void forget() override { sessions_.clear(); }
    QList<DeviceRow> buildRows(const AppLocalizations& m, qint64 nowMs) const override;
    QString confirmText(const DeviceRow& row, const AppLocalizations& m) const override;
    Accessor outcomeMessage(bool removed) const override;

private:
    QList<DeviceSession> sessions_;
};

} // namespace tarvex
