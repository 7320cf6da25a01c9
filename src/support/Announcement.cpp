/*
 * Builds announcements from the backend's JSON, giving every field but the id a default when its
 * key is absent. The list keeps the reply's order, which decides the announcement that comes
 * first.
 */
#include "support/Announcement.h"

#include "support/ExternalUrl.h"

namespace tarvex {

// The address is vetted here and not while parsing, so ctaUrl keeps the text as received. hasCta
// can therefore be true while this link is empty, for example with an ftp address.
QUrl Announcement::ctaLink() const { return openableExternalUrl(ctaUrl); }

Announcement Announcement::fromJson(const Json& json)
{
    json::requireObject(json, "announcement");
    Announcement a;
    a.id = json::getQString(json, "id");
    a.style = json::optQString(json, "style").value_or(QStringLiteral("info"));
    a.title = json::optQString(json, "title").value_or(QString());
    a.body = json::optQString(json, "body").value_or(QString());
    a.ctaUrl = json::optQString(json, "cta_url").value_or(QString());
    a.ctaLabel = json::optQString(json, "cta_label").value_or(QString());
    a.dismissible = json::optBool(json, "dismissible").value_or(true);
    (void)json::optString(json, "locale");
    return a;
}

QList<Announcement> announcementsFromJson(const Json& reply)
{
    json::requireObject(reply, "reply");
    QList<Announcement> list;
    for (const Json& item : json::optArray(reply, "announcements"))
        list.append(Announcement::fromJson(item));
    return list;
}

} // namespace tarvex

#include "moc_Announcement.cpp"
