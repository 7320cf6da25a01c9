#pragma once
// The connect screen's state: status, uptime, traffic, the trust card and
// the location chip, derived from the tunnel controller and the account.

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class AccountProvider;
class Clock;
class TunnelProvider;

class ConnectViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString statusKey READ statusKey NOTIFY changed)
    Q_PROPERTY(QString stateColorKind READ stateColorKind NOTIFY changed)
    Q_PROPERTY(bool working READ working NOTIFY changed)
    Q_PROPERTY(bool connected READ connected NOTIFY changed)
    Q_PROPERTY(QString uptime READ uptime NOTIFY uptimeChanged)
    Q_PROPERTY(QString upText READ upText NOTIFY changed)
    Q_PROPERTY(QString downText READ downText NOTIFY changed)
    Q_PROPERTY(bool hasActive READ hasActive NOTIFY changed)
    Q_PROPERTY(QString exitValue READ exitValue NOTIFY changed)
    Q_PROPERTY(QString cityValue READ cityValue NOTIFY changed)
    Q_PROPERTY(QString protocolValue READ protocolValue NOTIFY changed)
    Q_PROPERTY(QString pingKind READ pingKind NOTIFY changed)
    Q_PROPERTY(int pingMs READ pingMs NOTIFY changed)
    Q_PROPERTY(bool logsKept READ logsKept NOTIFY changed)
    Q_PROPERTY(QString regionDetail READ regionDetail NOTIFY changed)
    Q_PROPERTY(bool signedIn READ signedIn NOTIFY changed)

public:
    explicit ConnectViewModel(QObject* parent = nullptr);
    ConnectViewModel(TunnelProvider* tunnel, AccountProvider* account, Clock& clock, QObject* parent = nullptr);

    QString statusKey() const;
    // "muted", "warn", "good" or "bad".
    QString stateColorKind() const;
    bool working() const;
    bool connected() const;
    QString uptime() const;
    QString upText() const;
    QString downText() const;
    bool hasActive() const;
    QString exitValue() const;
    QString cityValue() const;
    QString protocolValue() const;
    // "pending", "good", "slow" or "failed".
    QString pingKind() const;
    int pingMs() const;
    bool logsKept() const;
    QString regionDetail() const;
    bool signedIn() const;

    // With an active server the tunnel toggles; without one the routes open.
    Q_INVOKABLE void power();
    Q_INVOKABLE void scanQr() { Q_EMIT placeholderRequested(QStringLiteral("scanQr")); }
    Q_INVOKABLE void openReferrals() { Q_EMIT placeholderRequested(QStringLiteral("referralTitle")); }

Q_SIGNALS:
    void changed();
    // Each second while connected; only the uptime moves then.
    void uptimeChanged();
    void openRoutesRequested();
    // A screen that is not built yet, by the message key of its title.
    void placeholderRequested(const QString& titleKey);

private:
    void syncUptimeTicker();
    // Re-reads where the active server is, once per notification rather
    // than once per property read.
    void refreshPath();

    struct Path {
        QString countryCode;
        QString cityName;
        bool hasServer = false;
        bool trafficLogEnabled = false;
    };

    QPointer<TunnelProvider> tunnel_;
    QPointer<AccountProvider> account_;
    Clock& clock_;
    QTimer ticker_;
    Path path_;
};

} // namespace tarvex
