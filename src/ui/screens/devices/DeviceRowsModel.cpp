/*
 * Maps the DeviceRow fields to model roles and to the names QML delegates read; id goes out as
 * itemId, because id is a reserved word in QML.
 */
#include "ui/screens/devices/DeviceRowsModel.h"

namespace tarvex {

DeviceRowsModel::DeviceRowsModel(QObject* parent)
    : RowListModel({fieldRole(IdRole, "itemId", &DeviceRow::id), fieldRole(TitleRole, "title", &DeviceRow::title),
                    fieldRole(DetailRole, "detail", &DeviceRow::detail), fieldRole(MetaRole, "meta", &DeviceRow::meta),
                    fieldRole(IconRole, "icon", &DeviceRow::icon), fieldRole(MarkRole, "mark", &DeviceRow::mark)},
                   parent)
{
}

} // namespace tarvex

#include "moc_DeviceRowsModel.cpp"
