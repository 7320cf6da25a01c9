#pragma once
// The update strip of the connect screen: a newer client version that the
// user has not snoozed; a tap opens its download page, Later snoozes it.

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace tarvex {

class L10n;
class UpdateProvider;
class WebLinks;

class UpdateBannerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)

public:
    explicit UpdateBannerViewModel(QObject* parent = nullptr);
    UpdateBannerViewModel(UpdateProvider* updates, WebLinks* links, L10n* l10n, QObject* parent = nullptr);

    bool shown() const { return !version_.isEmpty(); }
    // "Version v1.4.2 available".
    QString title() const;

    // The offer's address, or the download page of the web origin in the
    // interface language; the outcome of the launch is not reported.
    Q_INVOKABLE void open();
    Q_INVOKABLE void snooze();

Q_SIGNALS:
    void changed();

private:
    void follow();

    QPointer<UpdateProvider> updates_;
    QPointer<WebLinks> links_;
    QPointer<L10n> l10n_;
    QString version_;  // of the offer shown; empty when none
};

} // namespace tarvex
