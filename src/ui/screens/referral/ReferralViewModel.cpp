/*
 * Offers the referral code and the link built from it, for display and for copying. Neither is
 * stored: both are worked out at each read from the last reply, the account's web origin and the
 * language, so changed() must be emitted when any of these changes.
 */
#include "ui/screens/referral/ReferralViewModel.h"

#include "account/AccountProvider.h"
#include "l10n/AppLocalizations.h"
#include "l10n/L10n.h"
#include "platform/Clipboard.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "ui/screens/referral/ReferralRules.h"

namespace tarvex {

ReferralViewModel::ReferralViewModel(QObject* parent)
    : ReferralViewModel(SingletonSlot<AccountProvider>::get(), L10n::instance(), Clipboard::instance(), parent)
{
    reload();
}

ReferralViewModel::ReferralViewModel(AccountProvider* account, L10n* l10n, Clipboard* clipboard, QObject* parent)
    : ReferralLoad(account, l10n, parent), clipboard_(clipboard)
{
    // The web origin follows the server URL in use.
    if (account_)
        connect(account_, &AccountProvider::changed, this, &ReferralLoad::changed);
}

// Replaces the base rule, which looks only at whether a reply exists.
bool ReferralViewModel::failedView() const { return !info() || info()->referralCode.isEmpty(); }

QString ReferralViewModel::code() const { return info() ? info()->referralCode : QString(); }

QString ReferralViewModel::link() const
{
    const QString c = code();
    // The link needs the account for its web origin; code() does not, so it can still return a
    // text when the link is empty.
    if (c.isEmpty() || !account_)
        return {};
    return referral::signUpLink(account_->webOrigin(), languageCode(), c);
}

void ReferralViewModel::copyLink() { copy(link()); }

void ReferralViewModel::copyCode() { copy(code()); }

void ReferralViewModel::copy(const QString& text)
{
    // With nothing to copy, the clipboard keeps its content and no notice appears.
    if (text.isEmpty())
        return;
    if (clipboard_)
        clipboard_->copy(text);
    Notices::post(&AppLocalizations::referralCopied, this);
}

} // namespace tarvex

#include "moc_ReferralViewModel.cpp"
