/*
 * Maps node rows to the roles a view reads: label and fraction pass through as they are, while the
 * byte total becomes formatted text.
 */
#include "ui/screens/stats/StatsNodeModel.h"

namespace tarvex {

StatsNodeModel::StatsNodeModel(QObject* parent)
    : RowListModel({fieldRole(LabelRole, "label", &stats::NodeRow::label),
                    {BytesRole, "bytes", [](const stats::NodeRow& r) { return QVariant(stats::formatBytes(r.bytes)); }},
                    fieldRole(FractionRole, "fraction", &stats::NodeRow::fraction)},
                   parent)
{
}

} // namespace tarvex

#include "moc_StatsNodeModel.cpp"
