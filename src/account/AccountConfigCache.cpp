#include "account/AccountConfigCache.h"

#include "account/SessionScope.h"

#include "account/AccountConfigHost.h"
#include "account/Log.h"
#include "core/Async.h"
#include "backend/BackendErrors.h"
#include "engine/TarvexBridge.h"
#include "platform/PreferenceStore.h"
#include "platform/SecretStore.h"

#include <QPointer>

namespace tarvex {

AccountConfigCache::AccountConfigCache(AccountConfigHost& host, PreferenceStore& prefs, SecretStore& secrets,
                                       SecretStore& store, QObject* parent)
    : QObject(parent), host_(host), prefs_(prefs), secrets_(secrets), store_(store)
{
}

AccountConfigCache::~AccountConfigCache()
{
    // A configuration still being written at the end (an exit right after a
    // refresh): its tag is stored once it is written, as it would have been.
    if (lastWrite_) {
        lastWrite_->saved.waitForFinished();
        finishWrite(*lastWrite_);
    }
}

void AccountConfigCache::load(QFuture<void> after)
{
    const QString cacheKey = QString::fromLatin1(kCacheKey);
    etag_ = prefs_.getString(QString::fromLatin1(kEtagKey));
    config_.reset();
    // Where older clients kept it: the secret store, and before that the preference store.
    std::optional<QString> older = secrets_.read(cacheKey);
    const bool olderInSecrets = older.has_value();
    if (!older)
        older = prefs_.getString(cacheKey);
    readDone_ = QPromise<void>();
    readDone_.start();
    readFinished_ = readDone_.future();
    detach(readStored(std::move(older), olderInSecrets, std::move(after)), lcAccount, "[account] stored configuration");
}

QCoro::Task<void> AccountConfigCache::readStored(std::optional<QString> olderCopy, bool olderInSecrets,
                                                 QFuture<void> after)
{
    QPointer<AccountConfigCache> self(this);
    const quint64 resets = resets_;
    co_await after;
    if (!self)
        co_return;
    QFuture<AccountConfigStore::Loaded> reading = store_.load(std::move(olderCopy));
    co_await reading;
    if (!self)
        co_return;
    AccountConfigStore::Loaded stored = reading.takeResult();
    if (stored.olderCopyMoved) {
        const QString cacheKey = QString::fromLatin1(kCacheKey);
        if (olderInSecrets)
            secrets_.remove(cacheKey);
        else
            prefs_.remove(cacheKey);
    }
    // A reset meanwhile (a sign-in, a sign-out) dropped what was stored.
    const bool current = resets == resets_;
    if (current) {
        config_ = std::move(stored.config);
        // A tag without its configuration would only earn a 304 and no configuration.
        if (!config_)
            etag_.reset();
    }
    readDone_.finish();
    if (current && config_)
        host_.notifyConfigChanged();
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
    // A refresh asks with the stored configuration's tag: not before that is read.
    if (reading()) {
        QPointer<AccountConfigCache> reader(this);
        QFuture<void> read = readFinished_;
        co_await read;
        if (!reader)
            co_return true;
    }
    std::shared_ptr<AccountService> service = host_.configService();
    if (!service || !host_.hasSession()) {
        markLoaded();
        co_return true;
    }
    QPointer<AccountConfigCache> self(this);
    // The configuration of the session installed now: an answer that comes
    // after it ended is nobody's (its request stops with it in any case).
    const std::weak_ptr<SessionScope> scope = host_.sessionScope();
    const auto ownSession = [this, scope] {
        const std::shared_ptr<SessionScope> live = scope.lock();
        return live && !live->closed() && live == host_.sessionScope().lock();
    };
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
        if (!self || superseded(epoch, sequence) || !ownSession())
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
    if (!self || superseded(epoch, sequence) || !ownSession())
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
    Write write;
    write.number = ++writes_;
    write.epoch = epoch_;
    write.etag = etag;
    if (etag)
        lastTaggedWrite_ = write.number;
    write.saved = store_.save(json::writeQ(config));
    lastWrite_ = write;
    detach(awaitWrite(std::move(write)), lcAccount, "[account] configuration cache write");
}

QCoro::Task<void> AccountConfigCache::awaitWrite(Write write)
{
    QPointer<AccountConfigCache> self(this);
    QFuture<bool> saving = write.saved;
    co_await saving;
    if (self)
        self->finishWrite(write);
}

void AccountConfigCache::finishWrite(Write write)
{
    if (lastWrite_ && lastWrite_->number == write.number)
        lastWrite_.reset();
    const QString etagKey = QString::fromLatin1(kEtagKey);
    if (!write.saved.result()) {
        // The stored tag belongs to a configuration older than the one in
        // memory: at the next start it must not earn a 304 for that one.
        qCWarning(lcAccount) << "[account] could not store the configuration cache in the secure store";
        prefs_.remove(etagKey);
        return;
    }
    // The older copies go once the store holds a configuration of its own.
    const QString cacheKey = QString::fromLatin1(kCacheKey);
    secrets_.remove(cacheKey);
    if (prefs_.contains(cacheKey))
        prefs_.remove(cacheKey);
    // The tag follows its configuration, once that is written: never a tag
    // beside an older configuration. A reply without a tag leaves the stored
    // one as it was; a dropped tag is not brought back, nor one overtaken.
    if (write.etag && write.epoch == epoch_ && write.number == lastTaggedWrite_)
        prefs_.setString(etagKey, *write.etag);
}

void AccountConfigCache::removeStored()
{
    const QString cacheKey = QString::fromLatin1(kCacheKey);
    store_.clear().then([](bool removed) {
        if (!removed)
            qCWarning(lcAccount) << "[account] could not remove the configuration cache from the secure store";
    });
    secrets_.remove(cacheKey);
    prefs_.remove(cacheKey);
    prefs_.remove(QString::fromLatin1(kEtagKey));
}

void AccountConfigCache::reset()
{
    ++epoch_;
    ++resets_;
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

#include "moc_AccountConfigCache.cpp"
