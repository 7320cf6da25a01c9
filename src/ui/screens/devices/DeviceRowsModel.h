#pragma once
// The rows of the devices and sessions lists, updated in place: rows that
// stay keep their delegates, so a reload does not jump the view.

#include "ui/ListRows.h"

#include <QList>
#include <QString>

namespace tarvex {

struct DeviceRow {
    QString id;      // the record's id on the backend
    QString title;   // the name, or its stand-in when the record has none
    QString detail;  // one more line (a session's user agent); may be empty
    QString meta;    // the muted line: when it was last seen or used
    QString icon;    // icon-font ligature
    QString mark{};  // the pill beside the title ("This device"); empty for none
    bool operator==(const DeviceRow&) const = default;
};

class DeviceRowsModel final : public RowListModel<DeviceRow> {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, DetailRole, MetaRole, IconRole, MarkRole };

    explicit DeviceRowsModel(QObject* parent = nullptr);
};

} // namespace tarvex
