#pragma once
// The main window's logic: the unread badge, arriving on a tab, and the
// localized texts the tunnel controller needs.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class SupportProvider;
class TunnelProvider;

class MainViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int unreadCount READ unreadCount NOTIFY changed)
public:
    // Connect, routes, account, settings.
    static constexpr int kAccountTab = 2;

    explicit MainViewModel(QObject* parent = nullptr);

    int unreadCount() const;
    // Arriving on the account tab refreshes the unread count.
    Q_INVOKABLE void arrivedAt(int index);

Q_SIGNALS:
    void changed();

private:
    void handTextsToTunnel();
    QPointer<TunnelProvider> tunnel_;
    QPointer<SupportProvider> support_;
};

} // namespace tarvex
