#pragma once
// Rules of the usage statistics screen: its own byte sizes, the quota card,
// the rows by server and the bars of the chart.

#include "backend/AccountRecords.h"
#include "ui/Messages.h"

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace tarvex::stats {

// The period codes of the segments, in order.
const QStringList& periodCodes();
// The message of a period's label; an unknown code reads as 7 days.
Message periodLabelMessage(const QString& code);

// "0 B" below 1 byte; else the value on a 1024 base up to TB, with no
// decimals from 100, one from 10, else two: "5.00 B", "1.50 KB", "2048 TB".
QString formatBytes(qint64 bytes);

struct Quota {
    bool unlimited = true;   // no quota known (remaining below 0)
    qint64 limit = 0;        // used + remaining
    double fraction = 0;     // used / limit, held in 0..1
    bool warning = false;    // 90 % or more used
};
Quota quotaOf(qint64 total, qint64 remaining);

struct NodeRow {
    QString label;      // host name (or node id), " · " and the region when there is one
    qint64 bytes = 0;   // up + down
    double fraction = 0; // of the largest total, held in 0..1
    bool operator==(const NodeRow&) const = default;
};
// The ten largest nodes by traffic, largest first, their regions in the
// language of `m`.
QList<NodeRow> nodeRows(QList<UsageByNode> nodes, const AppLocalizations& m);
// A region code of the backend by its message; any other as received.
QString regionText(const QString& region, const AppLocalizations& m);

// The chart's bars for `values` in an area of `width` × `height`: one slot
// per value, the bar 0.8 of it with 0.1 on either side, at least 1 high;
// none when there is no value above 0.
QList<QRectF> chartBars(const QList<qint64>& values, double width, double height);

} // namespace tarvex::stats
