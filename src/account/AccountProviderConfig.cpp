// The account configuration cache and its event stream.

#include "account/AccountProvider.h"

#include "platform/PreferenceStore.h"

namespace tarvex {

void AccountProvider::loadConfigCache()
{
    configEtag_ = prefs_.getString(QString::fromLatin1(kConfigEtagKey));
    config_.reset();
    const auto text = prefs_.getString(QString::fromLatin1(kConfigCacheKey));
    if (!text)
        return;
    Json cached = Json::parse(text->toStdString(), nullptr, false);
    if (cached.is_object())
        config_ = std::move(cached);
    else
        configEtag_.reset();
}

void AccountProvider::resetConfigCache()
{
    config_.reset();
    configEtag_.reset();
    prefs_.remove(QString::fromLatin1(kConfigCacheKey));
    prefs_.remove(QString::fromLatin1(kConfigEtagKey));
}

void AccountProvider::dropConfigLocal()
{
    resetConfigCache();
    configLoaded_ = false;
}

void AccountProvider::dropConfigEtag()
{
    configEtag_.reset();
    prefs_.remove(QString::fromLatin1(kConfigEtagKey));
}

QCoro::Task<void> AccountProvider::refreshConfig()
{
    // Until the configuration request is wired, a refresh only ends the
    // wait for the first configuration.
    if (!configLoaded_) {
        configLoaded_ = true;
        notify();
    }
    co_return;
}

void AccountProvider::startConfigStream()
{
    streamWanted_ = true;
}

void AccountProvider::stopConfigStream()
{
    streamWanted_ = false;
}

} // namespace tarvex
