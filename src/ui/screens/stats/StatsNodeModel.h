#pragma once
// The rows by server of the usage screen; rows that stay are updated in
// place, the rest are inserted or removed at the end.

#include "ui/screens/stats/StatsFormat.h"

#include "ui/ListRows.h"

namespace tarvex {

class StatsNodeModel final : public RowListModel<stats::NodeRow> {
    Q_OBJECT
public:
    enum Role { LabelRole = Qt::UserRole + 1, BytesRole, FractionRole };

    explicit StatsNodeModel(QObject* parent = nullptr);
};

} // namespace tarvex
