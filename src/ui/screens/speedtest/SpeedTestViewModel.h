#pragma once
// The speed-test screen: runs the test on the active server or on every
// server in turn, with the progress of the run under way, the leaderboard of
// this visit and the stored history.
//
// A test over all servers switches the tunnel from server to server and
// leaves it on the last one switched to, however the test ends: at its end,
// by Stop, or with the screen left. A switch under way when the test ends
// still completes, so the tunnel is never left down by it. Stop is honoured
// after every awaited step: nothing further starts once it was pressed.

#include "core/Async.h"
#include "speedtest/SpeedTestService.h"
#include "ui/ListLoad.h"
#include "ui/LoadState.h"
#include "ui/screens/speedtest/SpeedTestResultModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <memory>

namespace tarvex {

class PreferenceStore;
class TunnelProvider;
class Waker;

// The chip states for QML (`SpeedTestChip.Active`).
namespace SpeedTestChipQml {
Q_NAMESPACE
QML_NAMED_ELEMENT(SpeedTestChip)
enum Value { Idle, Active, Done };
Q_ENUM_NS(Value)
} // namespace SpeedTestChipQml

struct SpeedTestScreenTimings {
    // How long a server may take to come up after a switch, and how often it is looked at.
    std::chrono::milliseconds connectWait{20'000};
    std::chrono::milliseconds connectPoll{250};
    // Longest wait for one server's run to end (a run ends by itself well before).
    std::chrono::milliseconds runLimit{120'000};
};

class SpeedTestViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
    Q_PROPERTY(bool canRunAll READ canRunAll NOTIFY changed)
    Q_PROPERTY(QString currentLabel READ currentLabel NOTIFY changed)
    Q_PROPERTY(QString badgeText READ badgeText NOTIFY changed)
    Q_PROPERTY(QString bigNumber READ bigNumber NOTIFY progressChanged)
    Q_PROPERTY(QString phaseLabel READ phaseLabel NOTIFY progressChanged)
    Q_PROPERTY(double progress READ progress NOTIFY progressChanged)
    Q_PROPERTY(QVariantList chipStates READ chipStates NOTIFY progressChanged)
    Q_PROPERTY(QAbstractItemModel* leaderboard READ leaderboard CONSTANT)
    Q_PROPERTY(bool hasResults READ hasResults NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* history READ history CONSTANT)
    // The stored history's read: the spinner the first time, the empty
    // text, or a failure with Retry (reloadHistory).
    Q_PROPERTY(tarvex::LoadState* historyState READ historyState CONSTANT)

public:
    explicit SpeedTestViewModel(QObject* parent = nullptr);
    SpeedTestViewModel(TunnelProvider* tunnel, PreferenceStore& prefs, SpeedTestSettings settings = {},
                       SpeedTestScreenTimings timings = {}, QObject* parent = nullptr);
    ~SpeedTestViewModel() override;
    Q_DISABLE_COPY_MOVE(SpeedTestViewModel)

    bool running() const { return running_; }
    bool connected() const;
    bool canStart() const;
    bool canRunAll() const;
    QString currentLabel() const { return currentLabel_; }
    QString badgeText() const;
    QString bigNumber() const;
    QString phaseLabel() const;
    double progress() const;
    QVariantList chipStates() const;
    QAbstractItemModel* leaderboard() { return &leaderboard_; }
    bool hasResults() const { return !results_.isEmpty(); }
    QAbstractItemModel* history() { return &history_; }
    LoadState* historyState() { return &historyState_; }
    const LoadState* historyState() const { return &historyState_; }

    SpeedTestPhase phase() const { return phase_; }
    int serverIndex() const { return serverIndex_; }
    int serverCount() const { return serverCount_; }
    const QList<SpeedTestResult>& results() const { return results_; }
    const QList<SpeedTestResult>& historyResults() const { return historyList_; }

    // Both start a test and return at once.
    Q_INVOKABLE void start();
    Q_INVOKABLE void runAll();
    Q_INVOKABLE void stop();
    Q_INVOKABLE void clearHistory();
    // Reads the stored history again (Retry after a failed read).
    Q_INVOKABLE void reloadHistory();

Q_SIGNALS:
    void changed();
    // Each progress event of a run.
    void progressChanged();
    // A test has ended (also one stopped); nothing more of it runs.
    void testEnded();

private:
    QCoro::Task<void> runTest(bool all);
    // `behind`: the history shown stays while it is read again (after a
    // test, after clearing), and stays when that read fails.
    QCoro::Task<void> loadHistory(bool behind);
    using Run = LatestWins<void>::Turn;
    bool stillRunning(const Run& run) const { return running_ && run.current(); }
    void appendResult(const Run& run, const SpeedTestResult& result);
    void refreshRows();

    QPointer<TunnelProvider> tunnel_;
    SpeedTestService service_;
    SpeedTestScreenTimings timings_;

    bool running_ = false;
    // Numbers the tests started from this screen; results of an earlier one are dropped.
    LatestWins<void> runs_;
    SpeedTestPhase phase_ = SpeedTestPhase::idle;
    double value_ = 0;
    double progress_ = 0;
    QString currentLabel_;
    int serverIndex_ = 0;
    int serverCount_ = 0;
    QList<SpeedTestResult> results_;
    QList<SpeedTestResult> historyList_;
    SpeedTestResultModel leaderboard_;
    SpeedTestResultModel history_;
    LoadState historyState_;
    ListLoad<QList<SpeedTestResult>> historyLoads_;
    // Wakes the test's wait for the run under way (Stop, or the screen going).
    std::shared_ptr<Waker> wake_;
};

} // namespace tarvex
