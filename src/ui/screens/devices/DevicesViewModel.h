#pragma once
// The devices that have connected through the tunnel, and the removal of
// their records (the next connection registers the device again).

#include "backend/AccountRecords.h"
#include "ui/screens/devices/AccountRecordsViewModel.h"

namespace tarvex {

class DevicesViewModel : public AccountRecordsViewModel {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit DevicesViewModel(QObject* parent = nullptr);
    // For tests: the account state, the clock of the relative times, and the
    // sign-out when this client's own session ends (may be null).
    DevicesViewModel(AccountProvider* account, const Clock& clock, SessionActions* session = nullptr,
          QObject* parent = nullptr);

protected:
    QCoro::Task<std::function<void()>> fetch(AccountProvider& account) override;
    QCoro::Task<bool> remove(AccountProvider& account, QString id) override;
    void forget() override { devices_.clear(); }
    QList<DeviceRow> buildRows(const AppLocalizations& m, qint64 nowMs) const override;
    QString confirmText(const DeviceRow& row, const AppLocalizations& m) const override;
    Accessor outcomeMessage(bool removed) const override;

private:
    QList<TunnelDevice> devices_;
};

} // namespace tarvex
