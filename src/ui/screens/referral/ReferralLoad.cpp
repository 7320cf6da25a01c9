#include "ui/screens/referral/ReferralLoad.h"

#include "account/AccountProvider.h"
#include "core/Async.h"
#include "l10n/AppLocalizationsDelegate.h"
#include "l10n/L10n.h"

#include <QLoggingCategory>

namespace tarvex {

namespace {

Q_LOGGING_CATEGORY(lcReferral, "tarvex.ui.referral")

const AppLocalizations& english()
{
    static const std::unique_ptr<AppLocalizations> en = lookupAppLocalizations(QStringLiteral("en"));
    return *en;
}

} // namespace

ReferralLoad::ReferralLoad(AccountProvider* account, L10n* l10n, QObject* parent)
    : QObject(parent), account_(account), l10n_(l10n)
{
    state_.setFailureText(TARVEX_MESSAGE(referralLoadError));
    if (l10n_) {
        connect(l10n_, &L10n::changed, this, [this] {
            refreshed();
            Q_EMIT changed();
        });
    }
}

QString ReferralLoad::languageCode() const { return l10n_ ? l10n_->language() : QStringLiteral("en"); }

const AppLocalizations& ReferralLoad::messages() const { return l10n_ ? l10n_->messages() : english(); }

void ReferralLoad::reload() { detach(load(), lcReferral, "referrals: load"); }

QCoro::Task<void> ReferralLoad::load()
{
    state_.start();

    QCoro::Task<std::optional<ReferralsInfo>> reading =
        [](QPointer<AccountProvider> account) -> QCoro::Task<std::optional<ReferralsInfo>> {
        if (!account)
            co_return std::nullopt;
        try {
            QCoro::Task<std::optional<ReferralsInfo>> asking = account->getReferrals();
            co_return co_await asking;
        } catch (const std::exception& e) {
            qCInfo(lcReferral).noquote() << "referrals: load failed:" << e.what();
        } catch (...) {
            qCInfo(lcReferral) << "referrals: load failed";
        }
        co_return std::nullopt;
    }(account_);
    QCoro::Task<std::optional<std::optional<ReferralsInfo>>> latest = loads_.run(std::move(reading));
    std::optional<std::optional<ReferralsInfo>> info = co_await latest;
    // Gone, or replaced by a newer load.
    if (!info)
        co_return;
    info_ = std::move(*info);
    refreshed();
    Q_EMIT changed();
    if (failedView())
        state_.fail();
    else
        state_.finish(shownRows());
}

} // namespace tarvex

#include "moc_ReferralLoad.cpp"
