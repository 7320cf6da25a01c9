#pragma once
// The connect screen's state: status, uptime, traffic, the trust card and
// the location chip, derived from the tunnel controller and the account.
//
// Three notifications, by how often they move: `changed` for the state, the
// servers, the account and the language; `statsChanged` each second of
// statistics; `uptimeChanged` each second while connected. Where the active
// server lies in the location catalogue is looked up once per change of the
// active server or the account, never per statistics tick; a change of the
// server list that leaves what the screen shows of the active server alone
// (another server's latency, while the probes run) changes nothing here.
//
// The card and the chip describe the server the traffic uses: while a
// tunnel runs, the one it was started on, even when a sync has since moved
// the active index or removed that server; otherwise the active server.

#include "ui/Tone.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarvex {

class AccountProvider;
class Clock;
class L10n;
class TunnelProvider;
struct TunnelConfig;

class ConnectViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString statusKey READ statusKey NOTIFY changed)
    Q_PROPERTY(tarvex::Tone::Value stateTone READ stateTone NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString uptime READ uptime NOTIFY uptimeChanged)
    Q_PROPERTY(QString upText READ upText NOTIFY statsChanged)
    Q_PROPERTY(QString downText READ downText NOTIFY statsChanged)
    Q_PROPERTY(bool hasActive READ hasActive NOTIFY changed)
    Q_PROPERTY(QString exitValue READ exitValue NOTIFY changed)
    Q_PROPERTY(QString cityValue READ cityValue NOTIFY changed)
    Q_PROPERTY(QString protocolValue READ protocolValue NOTIFY statsChanged)
    Q_PROPERTY(QString pingText READ pingText NOTIFY changed)
    Q_PROPERTY(tarvex::Tone::Value pingTone READ pingTone NOTIFY changed)
    Q_PROPERTY(bool logsKept READ logsKept NOTIFY changed)
    Q_PROPERTY(tarvex::Tone::Value logsTone READ logsTone NOTIFY changed)
    Q_PROPERTY(QString regionDetail READ regionDetail NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool killSwitchWarning READ killSwitchWarning NOTIFY killSwitchWarningChanged)

public:
    explicit ConnectViewModel(QObject* parent = nullptr);
    // For tests; `l10n` may be none (English units).
    ConnectViewModel(TunnelProvider* tunnel, AccountProvider* account, Clock& clock, L10n* l10n,
                     QObject* parent = nullptr);
    Q_DISABLE_COPY_MOVE(ConnectViewModel)

    QString statusKey() const;
    Tone::Value stateTone() const;
    bool working() const;
    bool connected() const;
    QString uptime() const;
    QString upText() const;
    QString downText() const;
    bool hasActive() const;
    QString exitValue() const;
    QString cityValue() const;
    QString protocolValue() const;
    QString pingText() const;
    Tone::Value pingTone() const;
    bool logsKept() const;
    Tone::Value logsTone() const { return logsKept() ? Tone::Bad : Tone::Good; }
    QString regionDetail() const;
    bool signedIn() const;
    // The server list is still being read: neither a server nor "none" yet.
    bool loading() const;
    // The kill switch blocks all traffic and no tunnel is up or coming up:
    // the screen warns of it.
    bool killSwitchWarning() const { return killSwitchWarning_; }
    // Whether the uptime ticks (only while connected).
    bool ticking() const { return ticker_.isActive(); }
    // How often the location catalogue was searched (for tests).
    int pathLookups() const { return pathLookups_; }

    // With a server to describe the tunnel toggles; without one the routes
    // open; while the list is read, nothing happens.
    Q_INVOKABLE void power();
    // The warning's "Disable kill switch": off, also after a restart, until
    // the user turns it on again.
    Q_INVOKABLE void disableKillSwitch();

Q_SIGNALS:
    void changed();
    void statsChanged();
    // Each second while connected; only the uptime moves then.
    void uptimeChanged();
    void openRoutesRequested();
    void killSwitchWarningChanged();

private:
    void syncUptimeTicker();
    void syncKillSwitchWarning();
    void refreshPath();
    std::optional<int> activeLatency() const;
    // The server the screen describes (see above).
    const TunnelConfig* described() const;

    // What the screen shows of the server list: the active server.
    struct ActiveLook {
        QString server;
        QString sni;
        QString transport;
        std::optional<int> latency;
        bool loading = false;
        bool operator==(const ActiveLook&) const = default;
    };
    ActiveLook activeLook() const;
    // Compares what the screen shows of its server with what it showed.
    void onServersChanged();

    struct Path {
        QString countryCode;
        QString cityName;
        bool hasServer = false;
        bool trafficLogEnabled = false;
    };

    QPointer<TunnelProvider> tunnel_;
    QPointer<AccountProvider> account_;
    Clock& clock_;
    // The language in effect reads right to left (l10n/Bidi.h).
    bool rightToLeft() const;
    QPointer<L10n> l10n_;
    QTimer ticker_;
    Path path_;
    ActiveLook shown_;
    int pathLookups_ = 0;
    bool killSwitchWarning_ = false;
};

} // namespace tarvex
