/*
 * Runs the referrals request and keeps its reply for the screens built on it. load() wraps the
 * account call in a task and gives it to loads_, whose callbacks store or clear info_, call the
 * refreshed() hook and then emit changed(). A change of language takes the same last two steps
 * without a new request.
 */
#include "ui/screens/referral/ReferralLoad.h"

#include "account/AccountProvider.h"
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
    : QObject(parent), account_(account), l10n_(l10n),
      loads_(state_, lcReferral, "referrals: load",
             [this](std::optional<ReferralsInfo> info) {
                 info_ = std::move(info);
                 refreshed();
                 Q_EMIT changed();
                 // Must come after refreshed(): a subclass may count the rows that its refreshed()
                 // has just filled.
                 return failedView() ? LoadShown::nothing() : LoadShown::rows(shownRows());
             },
             [this] {
                 info_.reset();
                 refreshed();
                 Q_EMIT changed();
             })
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
    // Without a session, and on any failure, the account answers nothing.
    QCoro::Task<std::optional<ReferralsInfo>> reading =
        [](QPointer<AccountProvider> account) -> QCoro::Task<std::optional<ReferralsInfo>> {
        // The lambda captures nothing and takes the pointer as a parameter, which the coroutine
        // frame copies; a capture would die with the temporary lambda.
        if (!account)
            co_return std::nullopt;
        QCoro::Task<std::optional<ReferralsInfo>> asking = account->getReferrals();
        co_return co_await asking;
    }(account_);
    QCoro::Task<LoadOutcome> loading = loads_.run(std::move(reading));
    co_await loading;
}

} // namespace tarvex

#include "moc_ReferralLoad.cpp"
