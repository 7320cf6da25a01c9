#include "account/AccountConfigCache.h"

#include "account/AccountConfigHost.h"
#include "account/Log.h"
#include "backend/BackendErrors.h"
#include "engine/TarvexBridge.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"

#include <QPointer>

namespace tarvex {

AccountConfigCache::AccountConfigCache(AccountConfigHost& host, PreferenceStore& prefs, SecretStore& secrets,
                                       QObject* parent)
    : QObject(parent), host_(host), prefs_(prefs), secrets_(secrets)
{
}

void AccountConfigCache::load()
{
    const QString cacheKey = QString::fromLatin1(kCacheKey);
    etag_ = prefs_.getString(QString::fromLatin1(kEtagKey));
    std::optional<QString> text = secrets_.read(cacheKey);
    if (!text) {
        // An older copy in the preference store moves to the secret store once.
        if (std::optional<QString> older = prefs_.getString(cacheKey)) {
            text = older;
            if (secrets_.write(cacheKey, *older))
                prefs_.remove(cacheKey);
            else
                qCWarning(lcAccount) << "[account] could not move the configuration cache to the secure store";
        }
    }
    config_.reset();
    if (text) {
        try {
            config_ = json::parseObject(*text);
        } catch (const JsonError&) {
        }
    }
    // A tag without its configuration would only earn a 304 and no configuration.
    if (!config_)
        etag_.reset();
}

void AccountConfigCache::markLoaded()
{
    if (loaded_)
        return;
    loaded_ = true;
    host_.notifyConfigChanged();
}

QCoro::Task<bool> AccountConfigCache::refresh()
{
    std::shared_ptr<AccountService> service = host_.configService();
    if (!service || !host_.hasSession()) {
        markLoaded();
        co_return true;
    }
    QPointer<AccountConfigCache> self(this);
    const quint64 epoch = epoch_;
    const quint64 sequence = ++started_;
    const LocationSelection selection = host_.currentLocationSelection();
    const std::optional<QString> sentTag = etag_;

    bool rejected = false;
    try {
        QCoro::Task<ClientConfigBlob> fetching =
            host_.withConfigAccess([service, selection, sentTag](QString accessToken) {
                return getConfig(service, std::move(accessToken), selection, sentTag);
            });
        ClientConfigBlob blob = co_await fetching;
        if (!self || superseded(epoch, sequence))
            co_return true;
        finished_ = sequence;
        if (!blob.config) {
            markLoaded();
            co_return true;
        }
        config_ = std::move(blob.config);
        etag_ = std::move(blob.etag);

        // The engine's reply is not examined.
        const Json& config = *config_;
        const auto disabled = config.find("policy_disabled");
        const auto overlay = config.find("policy_overlay");
        TarvexBridge::setUserPolicyOverlay(
            disabled != config.end() && disabled->is_boolean() && disabled->get<bool>(),
            json::writeQ(overlay != config.end() && overlay->is_array() ? *overlay : Json::array()));

        store(*config_, etag_);
        loaded_ = true;
        host_.notifyConfigChanged();
        co_return true;
    } catch (const AuthException& e) {
        rejected = true;
        qCInfo(lcAccount).noquote() << "[account] config refresh failed:" << e.toString();
    } catch (const std::exception& e) {
        qCInfo(lcAccount).noquote() << "[account] config refresh failed:" << e.what();
    } catch (...) {
        qCInfo(lcAccount) << "[account] config refresh failed";
    }
    if (!self || superseded(epoch, sequence))
        co_return false;
    if (rejected && host_.rejectionShouldSignOut()) {
        host_.signOutAfterRejection();
        co_return false;
    }
    markLoaded();
    co_return false;
}

void AccountConfigCache::store(const Json& config, const std::optional<QString>& etag)
{
    // The tag follows its configuration: a tag stored beside an older
    // configuration would earn a 304 and keep that one at the next start.
    const QString cacheKey = QString::fromLatin1(kCacheKey);
    const QString etagKey = QString::fromLatin1(kEtagKey);
    if (!secrets_.write(cacheKey, json::writeQ(config))) {
        qCWarning(lcAccount) << "[account] could not store the configuration cache in the secure store";
        prefs_.remove(etagKey);
        return;
    }
    if (prefs_.contains(cacheKey))
        prefs_.remove(cacheKey);
    if (etag)
        prefs_.setString(etagKey, *etag);
}

void AccountConfigCache::removeStored()
{
    const QString cacheKey = QString::fromLatin1(kCacheKey);
    secrets_.remove(cacheKey);
    prefs_.remove(cacheKey);
    prefs_.remove(QString::fromLatin1(kEtagKey));
}

void AccountConfigCache::reset()
{
    ++epoch_;
    config_.reset();
    etag_.reset();
    removeStored();
}

void AccountConfigCache::dropTag()
{
    ++epoch_;
    etag_.reset();
    prefs_.remove(QString::fromLatin1(kEtagKey));
}

void AccountConfigCache::clear()
{
    reset();
    loaded_ = false;
}

} // namespace tarvex
