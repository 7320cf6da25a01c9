#pragma once
// What the routing policy needs of the signed-in account. The account folder
// implements it; routing sits below it and knows only this.

#include "core/Json.h"

#include <QCoroTask>
#include <QMetaObject>

#include <functional>
#include <optional>

class QObject;

namespace tarvex {

class PolicyAccount {
public:
    virtual ~PolicyAccount() = default;

    // A session is held (the user is signed in).
    virtual bool hasSession() const = 0;
    // The backend client exists (a server URL is in use).
    virtual bool hasService() const = 0;

    // The account's policy preference (`/v1/me/policy`) as the backend sent
    // it: an object with `override_profile`, `disabled` and `overlay`.
    // nullopt without a service or a session; any other failure throws.
    virtual QCoro::Task<std::optional<Json>> fetchPolicyPref() = 0;

    // Stores `overlay` (a JSON list of overlay items) as the account's policy
    // overlay, keeping the preference's other two values, and then hands it
    // to the engine. Throws when the account cannot store it.
    virtual QCoro::Task<void> savePolicyOverlay(Json overlay) = 0;

    // The cached account configuration object, or nullopt when none is cached.
    virtual std::optional<Json> cachedConfig() const = 0;

    // Calls `onChange` each time the account notifies, for as long as
    // `receiver` lives.
    virtual QMetaObject::Connection subscribeChanged(QObject* receiver, std::function<void()> onChange) = 0;
};

} // namespace tarvex
