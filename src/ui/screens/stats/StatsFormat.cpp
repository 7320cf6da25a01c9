/*
 * Pure helpers that turn raw usage numbers into the texts, fractions and rectangles the usage
 * screen shows. They keep no state beyond constant tables, so callers can run them again whenever
 * the data or the language changes. Node rows take their region names from the same lookup that is
 * open to other callers, and both rows and bars are scaled against the largest entry of their own
 * list. Each division by a computed total is guarded, so empty or all-zero data gives zero
 * fractions or no bars.
 */
#include "ui/screens/stats/StatsFormat.h"

#include "l10n/Bidi.h"

#include <algorithm>

namespace tarvex::stats {

const QStringList& periodCodes()
{
    static const QStringList codes{QStringLiteral("1d"), QStringLiteral("7d"), QStringLiteral("30d"),
                                   QStringLiteral("90d")};
    return codes;
}

Message periodLabelMessage(const QString& code)
{
    if (code == QLatin1String("1d"))
        return TARVEX_MESSAGE(statsPeriod1d);
    if (code == QLatin1String("30d"))
        return TARVEX_MESSAGE(statsPeriod30d);
    if (code == QLatin1String("90d"))
        return TARVEX_MESSAGE(statsPeriod90d);
    // "7d" itself also ends here, so it has no branch of its own.
    return TARVEX_MESSAGE(statsPeriod7d);
}

QString formatBytes(qint64 bytes)
{
    if (bytes < 1)
        return QStringLiteral("0 B");
    static const char* const units[] = {"B", "KB", "MB", "GB", "TB"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // The unit limit keeps the index inside the table: beyond TB the number just grows.
    while (value >= 1024 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    // 1536 bytes become 1.5 and print as "1.50 KB"; 15360 bytes print as "15.0 KB".
    const int decimals = value >= 100 ? 0 : value >= 10 ? 1 : 2;
    return QString::number(value, 'f', decimals) + QLatin1Char(' ') + QLatin1String(units[unit]);
}

Quota quotaOf(qint64 total, qint64 remaining)
{
    Quota q;
    // A negative remainder marks a missing quota. The early return leaves limit and fraction at 0
    // and warning off.
    q.unlimited = remaining < 0;
    if (q.unlimited)
        return q;
    q.limit = total + remaining;
    // With nothing used and nothing left the limit is 0, and dividing by it must be avoided. 90
    // used and 10 left give limit 100, fraction 0.9 and a warning.
    if (q.limit >= 1) {
        q.fraction = std::clamp(static_cast<double>(total) / static_cast<double>(q.limit), 0.0, 1.0);
        q.warning = q.fraction >= 0.9;
    }
    return q;
}

QString regionText(const QString& region, const AppLocalizations& m)
{
    static const std::pair<const char*, QString (AppLocalizations::*)() const> kRegions[] = {
        {"europe", &AppLocalizations::regionEurope},   {"americas", &AppLocalizations::regionAmericas},
        {"asia", &AppLocalizations::regionAsia},       {"africa", &AppLocalizations::regionAfrica},
        {"oceania", &AppLocalizations::regionOceania}, {"middle_east", &AppLocalizations::regionMiddleEast},
    };
    for (const auto& [code, text] : kRegions)
        if (region.compare(QLatin1String(code), Qt::CaseInsensitive) == 0)
            return (m.*text)();
    return region;
}

QList<NodeRow> nodeRows(QList<UsageByNode> nodes, const AppLocalizations& m)
{
    // The stable sort keeps nodes with equal totals in the order received, so rows don't swap
    // places between loads that deliver the same order.
    std::stable_sort(nodes.begin(), nodes.end(), [](const UsageByNode& a, const UsageByNode& b) {
        return a.bytesUp + a.bytesDown > b.bytesUp + b.bytesDown;
    });
    // Must follow the sort: only then does the first node hold the largest total.
    const qint64 largest = nodes.isEmpty() ? 0 : nodes.first().bytesUp + nodes.first().bytesDown;
    QList<NodeRow> out;
    for (qsizetype i = 0; i < nodes.size() && i < 10; ++i) {
        const UsageByNode& n = nodes[i];
        NodeRow row;
        row.label = bidi::joined({n.hostname.isEmpty() ? n.nodeId : n.hostname,
                                  n.region.isEmpty() ? QString() : regionText(n.region, m)},
                                 QStringLiteral(" · "), m);
        row.bytes = n.bytesUp + n.bytesDown;
        row.fraction = largest > 0 ? std::clamp(static_cast<double>(row.bytes) / static_cast<double>(largest), 0.0, 1.0) : 0;
        out.push_back(row);
    }
    return out;
}

QList<QRectF> chartBars(const QList<qint64>& values, double width, double height)
{
    qint64 largest = 0;
    for (qint64 v : values)
        largest = std::max(largest, v);
    if (values.isEmpty() || largest <= 0)
        return {};
    const double slot = width / static_cast<double>(values.size());
    QList<QRectF> out;
    for (qsizetype i = 0; i < values.size(); ++i) {
        // Values 50 and 100 in an area 100 wide and 40 high give slots of 50 and heights 20 and
        // 40. The bars start at x 5 and 55, each 40 wide, with y measured from the top.
        const double h = static_cast<double>(values[i]) / static_cast<double>(largest) * height;
        out.push_back(QRectF(slot * static_cast<double>(i) + slot * 0.1, height - h, slot * 0.8, std::max(h, 1.0)));
    }
    return out;
}

} // namespace tarvex::stats
