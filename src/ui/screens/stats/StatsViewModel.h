#pragma once
// The usage statistics screen: the chosen period's traffic against the
// plan's quota, the series as bars and the traffic by server.
//
// One load at a time is followed: a new period, a pull or a retry starts a
// new one, and an earlier load that ends later is ignored. A failed load is
// shown as a failure with a retry, never as an empty or unlimited period.

#include "backend/AccountRecords.h"
#include "ui/ListLoad.h"
#include "ui/LoadState.h"
#include "ui/Tone.h"
#include "ui/screens/stats/StatsNodeModel.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <optional>

namespace tarvex {

class AccountProvider;

class StatsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString period READ period NOTIFY changed)
    Q_PROPERTY(int periodIndex READ periodIndex NOTIFY changed)
    // A failed load says what failed (network, server, session expired,
    // anything else); a good one is never Empty.
    Q_PROPERTY(tarvex::LoadState* loadState READ loadState CONSTANT)
    Q_PROPERTY(bool unlimited READ unlimited NOTIFY changed)
    Q_PROPERTY(QString usedText READ usedText NOTIFY changed)
    Q_PROPERTY(QString usedDetail READ usedDetail NOTIFY changed)
    Q_PROPERTY(double usedFraction READ usedFraction NOTIFY changed)
    Q_PROPERTY(bool warning READ warning NOTIFY changed)
    Q_PROPERTY(tarvex::Tone::Value quotaTone READ quotaTone NOTIFY changed)
    Q_PROPERTY(QString remainingText READ remainingText NOTIFY changed)
    Q_PROPERTY(QString plan READ plan NOTIFY changed)
    Q_PROPERTY(QVariantList series READ series NOTIFY changed)
    Q_PROPERTY(bool hasSeries READ hasSeries NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* nodes READ nodes CONSTANT)
    Q_PROPERTY(bool hasNodes READ hasNodes NOTIFY changed)

public:
    explicit StatsViewModel(QObject* parent = nullptr);
    explicit StatsViewModel(AccountProvider* account, QObject* parent = nullptr);

    QString period() const { return period_; }
    int periodIndex() const;
    LoadState* loadState() { return &state_; }
    const LoadState* loadState() const { return &state_; }
    bool unlimited() const;
    QString usedText() const;
    QString usedDetail() const;
    double usedFraction() const;
    bool warning() const;
    Tone::Value quotaTone() const { return warning() ? Tone::Warn : Tone::Muted; }
    QString remainingText() const;
    QString plan() const;
    QVariantList series() const;
    bool hasSeries() const { return bundle_ && !bundle_->report.series.isEmpty(); }
    QAbstractItemModel* nodes() { return &nodes_; }
    bool hasNodes() const { return nodes_.rowCount() > 0; }

    // A period code ("1d", "7d", "30d", "90d") or a segment's index; the
    // period shown does nothing.
    Q_INVOKABLE void setPeriod(const QString& code);
    Q_INVOKABLE void selectPeriod(int index);
    // A new load of the period shown (pull to refresh, retry).
    Q_INVOKABLE void refresh();

Q_SIGNALS:
    void changed();

private:
    struct Bundle {
        UsageReport report;
        QList<UsageByNode> nodes;
    };
    QCoro::Task<void> load();

    QPointer<AccountProvider> account_;
    QString period_ = QStringLiteral("7d");
    std::optional<Bundle> bundle_;
    StatsNodeModel nodes_;
    LoadState state_;
    ListLoad<Bundle> loads_;
};

} // namespace tarvex
