#pragma once
// One of the user's own routing rules: a domain and what to do with it.

#include "core/Json.h"

#include <QList>
#include <QString>

namespace tarvex {

struct PersonalRule {
    static inline const QString kBypass = QStringLiteral("bypass");

    QString domain;
    QString action = kBypass;

    // Local form: {"domain", "action"}; absent domain reads as "", absent
    // action as "bypass". Throws JsonError on anything else that does not read.
    static PersonalRule fromLocalJson(const Json& json);
    Json toLocalJson() const;

    // Overlay item, the form stored with the account and handed to the engine:
    // {"type": "domain_suffix", "value", "action"}.
    Json toOverlayItem() const;
    // Reads a list of overlay items: non-objects are skipped, values are
    // trimmed, blank ones dropped, absent actions read as "bypass"; the order
    // stays. Throws JsonError when `items` is not a list or a value has the wrong type.
    static QList<PersonalRule> fromOverlay(const Json& items);
    static Json toOverlay(const QList<PersonalRule>& rules);

    friend bool operator==(const PersonalRule&, const PersonalRule&) = default;
};

} // namespace tarvex
