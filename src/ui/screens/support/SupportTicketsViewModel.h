#pragma once
// The ticket list and one ticket's thread. Each keeps one pending load: a
// new one (a pull, the refresh action, a reply sent) replaces it, and an
// earlier load that ends later is ignored. A failed load shows the error
// view (ticketsListError, whatever failed), never an empty list.

#include "support/SupportModels.h"
#include "ui/ListLoad.h"
#include "ui/LoadState.h"
#include "ui/Tone.h"
#include "ui/screens/support/SupportRowsModel.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <memory>

namespace tarvex {

class Clock;
class SupportProvider;
class SupportService;

class SupportTicketsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(tarvex::LoadState* loadState READ loadState CONSTANT)
    Q_PROPERTY(QAbstractItemModel* tickets READ tickets CONSTANT)

public:
    explicit SupportTicketsViewModel(QObject* parent = nullptr);
    SupportTicketsViewModel(std::shared_ptr<SupportService> service, const Clock& clock, QObject* parent = nullptr);

    LoadState* loadState() { return &state_; }
    const LoadState* loadState() const { return &state_; }
    QAbstractItemModel* tickets() { return &tickets_; }

    Q_INVOKABLE void refresh();
    // Asks for the thread of the ticket in row `row`; the list reloads when the user comes back.
    Q_INVOKABLE void open(int row);
    Q_INVOKABLE void returned();

Q_SIGNALS:
    void changed();
    void openThread(const QString& ticketId);

private:
    QCoro::Task<void> load();
    // The rows of the last list, in the interface language.
    void rebuild();

    std::shared_ptr<SupportService> service_;
    const Clock& clock_;
    QList<SupportTicketSummary> loaded_;
    bool threadOpen_ = false;
    TicketRowsModel tickets_;
    LoadState state_;
    ListLoad<QList<SupportTicketSummary>> loads_;
};

class TicketThreadViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString ticketId READ ticketId WRITE setTicketId NOTIFY changed)
    // A thread without messages is Empty: its heading still shows.
    Q_PROPERTY(tarvex::LoadState* loadState READ loadState CONSTANT)
    Q_PROPERTY(QString heading READ heading NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(tarvex::Tone::Value statusTone READ statusTone NOTIFY changed)
    Q_PROPERTY(bool closed READ closed NOTIFY changed)
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* messages READ messages CONSTANT)

public:
    explicit TicketThreadViewModel(QObject* parent = nullptr);
    TicketThreadViewModel(std::shared_ptr<SupportService> service, SupportProvider* badge, const Clock& clock,
                          QObject* parent = nullptr);

    QString ticketId() const { return ticketId_; }
    // Loads the thread of a new id.
    void setTicketId(const QString& id);
    LoadState* loadState() { return &state_; }
    const LoadState* loadState() const { return &state_; }
    QString heading() const { return heading_; }
    QString statusText() const { return statusText_; }
    Tone::Value statusTone() const { return statusTone_; }
    bool closed() const { return closed_; }
    bool sending() const { return sending_; }
    QAbstractItemModel* messages() { return &messages_; }

    Q_INVOKABLE void reload();
    // Posts the reply without the white space around it; false when there
    // is nothing to send or a reply is on its way.
    Q_INVOKABLE bool send(const QString& text);

Q_SIGNALS:
    void changed();
    // The reply was posted: the field empties.
    void replyPosted();

private:
    // `behind`: the thread shown stays while the load runs (after a reply),
    // and also when it fails.
    QCoro::Task<LoadOutcome> load(bool behind = false);
    QCoro::Task<void> post(QString text);
    // The heading and the messages of the last thread, in the interface language.
    void rebuild();

    std::shared_ptr<SupportService> service_;
    QPointer<SupportProvider> badge_;
    const Clock& clock_;
    QString ticketId_;
    bool idGiven_ = false;
    bool sending_ = false;
    bool closed_ = false;
    QString heading_;
    QString statusText_;
    Tone::Value statusTone_ = Tone::Muted;
    std::optional<SupportTicketThread> thread_;
    MessageRowsModel messages_;
    LoadState state_;
    ListLoad<SupportTicketThread> loads_;
};

} // namespace tarvex
