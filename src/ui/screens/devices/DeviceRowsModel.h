#pragma once
// The rows of the devices and sessions lists, updated in place: rows that
// stay keep their delegates, so a reload does not jump the view.

#include "ui/ListRows.h"

#include <QAbstractListModel>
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

class DeviceRowsModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { IdRole = Qt::UserRole + 1, TitleRole, DetailRole, MetaRole, IconRole, MarkRole };

    explicit DeviceRowsModel(QObject* parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows_.size()); }
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setRows(const QList<DeviceRow>& rows) { replaceRowsInPlace(*this, rows_, rows); }
    const QList<DeviceRow>& rows() const { return rows_; }

private:
    TARVEX_LIST_ROWS_FRIEND;
    QList<DeviceRow> rows_;
};

} // namespace tarvex
