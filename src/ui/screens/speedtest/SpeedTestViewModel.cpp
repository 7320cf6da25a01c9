/*
 * Runs speed tests as one coroutine, runTest, and publishes its state through two signals: changed
 * for the run and its lists, progressChanged for the live figures. Each test takes a number from
 * runs_ and a waker of its own; after each wait it checks that the screen still exists, that it
 * was not stopped and that no newer test has begun. Results feed the leaderboard as they arrive,
 * while the stored history is read separately through historyLoads_. Both lists are rebuilt by
 * refreshRows, also when the language changes.
 */
#include "ui/screens/speedtest/SpeedTestViewModel.h"

#include "core/Async.h"
#include "engine/TarvexBridge.h"
#include "l10n/L10n.h"
#include "speedtest/Waker.h"
#include "tunnel/TunnelProvider.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "platform/PreferenceStore.h"
#include "ui/SessionActions.h"
#include "ui/screens/speedtest/SpeedTestFormat.h"

#include <QCoroTimer>
#include <QLoggingCategory>

namespace tarvex {

namespace {

Q_LOGGING_CATEGORY(lcSpeedTestScreen, "tarvex.ui.speedtest")

int indexOfServer(const TunnelProvider& tunnel, const QString& key)
{
    // Searched again for each server of a run, because positions can shift while the run waits.
    // The first match wins when a server is listed twice.
    const auto& configs = tunnel.configs();
    for (std::size_t i = 0; i < configs.size(); ++i) {
        if (configs[i].server == key)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace

// The preference store is dereferenced here, so it has to be in its slot before QML creates the
// screen; the tunnel provider may be null.
SpeedTestViewModel::SpeedTestViewModel(QObject* parent)
    : SpeedTestViewModel(SingletonSlot<TunnelProvider>::get(), *SingletonSlot<PreferenceStore>::get(), {}, {}, parent)
{
    // A run under way is the account's work: it ends with the session.
    if (SessionActions* session = SessionActions::instance())
        connect(session, &SessionActions::sessionEnding, this, &SpeedTestViewModel::stop);
}

SpeedTestViewModel::SpeedTestViewModel(TunnelProvider* tunnel, PreferenceStore& prefs, SpeedTestSettings settings,
                                       SpeedTestScreenTimings timings, QObject* parent)
    : QObject(parent), tunnel_(tunnel), service_(prefs, std::move(settings)), timings_(timings),
      historyLoads_(historyState_, lcSpeedTestScreen, "history load",
                    [this](QList<SpeedTestResult> list) {
                        // The list is moved first, so the row count below has to come from
                        // historyList_.
                        historyList_ = std::move(list);
                        refreshRows();
                        Q_EMIT changed();
                        return LoadShown::rows(historyList_.size());
                    },
                    [this] {
                        historyList_.clear();
                        refreshRows();
                        Q_EMIT changed();
                    })
{
    historyState_.setEmptyText(TARVEX_MESSAGE(speedTestNoHistory));
    // A run measures the tunnel only while it stays up: the controller says
    // so, and the engine still has the listener the run goes through (the
    // controller hears of a drop only with its next statistics).
    service_.setTunnelCheck([tunnel = QPointer<TunnelProvider>(tunnel)](const QString& listen) {
        // The guarded pointer makes the check fail once the provider is gone. An empty address
        // leaves only the tunnel state to decide.
        return tunnel && tunnel->state() == TunnelState::Connected
            && (listen.isEmpty() || TarvexBridge::getListenAddr() == listen);
    });
    // Whether the tunnel is up and how many servers there are; the
    // statistics of each second change nothing here.
    if (tunnel_) {
        connect(tunnel_, &TunnelProvider::stateChanged, this, &SpeedTestViewModel::changed);
        connect(tunnel_, &TunnelProvider::serversChanged, this, &SpeedTestViewModel::changed);
    }
    if (auto* l10n = L10n::instance()) {
        // Rows hold finished translated text and must be rebuilt; the phase label and the unit are
        // translated when read, so the signals are enough for them.
        connect(l10n, &L10n::changed, this, [this] {
            refreshRows();
            Q_EMIT changed();
            Q_EMIT progressChanged();
        });
    }
    detach(loadHistory(false), lcSpeedTestScreen, "history load");
}

// The suspended runTest shares ownership of the waker, so the waker outlives the reference held
// here.
SpeedTestViewModel::~SpeedTestViewModel()
{
    // The test ends with the screen; a switch under way still completes.
    if (wake_)
        wake_->wake();
}

bool SpeedTestViewModel::connected() const { return tunnel_ && tunnel_->state() == TunnelState::Connected; }

// Stays true during a run even when the tunnel is down, as it can be while switching servers.
bool SpeedTestViewModel::canStart() const { return running_ || connected(); }

bool SpeedTestViewModel::canRunAll() const
{
    // Does not ask for a connection: runTest posts a notice when the tunnel is not up.
    return !running_ && tunnel_ && tunnel_->configs().size() >= 2;
}

QString SpeedTestViewModel::badgeText() const
{
    // The second of five servers shows "2/5"; a test of one server has no badge.
    if (!running_ || serverCount_ <= 1 || currentLabel_.isEmpty())
        return {};
    return QString::number(serverIndex_) + QLatin1Char('/') + QString::number(serverCount_);
}

QString SpeedTestViewModel::bigNumber() const
{
    auto* l10n = L10n::instance();
    const QString unit = l10n ? l10n->messages().speedTestUnit() : QStringLiteral("Mbps");
    std::optional<double> last;
    // The last result to arrive, not the best. As a new test clears the results, its first server
    // shows the dash until a rate is measured, and later servers show the mean of the one before.
    if (!results_.isEmpty())
        last = results_.last().sample.downloadMbps;
    return speedtestui::bigNumber(running_ && speedtestui::rateMeasured(phase_, progress_), value_, last, unit,
                                  l10n && l10n->rightToLeft());
}

QString SpeedTestViewModel::phaseLabel() const
{
    return speedtestui::phaseLabelMessage(phase_).text();
}

double SpeedTestViewModel::progress() const
{
    return speedtestui::barProgress(running_, phase_, progress_, serverIndex_, serverCount_);
}

QVariantList SpeedTestViewModel::chipStates() const
{
    QVariantList out;
    // The numbers are read in QML as SpeedTestChip values, so both enums must keep the same order.
    for (speedtestui::ChipState s : speedtestui::chipStates(running_, phase_))
        out.push_back(static_cast<int>(s));
    return out;
}

void SpeedTestViewModel::start() { detach(runTest(false), lcSpeedTestScreen, "speed test"); }

void SpeedTestViewModel::runAll() { detach(runTest(true), lcSpeedTestScreen, "speed test of every server"); }

void SpeedTestViewModel::stop()
{
    if (!running_)
        return;
    // The state is reset before the waker is called, so the resumed run finds itself stopped. The
    // results stay, and with them the leaderboard.
    running_ = false;
    phase_ = SpeedTestPhase::idle;
    serverIndex_ = 0;
    serverCount_ = 0;
    if (wake_)
        wake_->wake();
    Q_EMIT changed();
    Q_EMIT progressChanged();
}

void SpeedTestViewModel::clearHistory()
{
    // The history is read again once it is gone, afresh: a failed read
    // shows its failure, never the rows just deleted.
    detach([](QPointer<SpeedTestViewModel> self) -> QCoro::Task<void> {
        // self is a parameter and not a capture: the closure is destroyed at the end of the
        // statement, while parameters live on in the coroutine's frame.
        QCoro::Task<void> clearing = self->service_.clearHistory();
        co_await clearing;
        if (self)
            co_await self->loadHistory(false);
    }(QPointer<SpeedTestViewModel>(this)), lcSpeedTestScreen, "history clear");
}

void SpeedTestViewModel::reloadHistory() { detach(loadHistory(false), lcSpeedTestScreen, "history load"); }

QCoro::Task<void> SpeedTestViewModel::loadHistory(bool behind)
{
    using Start = ListLoad<QList<SpeedTestResult>>::Start;
    QCoro::Task<QList<SpeedTestResult>> reading = service_.loadHistory();
    QCoro::Task<LoadOutcome> loading = historyLoads_.run(std::move(reading), behind ? Start::Behind : Start::Fresh);
    co_await loading;
}

void SpeedTestViewModel::appendResult(const Run& run, const SpeedTestResult& result)
{
    // Only a newer test makes a result stale; one that comes in after Stop is still listed if no
    // other test has begun.
    if (!run.current())
        return;
    results_.push_back(result);
    refreshRows();
    Q_EMIT changed();
    Q_EMIT progressChanged();
}

void SpeedTestViewModel::refreshRows()
{
    auto* l10n = L10n::instance();
    // The rows cannot be worded without the translations, so the models keep what they have.
    if (!l10n)
        return;
    const AppLocalizations& m = l10n->messages();
    auto row = [&m](const SpeedTestResult& r, int rank) {
        return SpeedTestResultModel::Row{rank, speedtestui::resultLabel(r), speedtestui::summaryLine(r.sample, m),
                                         speedtestui::historyTime(r.timestamp), r.sample.error.has_value()};
    };
    QList<SpeedTestResultModel::Row> board;
    // Ranks start at 1: means of 50 and 80 put the 80 first with rank 1. The history below is
    // numbered in its stored order.
    int rank = 0;
    for (int i : speedtestui::leaderboardOrder(results_))
        board.push_back(row(results_[i], ++rank));
    leaderboard_.setRows(std::move(board));
    QList<SpeedTestResultModel::Row> stored;
    rank = 0;
    for (const SpeedTestResult& r : historyList_)
        stored.push_back(row(r, ++rank));
    history_.setRows(std::move(stored));
}

QCoro::Task<void> SpeedTestViewModel::runTest(bool all)
{
    // The screen or the provider can be destroyed during any wait, so after the first co_await
    // members are reached only through self, and the tunnel through its guarded pointer.
    QPointer<SpeedTestViewModel> self(this);
    QPointer<TunnelProvider> tunnel = tunnel_;
    if (running_ || !tunnel)
        co_return;
    if (tunnel->state() != TunnelState::Connected) {
        Notices::post(&AppLocalizations::speedTestNotConnected, this);
        co_return;
    }
    QStringList servers;
    if (all) {
        // The names are copied because the provider's list may change during the waits of the run.
        for (const TunnelConfig& c : tunnel->configs())
            servers.push_back(c.server);
    } else if (const TunnelConfig* active = tunnel->activeConfig()) {
        servers.push_back(active->server);
    }
    if (servers.isEmpty()) {
        Notices::post(&AppLocalizations::speedTestNoServer, this);
        co_return;
    }

    // Taken only once the test is sure to start. An earlier, stopped test may still be winding
    // down, and the new number makes its late results and events stale.
    const Run run = runs_.take();
    const SpeedTestScreenTimings timings = timings_;
    // What the user wanted when the test began: a stop of theirs (or a
    // sign-out) meanwhile ends the run, and no server is started after it.
    const TunnelProvider::Wish begun = tunnel->wish();
    // Each test has its own waker, so waking this one cannot disturb an earlier test that is still
    // ending.
    auto wake = std::make_shared<Waker>();
    wake_ = wake;
    running_ = true;
    results_.clear();
    refreshRows();
    phase_ = SpeedTestPhase::idle;
    value_ = 0;
    progress_ = 0;
    serverIndex_ = 0;
    serverCount_ = static_cast<int>(servers.size());
    Q_EMIT changed();
    Q_EMIT progressChanged();

    // Still shown and not stopped: the test goes on.
    auto goOn = [&] { return self && tunnel && self->stillRunning(run); };

    // Kept as the fallback for a server whose own lookup below comes back empty.
    const QString firstListen = co_await service_.resolveSocksListen();
    for (const QString& server : std::as_const(servers)) {
        if (!goOn())
            break;
        self->serverIndex_ += 1;
        Q_EMIT self->changed();
        Q_EMIT self->progressChanged();

        if (all) {
            const int position = indexOfServer(*tunnel, server);
            // The server already active is tested without a restart.
            if (position >= 0 && position != tunnel->activeIndex()) {
                QPointer<TunnelProvider> t = tunnel;
                std::function<QCoro::Task<void>()> choose = [t, position]() -> QCoro::Task<void> {
                    if (t)
                        co_await t->selectConfig(position);
                };
                // Once begun, the switch runs to its end even when Stop or
                // leaving the screen comes meanwhile: the tunnel stays up on
                // the server switched to. Only the user's own stop (or the
                // session's end) drops it.
                QCoro::Task<bool> switching = tunnel->restart(begun, std::move(choose));
                const bool switched = co_await switching;
                if (!goOn())
                    break;
                if (!switched) {
                    // The user turned the tunnel off: the run ends here.
                    self->stop();
                    break;
                }
                // Up as soon as the state says so, looked at every poll, at most connectWait.
                bool up = tunnel->state() == TunnelState::Connected;
                // Only the sleeps are counted: with the defaults, 20000 ms in steps of 250 ms
                // allows at most 80 polls.
                for (auto waited = std::chrono::milliseconds(0); !up && waited < timings.connectWait && goOn();
                     waited += timings.connectPoll) {
                    co_await QCoro::sleepFor(timings.connectPoll);
                    up = tunnel && tunnel->state() == TunnelState::Connected;
                }
                if (!goOn())
                    break;
                // A server that does not come up is passed over without a result row, and the run
                // goes on with the next one.
                if (!up)
                    continue;
            }
        }

        QString listen = co_await self->service_.resolveSocksListen();
        if (!goOn())
            break;
        if (listen.isEmpty())
            listen = firstListen;
        // A config holding just the server is enough for the label, so the entry need not be in
        // the list any more.
        TunnelConfig probe;
        probe.server = server;
        self->currentLabel_ = TunnelProvider::configLabel(probe);
        Q_EMIT self->changed();

        SpeedTestService::OnResult onResult = [self, run](const SpeedTestResult& result) {
            if (self)
                self->appendResult(run, result);
        };
        QPointer<SpeedTestProgressStream> stream =
            self->service_.run(listen, self->currentLabel_, server, std::move(onResult));
        // Events that arrive after Stop or from an earlier test are ignored, or they would
        // overwrite the idle state set by stop().
        QObject::connect(stream, &SpeedTestProgressStream::progress, self,
                         [self, run](const SpeedTestProgress& event) {
                             if (!self || !self->stillRunning(run))
                                 return;
                             self->phase_ = event.phase;
                             self->value_ = event.value;
                             self->progress_ = event.progress;
                             Q_EMIT self->progressChanged();
                         });
        Waker* waker = wake.get();
        // Connected before isClosed() is asked: a stream already closed is not waited for, and one
        // that closes later wakes the wait.
        QObject::connect(stream, &SpeedTestProgressStream::closed, stream, [waker] { waker->wake(); });
        // The end of the run, Stop or the screen going, whichever comes first.
        if (stream && !stream->isClosed())
            co_await wake->wait(timings.runLimit);
        // Cancelled however the wait ended, so a run past its time limit does not go on beside the
        // next server's.
        if (stream)
            stream->cancel();
        if (!goOn())
            break;
    }

    if (!self)
        co_return;
    // A newer test may have put its own waker here; clearing that one would leave Stop unable to
    // wake it.
    if (self->wake_ == wake)
        self->wake_.reset();
    // False after Stop or once a newer test has begun, so the state they set is left alone. Both
    // fields change before the signals, since the bar is full only when the test is not running
    // and its phase is done.
    if (self->stillRunning(run)) {
        self->running_ = false;
        self->phase_ = SpeedTestPhase::done;
        Q_EMIT self->changed();
        Q_EMIT self->progressChanged();
        co_await self->loadHistory(true);
    }
    // Checked again because the history read is another wait. A start refused before the run began
    // returns earlier and sends no testEnded.
    if (self)
        Q_EMIT self->testEnded();
}

} // namespace tarvex

#include "moc_SpeedTestViewModel.cpp"
