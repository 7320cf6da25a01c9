/*
 * Ties each role to the name QML reads it by and to its row field; storing and updating the rows
 * is left to RowListModel.
 */
#include "ui/screens/speedtest/SpeedTestResultModel.h"

namespace tarvex {

SpeedTestResultModel::SpeedTestResultModel(QObject* parent)
    : RowListModel({fieldRole(RankRole, "rank", &Row::rank), fieldRole(LabelRole, "label", &Row::label),
                    fieldRole(SummaryRole, "summary", &Row::summary), fieldRole(TimeRole, "time", &Row::time),
                    fieldRole(FailedRole, "failed", &Row::failed)},
                   parent)
{
}

} // namespace tarvex

#include "moc_SpeedTestResultModel.cpp"
