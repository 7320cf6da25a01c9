#pragma once
// The tunnel's DNS upstream and IPv6 switch, as the network section and the
// DNS sheet show them (the routes tab and the settings tab share both).

#include "ui/ListRows.h"
#include "ui/screens/routes/RoutesFormat.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class TunnelProvider;

// The DNS presets as picker rows.
class DnsPresetModel final : public RowListModel<routes::DnsPreset> {
    Q_OBJECT
public:
    enum Role { UpstreamRole = Qt::UserRole + 1, LabelRole, IconRole };
    explicit DnsPresetModel(QObject* parent = nullptr);
    void retranslate() { allRowsChanged({LabelRole}); }
};

class NetworkSettingsViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString dnsUpstream READ dnsUpstream NOTIFY changed)
    Q_PROPERTY(QString dnsValue READ dnsValue NOTIFY changed)
    Q_PROPERTY(bool disableIPv6 READ disableIPv6 NOTIFY changed)
    Q_PROPERTY(bool ipv6Locked READ ipv6Locked NOTIFY changed)
    Q_PROPERTY(QAbstractItemModel* presets READ presets CONSTANT)

public:
    explicit NetworkSettingsViewModel(QObject* parent = nullptr);
    explicit NetworkSettingsViewModel(TunnelProvider* tunnel, QObject* parent = nullptr);

    QString dnsUpstream() const;
    QString dnsValue() const;
    bool disableIPv6() const;
    // While the tunnel is up or coming up the IPv6 setting cannot change.
    bool ipv6Locked() const;
    QAbstractItemModel* presets() { return &presets_; }

    // Starts the change; a refusal of the engine is told as a notice.
    Q_INVOKABLE void chooseDns(const QString& upstream);
    // The change itself, ended once the engine answered (or the value
    // waits for the next start).
    QCoro::Task<void> applyDns(QString upstream);
    // The custom entry: true when the sheet may close (an empty field, or an
    // address that was taken); false keeps it open with the field's hint as
    // the error.
    Q_INVOKABLE bool submitCustomDns(const QString& text);
    Q_INVOKABLE void setDisableIPv6(bool on);

Q_SIGNALS:
    void changed();

private:
    QPointer<TunnelProvider> tunnel_;
    DnsPresetModel presets_;
};

} // namespace tarvex
