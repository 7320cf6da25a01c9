/*
 * Converts personal rules between the struct, the local object and the overlay item, which carries
 * the domain under "value". The local reader keeps the text as it stands, while the overlay reader
 * trims it and drops blanks, so a list may come back shorter than it was sent. Writing an overlay
 * gives one item per rule, in the same order.
 */
#include "routing/PersonalRule.h"

namespace tarvex {

PersonalRule PersonalRule::fromLocalJson(const Json& json)
{
    json::requireObject(json, "rule");
    PersonalRule r;
    r.domain = json::optQString(json, "domain").value_or(QString());
    r.action = json::optQString(json, "action").value_or(kBypass);
    return r;
}

Json PersonalRule::toLocalJson() const
{
    Json j = Json::object();
    j["domain"] = json::s(domain);
    j["action"] = json::s(action);
    return j;
}

Json PersonalRule::toOverlayItem() const
{
    Json j = Json::object();
    j["type"] = "domain_suffix";
    j["value"] = json::s(domain);
    j["action"] = json::s(action);
    return j;
}

QList<PersonalRule> PersonalRule::fromOverlay(const Json& items)
{
    if (!items.is_array())
        throw JsonError("overlay", std::string("expected array, got ") + json::typeName(items));
    QList<PersonalRule> out;
    for (const Json& item : items) {
        if (!item.is_object())
            continue;
        PersonalRule r;
        r.domain = json::optQString(item, "value").value_or(QString()).trimmed();
        r.action = json::optQString(item, "action").value_or(kBypass);
        // " a.com " is kept as "a.com" and "  " is dropped; two items for one domain stay two
        // rules.
        if (!r.domain.isEmpty())
            out.push_back(std::move(r));
    }
    return out;
}

Json PersonalRule::toOverlay(const QList<PersonalRule>& rules)
{
    Json list = Json::array();
    for (const PersonalRule& r : rules)
        list.push_back(r.toOverlayItem());
    return list;
}

} // namespace tarvex
