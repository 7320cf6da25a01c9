#pragma once
// The connection status strip over the other tabs: shown while the tunnel
// is connecting, disconnecting or failed, with its text, tone and action.
// It follows the state and the servers only, never the statistics.

#include "ui/Tone.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class L10n;
class TunnelProvider;

class StatusStripViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString text READ text NOTIFY changed)
    Q_PROPERTY(tarvex::Tone::Value tone READ tone NOTIFY changed)
    Q_PROPERTY(Action action READ action NOTIFY changed)
    Q_PROPERTY(QString actionText READ actionText NOTIFY changed)

public:
    enum Action { NoAction, Cancel, Retry };
    Q_ENUM(Action)

    explicit StatusStripViewModel(QObject* parent = nullptr);
    StatusStripViewModel(TunnelProvider* tunnel, L10n* l10n, QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(StatusStripViewModel)

    bool shown() const { return shown_; }
    QString text() const { return text_; }
    Tone::Value tone() const { return tone_; }
    Action action() const { return action_; }
    QString actionText() const;

    // Cancel disconnects; Retry repeats what failed (a failed stop stops
    // again, anything else connects); nothing without an action.
    Q_INVOKABLE void act();

Q_SIGNALS:
    void changed();

private:
    void refresh();

    QPointer<TunnelProvider> tunnel_;
    QPointer<L10n> l10n_;
    bool shown_ = false;
    QString text_;
    Tone::Value tone_ = Tone::Muted;
    Action action_ = NoAction;
    bool retryStops_ = false;
};

} // namespace tarvex
