#pragma once
// What the devices and the sessions screens share: one pending load of the
// account's records (a reload replaces it; an earlier load that answers later
// is ignored), a failed load shown as a failure with Retry and never as an
// empty list, and the removal of one record: asked first, then the backend
// call, its outcome notice, and a reload whatever the outcome. A removal
// can end this client's own session (its session, or its device): when the
// backend no longer takes it afterwards, the client signs out at once
// through the normal sign-out instead of reloading.

#include "ui/ListLoad.h"
#include "ui/LoadState.h"
#include "ui/screens/devices/DeviceRowsModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace tarvex {

class AccountProvider;
class AppLocalizations;
class Clock;
class SessionActions;

class AccountRecordsViewModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(tarvex::LoadState* loadState READ loadState CONSTANT)
    Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)
    Q_PROPERTY(QString confirmBody READ confirmBody NOTIFY changed)

public:
    LoadState* loadState() { return &state_; }
    const LoadState* loadState() const { return &state_; }
    QAbstractItemModel* rows() { return &rows_; }
    const QList<DeviceRow>& rowList() const { return rows_.rows(); }
    QString confirmBody() const { return confirmBody_; }

    // Starts a new load; a pending one is dropped.
    Q_INVOKABLE void reload();
    // Asks before the record of `row` goes: confirmationRequested, with
    // confirmBody naming it. The answer is confirm() or cancel().
    Q_INVOKABLE void ask(int row);
    Q_INVOKABLE void confirm();
    // Sends nothing.
    Q_INVOKABLE void cancel();

    // The whole load, for tests and for pull to refresh.
    QCoro::Task<void> load();
    // Removes the record on the backend, shows the outcome and reloads.
    QCoro::Task<void> drop(QString id);

Q_SIGNALS:
    void changed();
    // The confirmation dialog is to open.
    void confirmationRequested();
    // A removal ended: its notice is shown and its reload (or the sign-out) has finished.
    void dropped(bool removed);

protected:
    // `session` signs out when this client's own session ends; may be null.
    // `emptyText`: what the screen says without records.
    AccountRecordsViewModel(AccountProvider* account, SessionActions* session, const Clock& clock, Message emptyText,
                            QObject* parent);

    // Reads the list; the function returned keeps it (called only while
    // this load is the latest). Failures propagate.
    virtual QCoro::Task<std::function<void()>> fetch(AccountProvider& account) = 0;
    // True when the backend took the removal; may also throw, which counts as false.
    virtual QCoro::Task<bool> remove(AccountProvider& account, QString id) = 0;
    // Forgets the records of the last load (it failed).
    virtual void forget() = 0;
    virtual QList<DeviceRow> buildRows(const AppLocalizations& m, qint64 nowMs) const = 0;
    // The confirmation's text about the record of `row`.
    virtual QString confirmText(const DeviceRow& row, const AppLocalizations& m) const = 0;
    // The notice after a removal: a message of the catalogue.
    using Accessor = QString (AppLocalizations::*)() const;
    virtual Accessor outcomeMessage(bool removed) const = 0;
    // The rows again, in the interface language (after a load, a language change).
    void rebuild();

    QPointer<AccountProvider> account_;

private:
    QPointer<SessionActions> session_;
    const Clock& clock_;
    DeviceRowsModel rows_;
    LoadState state_;
    ListLoad<std::function<void()>> loads_;
    QString confirmBody_;
    QString askedId_;     // the record the open confirmation is about
};

} // namespace tarvex
