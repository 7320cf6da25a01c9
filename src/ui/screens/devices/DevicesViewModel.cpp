/*
 * Supplies the device side of the shared records screen: the base class drives loading, asking and
 * removing, and calls the overrides here for data and texts. A load awaits listDevices(), the
 * function it returns stores the answer in devices_, and buildRows() makes the rows from that
 * stored list.
 */
#include "ui/screens/devices/DevicesViewModel.h"

#include "account/AccountProvider.h"
#include "core/Clock.h"
#include "ui/SessionActions.h"
#include "l10n/AppLocalizations.h"
#include "ui/FormatRelativeTime.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/devices/DevicesRules.h"

namespace tarvex {

DevicesViewModel::DevicesViewModel(QObject* parent)
    : DevicesViewModel(SingletonSlot<AccountProvider>::get(), SystemClock::instance(), SessionActions::instance(),
          parent)
{
}

DevicesViewModel::DevicesViewModel(AccountProvider* account, const Clock& clock, SessionActions* session, QObject* parent)
    : AccountRecordsViewModel(account, session, clock, TARVEX_MESSAGE(deviceNone), parent)
{
    // The first load starts here and not in the base constructor, because it calls fetch(), which
    // is pure virtual until this class is being constructed.
    reload();
}

QCoro::Task<std::function<void()>> DevicesViewModel::fetch(AccountProvider& account)
{
    QList<TunnelDevice> devices = co_await account.listDevices();
    // devices_ is not touched by the wait itself; it changes when the base runs this function,
    // just before rebuild() reads it.
    co_return [this, devices] { devices_ = devices; };
}

QCoro::Task<bool> DevicesViewModel::remove(AccountProvider& account, QString id)
{
    return account.deleteDevice(std::move(id));
}

QList<DeviceRow> DevicesViewModel::buildRows(const AppLocalizations& m, qint64 nowMs) const
{
    QList<DeviceRow> rows;
    rows.reserve(devices_.size());
    for (const TunnelDevice& d : devices_)
        rows.push_back({d.id, devices::deviceName(d.name, m), {}, humanDelta(d.lastSeen, nowMs, m), devices::deviceIcon()});
    return rows;
}

QString DevicesViewModel::confirmText(const DeviceRow& row, const AppLocalizations& m) const
{
    return m.deviceRevokeBody(row.title);
}

AccountRecordsViewModel::Accessor DevicesViewModel::outcomeMessage(bool removed) const
{
    return removed ? &AppLocalizations::deviceRevokeSuccess : &AppLocalizations::deviceRevokeFailed;
}

} // namespace tarvex

#include "moc_DevicesViewModel.cpp"
