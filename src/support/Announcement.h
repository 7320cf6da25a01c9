#pragma once
// One announcement of the backend, as the banner reads it.

#include "core/Json.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QUrl>

namespace tarvex {

struct Announcement {
    Q_GADGET
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString style MEMBER style)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString body MEMBER body)
    Q_PROPERTY(QString ctaUrl MEMBER ctaUrl)
    Q_PROPERTY(QString ctaLabel MEMBER ctaLabel)
    Q_PROPERTY(bool dismissible MEMBER dismissible)
    Q_PROPERTY(bool hasCta READ hasCta)
    Q_PROPERTY(QUrl ctaLink READ ctaLink)

public:
    QString id;
    QString style = QStringLiteral("info");
    QString title;
    QString body;
    QString ctaUrl;
    QString ctaLabel;
    bool dismissible = true;

    // Both the address and the label of the call to action are given.
    bool hasCta() const { return !ctaUrl.isEmpty() && !ctaLabel.isEmpty(); }
    // The call to action's address when it may be opened in the browser
    // (absolute http or https with a host); empty otherwise.
    QUrl ctaLink() const;

    bool operator==(const Announcement&) const = default;

    // "id" must be text; the other keys, when present, must be text
    // ("dismissible" a boolean). Throws JsonError.
    static Announcement fromJson(const Json& json);
};

// The list reply: "announcements" (absent or null gives none); one bad item
// fails the whole reply.
QList<Announcement> announcementsFromJson(const Json& reply);

} // namespace tarvex

Q_DECLARE_METATYPE(tarvex::Announcement)
