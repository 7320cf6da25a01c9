/*
 * Lists the roles of the two support models, one per row field, and leaves the rest to
 * RowListModel. The screens read the fields by these role names, so a renamed role needs the same
 * change there.
 */
#include "ui/screens/support/SupportRowsModel.h"

namespace tarvex {

TicketRowsModel::TicketRowsModel(QObject* parent)
    : RowListModel({fieldRole(Qt::UserRole + 1, "ticketId", &TicketRow::ticketId),
                    fieldRole(Qt::UserRole + 2, "number", &TicketRow::number),
                    fieldRole(Qt::UserRole + 3, "title", &TicketRow::title),
                    fieldRole(Qt::UserRole + 4, "statusText", &TicketRow::statusText),
                    fieldRole(Qt::UserRole + 5, "statusTone", &TicketRow::statusTone),
                    fieldRole(Qt::UserRole + 6, "updated", &TicketRow::updated)},
                   parent)
{
}

// Role numbers belong to one model, so they start again at Qt::UserRole + 1: "author" here and
// "ticketId" above share a number without a clash.
MessageRowsModel::MessageRowsModel(QObject* parent)
    : RowListModel({fieldRole(Qt::UserRole + 1, "author", &MessageRow::author),
                    fieldRole(Qt::UserRole + 2, "body", &MessageRow::body),
                    fieldRole(Qt::UserRole + 3, "time", &MessageRow::time),
                    fieldRole(Qt::UserRole + 4, "mine", &MessageRow::mine),
                    fieldRole(Qt::UserRole + 5, "tone", &MessageRow::tone)},
                   parent)
{
}

} // namespace tarvex

#include "moc_SupportRowsModel.cpp"
