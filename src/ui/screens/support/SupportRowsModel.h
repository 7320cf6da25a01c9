#pragma once
// The rows of the ticket list and of a thread, one struct each; a role per
// field, named as the screens read it. Rows are updated in place where they stay.

#include "ui/ListRows.h"

#include <QString>

namespace tarvex {

// One ticket of the list.
struct TicketRow {
    QString ticketId;
    qint64 number = 0;
    QString title;
    QString statusText;
    int statusTone = 0;  // a Tone::Value
    QString updated;     // the time of the last change, as the screen says it

    bool operator==(const TicketRow&) const = default;
};

// One message of a thread.
struct MessageRow {
    QString author;
    QString body;
    QString time;
    bool mine = false;   // the user's own: drawn on the user's side
    int tone = 0;        // a Tone::Value

    bool operator==(const MessageRow&) const = default;
};

class TicketRowsModel final : public RowListModel<TicketRow> {
    Q_OBJECT
public:
    explicit TicketRowsModel(QObject* parent = nullptr);
};

class MessageRowsModel final : public RowListModel<MessageRow> {
    Q_OBJECT
public:
    explicit MessageRowsModel(QObject* parent = nullptr);
};

} // namespace tarvex
