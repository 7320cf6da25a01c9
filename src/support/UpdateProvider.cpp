#include "support/UpdateProvider.h"

#include "support/AccountLink.h"

#include "account/AccountSession.h"
#include "support/ExternalUrl.h"
#include "support/Log.h"
#include "core/Async.h"

#include "core/Clock.h"
#include "core/HostPlatform.h"
#include "platform/PreferenceStore.h"

namespace tarvex {

UpdateProvider::UpdateProvider(PreferenceStore& prefs, AppLifecycle& lifecycle, Clock& clock, QString runningVersion,
                               QObject* parent)
    : UpdateProvider(prefs, lifecycle, clock, std::move(runningVersion), Options{}, parent)
{
}

UpdateProvider::UpdateProvider(PreferenceStore& prefs, AppLifecycle& lifecycle, Clock& clock, QString runningVersion,
                               Options options, QObject* parent)
    : QObject(parent), prefs_(prefs), lifecycle_(lifecycle), clock_(clock), runningVersion_(std::move(runningVersion)),
      options_(options)
{
    lifecycleConnection_ = connect(&lifecycle_, &AppLifecycle::stateChanged, this, &UpdateProvider::onLifecycle);
}

UpdateProvider::~UpdateProvider() { dispose(); }

void UpdateProvider::dispose()
{
    if (lifecycleConnection_)
        disconnect(lifecycleConnection_);
    lifecycleConnection_ = {};
}

void UpdateProvider::onLifecycle(AppLifecycle::State state)
{
    if (state == AppLifecycle::State::Resumed)
        maybeCheck();
}

std::optional<UpdateInfo> UpdateProvider::bannerInfo() const
{
    if (!available_ || (snoozedVersion_ && available_->version == *snoozedVersion_))
        return std::nullopt;
    return available_;
}

QVariant UpdateProvider::availableVariant() const
{
    return available_ ? QVariant::fromValue(*available_) : QVariant();
}

QVariant UpdateProvider::bannerInfoVariant() const
{
    const auto info = bannerInfo();
    return info ? QVariant::fromValue(*info) : QVariant();
}

void UpdateProvider::attachAccount(AccountSession* account)
{
    account_ = account;
    const QString url = accountlink::serverUrl(account).trimmed();
    if (url.isEmpty() || (service_ && service_->baseUrl() == url))
        return;
    service_ = std::make_shared<UpdateService>(url, options_.headLimit);
    detach(maybeCheck(), lcSupport, "update check");
}

void UpdateProvider::loadPrefs()
{
    if (prefsLoaded_)
        return;
    snoozedVersion_ = prefs_.getString(kSnoozedVersionKey);
    if (const auto last = prefs_.getInt(kLastCheckKey); last && *last > 0)
        lastCheckMs_ = *last;
    prefsLoaded_ = true;
}

QCoro::Task<void> UpdateProvider::check()
{
    if (!service_)
        co_return;
    // A check that meets a running one joins it: a manual check then shows
    // the outcome of the check under way, not the offer known before it.
    std::function<QCoro::Task<void>()> start = [this] { return runCheck(); };
    QCoro::Task<void> joined = checks_.run(std::move(start));
    co_await joined;
}

QCoro::Task<void> UpdateProvider::runCheck()
{
    QPointer<UpdateProvider> self(this);
    const auto service = service_;
    auto pending = service->fetchLatest(HostPlatform::instance().tag());
    const std::optional<UpdateInfo> reply = co_await std::move(pending);
    if (!self)
        co_return;
    const qint64 now = clock_.wallMs();
    lastCheckMs_ = now;
    if (!prefs_.setInt(kLastCheckKey, now))
        qCWarning(lcSupport) << "updates: the time of the check could not be stored";

    std::optional<UpdateInfo> offer;
    if (reply && runningVersion_ != QLatin1String("0.0.0") && versions::isNewer(reply->version, runningVersion_))
        offer = reply;
    const std::optional<QString> before = available_ ? std::optional(available_->version) : std::nullopt;
    const std::optional<QString> after = offer ? std::optional(offer->version) : std::nullopt;
    available_ = std::move(offer);
    if (before != after)
        Q_EMIT changed();
}

QCoro::Task<void> UpdateProvider::maybeCheck()
{
    loadPrefs();
    if (!isUpdateCheckDue(lastCheckMs_, clock_.wallMs(), options_.checkInterval.count()))
        co_return;
    try {
        auto pending = check();
        co_await std::move(pending);
    } catch (const std::exception& e) {
        qCInfo(lcSupport) << "updates: automatic check failed:" << e.what();
    }
}

void UpdateProvider::checkNow() { detach(checkNowAsync(), lcSupport, "update check"); }

QCoro::Task<void> UpdateProvider::checkNowAsync()
{
    loadPrefs();
    state_ = CheckState::Checking;
    Q_EMIT changed();
    QPointer<UpdateProvider> self(this);
    bool failed = false;
    try {
        auto pending = check();
        co_await std::move(pending);
    } catch (const std::exception& e) {
        qCInfo(lcSupport) << "updates: check failed:" << e.what();
        failed = true;
    }
    if (!self)
        co_return;
    state_ = failed ? CheckState::Error : (available_ ? CheckState::Available : CheckState::UpToDate);
    offerAtCheckEnd_ = available_ ? available_->version : QString();
    Q_EMIT changed();
}

void UpdateProvider::snooze()
{
    loadPrefs();
    if (!available_)
        return;
    snoozedVersion_ = available_->version;
    Q_EMIT changed();
    if (!prefs_.setString(kSnoozedVersionKey, available_->version))
        qCWarning(lcSupport) << "updates: the snoozed version could not be stored";
}

QUrl UpdateProvider::downloadUrl(const QString& languageCode) const
{
    if (!available_)
        return {};
    QString url = available_->url;
    if (url.isEmpty())
        url = accountlink::webOrigin(account_.get()) + QLatin1Char('/') + languageCode + QStringLiteral("/download");
    return openableExternalUrl(url);
}

} // namespace tarvex

#include "moc_UpdateProvider.cpp"
