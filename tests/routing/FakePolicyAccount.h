#pragma once
// An account for the routing policy's tests: session and service switches,
// a policy preference held in memory, failure switches and a gate that holds
// the policy fetch until the test releases it.

#include "engine/TarvexBridge.h"
#include "routing/PolicyAccount.h"

#include <QCoroSignal>
#include <QObject>

#include <stdexcept>
#include <vector>

namespace tarvex::test {

class FakePolicyAccount final : public QObject, public PolicyAccount {
    Q_OBJECT
public:
    bool session = false;
    bool service = true;
    // The stored policy preference; its "overlay" is replaced by each save.
    std::optional<Json> pref = Json::parse(R"({"override_profile":"","disabled":false,"overlay":[]})");
    std::optional<Json> config;
    bool fetchFails = false;
    bool saveFails = false;
    bool holdFetch = false;
    // Hands each saved overlay to the engine, as the account does.
    bool pushToEngine = false;
    int fetchCount = 0;
    std::vector<Json> savedOverlays;

    // Overlay items from "domain" or "domain=action" texts.
    static Json overlayOf(const QStringList& rules)
    {
        Json list = Json::array();
        for (const QString& r : rules) {
            const QStringList parts = r.split('=');
            list.push_back({{"type", "domain_suffix"},
                            {"value", parts[0].toStdString()},
                            {"action", parts.value(1, "bypass").toStdString()}});
        }
        return list;
    }
    void setOverlay(const QStringList& rules) { (*pref)["overlay"] = overlayOf(rules); }

    void signIn()
    {
        session = true;
        Q_EMIT changed();
    }
    void signOut()
    {
        session = false;
        Q_EMIT changed();
    }
    void release() { Q_EMIT released(); }

    bool hasSession() const override { return session; }
    bool hasService() const override { return service; }

    QCoro::Task<std::optional<Json>> fetchPolicyPref() override
    {
        ++fetchCount;
        if (holdFetch)
            co_await qCoro(this, &FakePolicyAccount::released);
        if (fetchFails)
            throw std::runtime_error("network_error");
        if (!session)
            co_return std::nullopt;
        co_return pref;
    }

    QCoro::Task<void> savePolicyOverlay(Json overlay) override
    {
        if (saveFails)
            throw std::runtime_error("server_error");
        (*pref)["overlay"] = overlay;
        if (pushToEngine)
            TarvexBridge::setUserPolicyOverlay(pref->value("disabled", false), json::writeQ(overlay));
        savedOverlays.push_back(std::move(overlay));
        co_return;
    }

    std::optional<Json> cachedConfig() const override { return config; }

    QMetaObject::Connection subscribeChanged(QObject* receiver, std::function<void()> onChange) override
    {
        return connect(this, &FakePolicyAccount::changed, receiver, std::move(onChange));
    }

Q_SIGNALS:
    void changed();
    void released();
};

} // namespace tarvex::test
