#pragma once
// The engine's routing-policy status and its traffic categories.

#include "core/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tarvex {

struct PolicyCategory {
    QString code;
    QString name;
    QString description;
    QString defaultAction = QStringLiteral("tunnel");
    bool serverEnabled = false;
    // The user's own switch, when the engine reports one.
    std::optional<bool> userOverride;
    QString actionOverride;

    // Throws JsonError on a value of the wrong type.
    static PolicyCategory fromJson(const Json& json);

    friend bool operator==(const PolicyCategory&, const PolicyCategory&) = default;
};

struct PolicyStatus {
    bool active = false;
    QString reason;
    qint64 bundleRev = 0;
    qint64 activeRuleCount = 0;
    QList<PolicyCategory> categories;

    // Throws JsonError when the value is not an object or a field has the wrong type.
    static PolicyStatus fromJson(const Json& json);
    // The engine's status text; a text that does not read gives parseError().
    static PolicyStatus fromText(const QString& text);
    // Inactive, reason "parse_error", nothing else.
    static PolicyStatus parseError();

    friend bool operator==(const PolicyStatus&, const PolicyStatus&) = default;
};

} // namespace tarvex
