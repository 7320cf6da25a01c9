#include "ui/screens/devices/DeviceRowsModel.h"

namespace tarvex {

QVariant DeviceRowsModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rows_.size())
        return {};
    const DeviceRow& row = rows_[index.row()];
    switch (role) {
    case IdRole: return row.id;
    case TitleRole: return row.title;
    case DetailRole: return row.detail;
    case MetaRole: return row.meta;
    case IconRole: return row.icon;
    case MarkRole: return row.mark;
    default: return {};
    }
}

QHash<int, QByteArray> DeviceRowsModel::roleNames() const
{
    return {{IdRole, "itemId"}, {TitleRole, "title"}, {DetailRole, "detail"}, {MetaRole, "meta"}, {IconRole, "icon"}, {MarkRole, "mark"}};
}

} // namespace tarvex

#include "moc_DeviceRowsModel.cpp"
