/*
 * Connects the locations list to the account, the session and the engine's probe. A load passes
 * through loads_, whose callback sorts the countries and hands them to rows_. The account's
 * changed signal updates the marks of the chosen location, and a choice goes out through apply to
 * SessionActions. A ping run reads the catalogue, spreads the servers over several workers and
 * writes each latency into rows_. The work runs in coroutines, so what is needed after a wait is
 * copied or guarded beforehand.
 */
#include "ui/screens/routes/LocationsViewModel.h"

#include "account/AccountProvider.h"
#include "core/Async.h"
#include "core/TimeLimit.h"
#include "engine/TarvexBridge.h"
#include "engine/TunnelConfig.h"
#include "l10n/L10n.h"
#include "ui/SingletonSlot.h"
#include "ui/SessionActions.h"
#include "ui/screens/routes/RoutesFormat.h"
#include "ui/Messages.h"
#include "ui/screens/routes/RoutesLog.h"

#include <memory>
#include <vector>

namespace tarvex {

namespace {
QCoro::Task<ConnectionTestResult> engineProbe(QString host, QString sni)
{
    return TarvexBridge::testConnection(std::move(host), std::move(sni), QStringLiteral("chrome"));
}
} // namespace

LocationsViewModel::LocationsViewModel(QObject* parent)
    : LocationsViewModel(SingletonSlot<AccountProvider>::get(), SessionActions::instance(), engineProbe,
                         Options(), parent)
{
}

// The account, session and probe are passed in, so the model can run on substitutes. The order in
// the body matters: the texts for an empty or failed list are set before the first load starts.
LocationsViewModel::LocationsViewModel(AccountProvider* account, SessionActions* session, Probe probe,
                                       Options options, QObject* parent)
    : QObject(parent), account_(account), session_(session), probe_(std::move(probe)), options_(options),
      // A failed load keeps the rows of the last good one behind the
      // failure: the cached catalogue is still what the choice marks.
      loads_(state_, lcRoutes, "location load",
             [this](QList<LocationCountry> countries) {
                 rows_.setCountries(routes::sortedByScore(std::move(countries)));
                 return LoadShown::rows(rows_.countries().size());
             })
{
    state_.setEmptyText(TARVEX_MESSAGE(rtNoLocations));
    state_.setFailureText(TARVEX_MESSAGE(rtLoadLocationsFailed));
    if (account_)
        connect(account_, &AccountProvider::changed, this, &LocationsViewModel::syncSelection);
    if (L10n* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, [this] { rows_.retranslate(); });
    // The signal reports later changes only, so the present selection is read once by hand.
    syncSelection();
    detach(load(false), lcRoutes, "location load");
}

LocationsViewModel::~LocationsViewModel() = default;

// Without an account there is no stored choice, which counts as automatic.
bool LocationsViewModel::autoSelected() const
{
    return !account_ || account_->locationSelection().isAutomatic();
}

void LocationsViewModel::syncSelection()
{
    if (!account_)
        return;
    rows_.setSelection(account_->locationSelection());
    Q_EMIT selectionChanged();
}

QCoro::Task<void> LocationsViewModel::load(bool force)
{
    // Signed out there is no catalogue: the empty text shows.
    QCoro::Task<QList<LocationCountry>> reading =
        account_ ? account_->ensureLocations(force)
                 : []() -> QCoro::Task<QList<LocationCountry>> { co_return QList<LocationCountry>{}; }();
    QCoro::Task<LoadOutcome> loading = loads_.run(std::move(reading));
    co_await loading;
}

void LocationsViewModel::retry() { detach(load(true), lcRoutes, "location load"); }

void LocationsViewModel::toggleRow(int row) { rows_.toggle(row); }

// A selection with no country, city or server set is what stands for the automatic choice.
void LocationsViewModel::chooseAuto()
{
    detach(apply(LocationSelection(), currentMessages().rtAuto()), lcRoutes, "location choice");
}

// The row's positions lead back into the catalogue: city 1, server 0 means the first server of the
// country's second city. This holds because setCountries replaces rows and countries together. A
// country row has city -1 and fills in the country code alone.
void LocationsViewModel::chooseRow(int rowIndex)
{
    const LocationRowsModel::Row* row = rows_.rowAt(rowIndex);
    if (!row)
        return;
    const LocationCountry& country = rows_.countries()[row->country];
    LocationSelection selection;
    selection.country = country.code;
    QString label = country.code;
    if (row->city >= 0) {
        const LocationCity& city = country.cities[row->city];
        const LocationServer& server = city.servers[row->server];
        selection.city = city.name;
        selection.server = server.id;
        label = routes::serverLabel(server);
    }
    detach(apply(std::move(selection), std::move(label)), lcRoutes, "location choice");
}

// The arguments are taken by value because the caller returns while the change is still waiting.
// Nothing of this object is used after the wait.
QCoro::Task<void> LocationsViewModel::apply(LocationSelection selection, QString label)
{
    if (!session_)
        co_return;
    QCoro::Task<void> choosing = session_->chooseLocation(std::move(selection), std::move(label));
    co_await choosing;
}

void LocationsViewModel::refreshPings() { detach(runPings(), lcRoutes, "ping run"); }

QCoro::Task<void> LocationsViewModel::runPings()
{
    // A press while a pass is under way, its catalogue wait included, joins it.
    std::function<QCoro::Task<void>()> start = [this] { return pingPass(); };
    QCoro::Task<void> joined = pings_.run(std::move(start));
    co_await joined;
}

// Runs one ping pass. The guard is taken before the first wait, as the view may be closed while
// the catalogue loads.
QCoro::Task<void> LocationsViewModel::pingPass()
{
    QPointer<LocationsViewModel> self(this);
    if (!account_)
        co_return;
    QList<LocationCountry> countries;
    try {
        countries = co_await account_->ensureLocations(false);
    } catch (...) {
        // The busy flag is not raised yet, so a failed catalogue read ends the pass with nothing
        // to undo.
        co_return;
    }
    struct Target {
        QString id;
        QString host;
        QString sni;
    };
    auto targets = std::make_shared<std::vector<Target>>();
    for (const LocationCountry& country : countries) {
        for (const LocationCity& city : country.cities) {
            for (const LocationServer& server : city.servers) {
                // A server without a host cannot be probed and is left out; one without a hostname
                // is probed with the default SNI.
                if (!server.host.isEmpty())
                    targets->push_back({server.id, server.host,
                                        server.hostname.isEmpty() ? defaultSniHost() : server.hostname});
            }
        }
    }
    // Checked before any member is touched again. With no targets the busy state never shows.
    if (targets->empty() || !self)
        co_return;
    pinging_ = true;
    Q_EMIT pingingChanged();

    // One position shared by all workers. Taking a target and advancing has no wait in between, so
    // on one thread no server is probed twice.
    auto next = std::make_shared<std::size_t>(0);
    const Probe probe = probe_;
    const std::chrono::milliseconds limit = options_.probeLimit;
    // Captures nothing: parameters are copied into each coroutine's own frame and live as long as
    // it does.
    auto worker = [](QPointer<LocationsViewModel> vm, std::shared_ptr<std::vector<Target>> list,
                     std::shared_ptr<std::size_t> position, Probe run,
                     std::chrono::milliseconds within) -> QCoro::Task<void> {
        while (*position < list->size()) {
            const Target target = (*list)[(*position)++];
            // Stays -1 on a missing result, a reported error, a negative latency or an exception,
            // so one bad server does not stop the pass.
            int latency = -1;
            try {
                QCoro::Task<ConnectionTestResult> call = run(target.host, target.sni);
                const std::optional<ConnectionTestResult> result = co_await awaitWithin(std::move(call), within);
                if (result && !result->error && result->latencyMs >= 0)
                    latency = result->latencyMs;
            } catch (...) {
                latency = -1;
            }
            if (!vm)
                co_return;
            vm->rows_.setPing(target.id, latency);
        }
    };
    // QCoro tasks start when called, so the workers run side by side. With 6 workers and 20
    // targets, the first six are taken at once and whichever worker finishes first takes the
    // seventh.
    std::vector<QCoro::Task<void>> workers;
    for (int i = 0; i < options_.workers; ++i)
        workers.push_back(worker(self, targets, next, probe, limit));
    // They are already running; awaiting them in turn just waits for the slowest.
    for (QCoro::Task<void>& w : workers)
        co_await std::move(w);
    if (!self)
        co_return;
    pinging_ = false;
    Q_EMIT pingingChanged();
}

} // namespace tarvex

#include "moc_LocationsViewModel.cpp"
