#pragma once
// The announcement strip of the connect screen: the backend's first current
// announcement in the interface language, its call to action and its close
// button.

#include "support/Announcement.h"
#include "ui/screens/banners/BannerLook.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace tarvex {

class AnnouncementProvider;
class Clock;
class L10n;
class WebLinks;

class AnnouncementBannerViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(bool hasCta READ hasCta NOTIFY changed)
    Q_PROPERTY(QString ctaLabel READ ctaLabel NOTIFY changed)
    Q_PROPERTY(bool dismissible READ dismissible NOTIFY changed)
    Q_PROPERTY(tarvex::Tone::Value tone READ tone NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)

public:
    explicit AnnouncementBannerViewModel(QObject* parent = nullptr);
    AnnouncementBannerViewModel(AnnouncementProvider* announcements, WebLinks* links, L10n* l10n,
                                QObject* parent = nullptr);
    // For tests: the clock that times the close button's settling.
    AnnouncementBannerViewModel(AnnouncementProvider* announcements, WebLinks* links, L10n* l10n,
                                const Clock& clock, QObject* parent = nullptr);

    bool shown() const { return top_.has_value(); }
    QString title() const { return top_ ? top_->title : QString(); }
    QString body() const { return top_ ? top_->body : QString(); }
    bool hasCta() const { return top_ && top_->hasCta(); }
    QString ctaLabel() const { return hasCta() ? top_->ctaLabel : QString(); }
    bool dismissible() const { return top_ && top_->dismissible; }
    Tone::Value tone() const { return look_.tone; }
    QString icon() const { return look_.icon; }

    // Opens the call to action's address when it is a web address; the
    // outcome of the launch is not reported.
    Q_INVOKABLE void openCta();
    // Closes the announcement shown. One that has just taken the place of
    // another under the pointer (the second click of a double click, a
    // refresh as the user presses) is not closed until it has been shown
    // for the double-click interval: a press closes what it was aimed at.
    Q_INVOKABLE void dismiss();

Q_SIGNALS:
    void changed();

private:
    void follow();
    void followLanguage();

    QPointer<AnnouncementProvider> announcements_;
    QPointer<WebLinks> links_;
    QPointer<L10n> l10n_;
    const Clock& clock_;
    std::optional<Announcement> top_;
    // When the shown announcement took the place of another one.
    std::optional<qint64> replacedAtMs_;
    banners::AnnouncementLook look_ = banners::announcementLook({});
};

} // namespace tarvex
