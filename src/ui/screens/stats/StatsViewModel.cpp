/*
 * Loads the usage report and the per-node traffic of one period and derives the displayed values
 * from that single result. A load hands its reading task to loads_, whose callbacks fill or clear
 * bundle_, reset the node rows and then emit changed. The getters compute from bundle_ on demand
 * and give empty, zero or false while there is none. A language change rebuilds the rows from the
 * stored bundle without a new request.
 */
#include "ui/screens/stats/StatsViewModel.h"

#include "account/AccountProvider.h"
#include "core/Async.h"
#include "l10n/L10n.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/stats/StatsLog.h"

#include <stdexcept>

namespace tarvex {

StatsViewModel::StatsViewModel(QObject* parent) : StatsViewModel(SingletonSlot<AccountProvider>::get(), parent) {}

// loads_ receives state_, so state_ has to stay declared before it in the class: members are built
// in declaration order and destroyed in reverse.
StatsViewModel::StatsViewModel(AccountProvider* account, QObject* parent)
    : QObject(parent), account_(account),
      loads_(state_, lcStatsScreen, "usage load",
             [this](Bundle bundle) {
                 bundle_ = std::move(bundle);
                 // The rows are set before changed is emitted, because hasNodes reads the model's
                 // row count when bindings evaluate again.
                 nodes_.setRows(stats::nodeRows(bundle_->nodes, currentMessages()));
                 Q_EMIT changed();
                 return LoadShown::content();
             },
             [this] {
                 bundle_.reset();
                 nodes_.setRows({});
                 Q_EMIT changed();
             })
{
    if (auto* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, [this] {
            // The regions are named in the language shown.
            if (bundle_)
                nodes_.setRows(stats::nodeRows(bundle_->nodes, currentMessages()));
            // Emitted even without a bundle; usedDetail and remainingText are built from
            // translated messages and must be read again.
            Q_EMIT changed();
        });
    detach(load(), lcStatsScreen, "usage load");
}

// Never -1: period_ starts as "7d", and setPeriod rejects codes outside the list.
int StatsViewModel::periodIndex() const { return static_cast<int>(stats::periodCodes().indexOf(period_)); }

// False without a bundle, although a default Quota is unlimited, so missing data isn't reported as
// an unlimited plan.
bool StatsViewModel::unlimited() const { return bundle_ && stats::quotaOf(bundle_->report.totalBytes, bundle_->report.quotaRemaining).unlimited; }

QString StatsViewModel::usedText() const { return bundle_ ? stats::formatBytes(bundle_->report.totalBytes) : QString(); }

QString StatsViewModel::usedDetail() const
{
    auto* l10n = L10n::instance();
    if (!bundle_ || !l10n)
        return {};
    const stats::Quota q = stats::quotaOf(bundle_->report.totalBytes, bundle_->report.quotaRemaining);
    if (q.unlimited) {
        // Uses the report's own period rather than period_, which may already name the next choice
        // while its load is running.
        return l10n->messages().statsUsedInPeriod(stats::periodLabelMessage(bundle_->report.period).text(l10n->messages()));
    }
    return l10n->messages().statsUsedOf(stats::formatBytes(q.limit));
}

double StatsViewModel::usedFraction() const
{
    return bundle_ ? stats::quotaOf(bundle_->report.totalBytes, bundle_->report.quotaRemaining).fraction : 0;
}

bool StatsViewModel::warning() const
{
    return bundle_ && stats::quotaOf(bundle_->report.totalBytes, bundle_->report.quotaRemaining).warning;
}

QString StatsViewModel::remainingText() const
{
    auto* l10n = L10n::instance();
    if (!bundle_ || !l10n || unlimited())
        return {};
    return l10n->messages().statsRemaining(stats::formatBytes(bundle_->report.quotaRemaining));
}

QString StatsViewModel::plan() const { return bundle_ ? bundle_->report.plan.toUpper() : QString(); }

QVariantList StatsViewModel::series() const
{
    QVariantList out;
    if (bundle_) {
        for (const UsagePoint& p : bundle_->report.series)
            out.push_back(p.bytes);
    }
    return out;
}

void StatsViewModel::setPeriod(const QString& code)
{
    if (code == period_ || !stats::periodCodes().contains(code))
        return;
    // Set before load() is called, since load() copies period_ into its request.
    period_ = code;
    detach(load(), lcStatsScreen, "usage load");
}

void StatsViewModel::selectPeriod(int index)
{
    if (index >= 0 && index < stats::periodCodes().size())
        setPeriod(stats::periodCodes().at(index));
}

void StatsViewModel::refresh() { detach(load(), lcStatsScreen, "usage load"); }

QCoro::Task<void> StatsViewModel::load()
{
    // Account and period are passed as parameters, not captured: the coroutine frame keeps its
    // parameters, while captures would die with the temporary lambda at the end of this statement.
    QCoro::Task<Bundle> reading = [](QPointer<AccountProvider> account, QString period) -> QCoro::Task<Bundle> {
        if (!account)
            throw std::runtime_error("no account");
        // One after the other, not side by side.
        QCoro::Task<UsageReport> asking = account->getUsage(period);
        UsageReport report = co_await asking;
        // The provider can be destroyed during the wait above; the QPointer then reads null, so it
        // is tested again before the second request.
        if (!account)
            throw std::runtime_error("no account");
        QCoro::Task<QList<UsageByNode>> askingNodes = account->getUsageByNode(period);
        QList<UsageByNode> nodes = co_await askingNodes;
        // Both answers travel in one Bundle, so if either request throws, no half-filled result is
        // shown.
        co_return Bundle{std::move(report), std::move(nodes)};
    }(account_, period_);
    QCoro::Task<LoadOutcome> loading = loads_.run(std::move(reading));
    co_await loading;
}

} // namespace tarvex

#include "moc_StatsViewModel.cpp"
