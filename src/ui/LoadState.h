#pragma once
// Where a screen's load stands, as the screen shows it: a centred spinner
// while it runs, then the rows, the empty text, or the failure with Retry.
// A view-model holds one and exposes it as its `loadState` property;
// LoadStateView draws it. A failed load is never shown as empty.
//
// A view-model does not drive it by hand: its ListLoad (ui/ListLoad.h)
// runs each load, keeps only the newest, and moves the state from start()
// to finish() or fail().
//
// The texts follow the interface language.

#include "ui/Messages.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <exception>

namespace tarvex {

class LoadState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("a view-model's load; read it from the view-model's loadState")
    Q_PROPERTY(Phase phase READ phase NOTIFY changed)
    // What the phase says: the failure while Failed, the empty text while
    // Empty; nothing otherwise.
    Q_PROPERTY(QString text READ text NOTIFY changed)
    // A load runs: the spinner's, or one behind the content still shown.
    Q_PROPERTY(bool busy READ busy NOTIFY changed)

public:
    // A load begins Loading and ends in one of the other three.
    enum Phase { Loading, Loaded, Empty, Failed };
    Q_ENUM(Phase)

    // Loading: a screen loads as soon as it is made.
    explicit LoadState(QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(LoadState)

    Phase phase() const { return phase_; }
    QString text() const;
    bool busy() const { return phase_ == Loading || behind_; }
    // The failure's message while Failed, the empty text's while Empty.
    Message message() const;

    // What the screen says when its load gave no rows.
    void setEmptyText(Message text);
    // A text that is no message (a file's path): shown as it is.
    void setEmptyText(const QString& text);
    // What the screen says for every failure, in place of the one the failure picks.
    void setFailureText(Message text);

    // A new load: the spinner shows.
    void start();
    // A new load behind what is shown: a screen that shows its rows or its
    // empty text keeps showing them (busy meanwhile); otherwise as start().
    void startBehind();
    // A load begun behind what is shown ended without changing it (it
    // failed): what is shown stays, no longer busy.
    void endBehind();
    // The load gave what the screen shows.
    void finish();
    // The load gave `rows` rows: Loaded, or Empty for none.
    void finish(qsizetype rows);
    // The load failed: the screen's failure text, or the message the
    // failure picks (network, server, session expired, anything else).
    void fail(const std::exception_ptr& failure);
    // The load gave nothing the screen can show: the screen's failure text,
    // or `message`, or "something went wrong".
    void fail(Message message = {});

Q_SIGNALS:
    void changed();

private:
    void set(Phase phase, Message message, bool behind);

    Phase phase_ = Loading;
    bool behind_ = false;
    Message message_;
    Message emptyText_;
    QString fixedEmptyText_;
    Message failureText_;
};

} // namespace tarvex
