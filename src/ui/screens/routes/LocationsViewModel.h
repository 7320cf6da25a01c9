#pragma once
// The locations view of the routes tab: the catalogue as rows, the marks of
// the chosen location, the ping run and the choice (applied by SessionActions).

#include "core/Async.h"
#include "engine/ConnectionTestResult.h"
#include "routing/LocationSelection.h"
#include "ui/ListLoad.h"
#include "ui/LoadState.h"
#include "ui/screens/routes/LocationRowsModel.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <functional>

namespace tarvex {

class AccountProvider;
class SessionActions;

class LocationsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarvex::LoadState* loadState READ loadState CONSTANT)
    Q_PROPERTY(QAbstractItemModel* rows READ rows CONSTANT)
    Q_PROPERTY(bool autoSelected READ autoSelected NOTIFY selectionChanged)
    Q_PROPERTY(bool pinging READ pinging NOTIFY pingingChanged)

public:
    // One probe of a server: its host and the SNI to present.
    using Probe = std::function<QCoro::Task<ConnectionTestResult>(QString host, QString sni)>;

    struct Options {
        int workers = 6;
        std::chrono::milliseconds probeLimit{6000};
    };

    explicit LocationsViewModel(QObject* parent = nullptr);
    LocationsViewModel(AccountProvider* account, SessionActions* session, Probe probe, Options options,
                       QObject* parent = nullptr);
    ~LocationsViewModel() override;

    LoadState* loadState() { return &state_; }
    const LoadState* loadState() const { return &state_; }
    QAbstractItemModel* rows() { return &rows_; }
    LocationRowsModel& rowsModel() { return rows_; }
    bool autoSelected() const;
    bool pinging() const { return pinging_; }

    Q_INVOKABLE void chooseAuto();
    // A country row chooses the whole country, a server row that server.
    Q_INVOKABLE void chooseRow(int row);
    Q_INVOKABLE void toggleRow(int row);
    Q_INVOKABLE void refreshPings();
    // A load forced past the cache.
    Q_INVOKABLE void retry();

    // The tasks behind the intents, for tests that await them.
    QCoro::Task<void> apply(LocationSelection selection, QString label);
    // One pass at a time: a call while one runs waits for that one.
    QCoro::Task<void> runPings();
    QCoro::Task<void> load(bool force);

Q_SIGNALS:
    void selectionChanged();
    void pingingChanged();

private:
    void syncSelection();
    QCoro::Task<void> pingPass();

    QPointer<AccountProvider> account_;
    QPointer<SessionActions> session_;
    Probe probe_;
    Options options_;
    LocationRowsModel rows_;
    LoadState state_;
    ListLoad<QList<LocationCountry>> loads_;
    bool pinging_ = false;
    SingleFlight<void> pings_;
};

} // namespace tarvex
