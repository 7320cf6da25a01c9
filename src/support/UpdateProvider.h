#pragma once
// Whether a newer client version is offered. The automatic check runs when
// the account's server URL is first seen or changes and on each return to
// the foreground, and only when the last completed check is at least 6 hours
// old; the settings tab runs a check at any time. The user may snooze the
// offered version, which keeps the banner away until a newer one is offered.
// The snoozed version and the time of the last check survive restarts.

#include "account/AccountRef.h"
#include "support/UpdateInfo.h"
#include "support/UpdateService.h"

#include "core/Async.h"
#include "platform/AppLifecycle.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>
#include <QVariant>

#include <chrono>
#include <memory>
#include <optional>

namespace tarvex {

class AccountSession;
class Clock;
class PreferenceStore;

class UpdateProvider final : public QObject {
    Q_OBJECT
    Q_PROPERTY(tarvex::UpdateProvider::CheckState state READ state NOTIFY changed)
    // The offer (an UpdateInfo), or null; the settings tile shows it even when snoozed.
    Q_PROPERTY(QVariant available READ availableVariant NOTIFY changed)
    // The offer unless its version is snoozed, or null.
    Q_PROPERTY(QVariant bannerInfo READ bannerInfoVariant NOTIFY changed)

public:
    // The state of the manual check.
    enum class CheckState { Idle, Checking, UpToDate, Available, Error };
    Q_ENUM(CheckState)

    static constexpr const char* kSnoozedVersionKey = "update_snoozed_version";
    static constexpr const char* kLastCheckKey = "update_last_check_ms";

    struct Options {
        std::chrono::milliseconds checkInterval = std::chrono::hours(6);
        std::chrono::milliseconds headLimit = UpdateService::kHeadLimit;
    };

    // `runningVersion`: the build's version (UserAgent::version()). The
    // object follows the lifecycle from here on.
    UpdateProvider(PreferenceStore& prefs, AppLifecycle& lifecycle, Clock& clock, QString runningVersion,
                   QObject* parent = nullptr);
    UpdateProvider(PreferenceStore& prefs, AppLifecycle& lifecycle, Clock& clock, QString runningVersion,
                   Options options, QObject* parent = nullptr);
    ~UpdateProvider() override;
    Q_DISABLE_COPY_MOVE(UpdateProvider)

    CheckState state() const { return state_; }
    // The version on offer when the last manual check ended (empty: none).
    const QString& offerAtCheckEnd() const { return offerAtCheckEnd_; }
    const std::optional<UpdateInfo>& available() const { return available_; }
    std::optional<UpdateInfo> bannerInfo() const;
    const std::optional<QString>& snoozedVersion() const { return snoozedVersion_; }
    // Wall-clock milliseconds of the last completed check.
    const std::optional<qint64>& lastCheckMs() const { return lastCheckMs_; }
    // The base URL of the current service; empty before the first server URL.
    QString serviceBaseUrl() const { return service_ ? service_->baseUrl() : QString(); }

    // A new server URL in use makes a new service and starts maybeCheck().
    void attachAccount(AccountSession* account);

    // The automatic check, when due; failures are ignored.
    QCoro::Task<void> maybeCheck();
    // The manual check: Checking, then Available, UpToDate or Error.
    QCoro::Task<void> checkNowAsync();
    Q_INVOKABLE void checkNow();
    // Snoozes the offered version; nothing without an offer.
    Q_INVOKABLE void snooze();

    // The address to open for the offer: its own when given, else the web
    // origin of the account, "/", `languageCode` and "/download". Empty when
    // there is no offer or the address is not an absolute http(s) address.
    Q_INVOKABLE QUrl downloadUrl(const QString& languageCode) const;

    // Stops following the lifecycle.
    void dispose();

Q_SIGNALS:
    void changed();

private:
    QVariant availableVariant() const;
    QVariant bannerInfoVariant() const;
    void loadPrefs();
    // Throws what the service throws; ends at once without a service, and
    // joins the check under way when one runs.
    QCoro::Task<void> check();
    QCoro::Task<void> runCheck();
    void onLifecycle(AppLifecycle::State state);

    PreferenceStore& prefs_;
    AppLifecycle& lifecycle_;
    Clock& clock_;
    QString runningVersion_;
    Options options_;
    AccountRef<AccountSession> account_;
    std::shared_ptr<UpdateService> service_;
    std::optional<UpdateInfo> available_;
    std::optional<QString> snoozedVersion_;
    CheckState state_ = CheckState::Idle;
    QString offerAtCheckEnd_;
    std::optional<qint64> lastCheckMs_;
    bool prefsLoaded_ = false;
    SingleFlight<void> checks_;
    QMetaObject::Connection lifecycleConnection_;
};

} // namespace tarvex
