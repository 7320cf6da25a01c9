#pragma once
// The rows of the ticket list and of a thread: each row a map of named
// values, one role per name, updated in place where rows stay.

#include "ui/ListRows.h"

#include <QByteArrayList>
#include <QVariantMap>

namespace tarvex {

class SupportRowsModel final : public RowListModel<QVariantMap> {
    Q_OBJECT
public:
    explicit SupportRowsModel(QByteArrayList roles, QObject* parent = nullptr);
};

} // namespace tarvex
