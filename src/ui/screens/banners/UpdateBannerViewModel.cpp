/*
 * Mirrors the version the update provider currently offers; an empty version_ means there is no
 * strip. follow() reads the offer at construction and on each provider notification, and signals
 * only when the version differs. Opening and snoozing go back to the provider, which stays the
 * owner of the offer.
 */
#include "ui/screens/banners/UpdateBannerViewModel.h"

#include "l10n/L10n.h"
#include "support/UpdateProvider.h"
#include "ui/SingletonSlot.h"
#include "ui/WebLinks.h"

namespace tarvex {

UpdateBannerViewModel::UpdateBannerViewModel(QObject* parent)
    : UpdateBannerViewModel(SingletonSlot<UpdateProvider>::get(), WebLinks::instance(), L10n::instance(), parent)
{
}

UpdateBannerViewModel::UpdateBannerViewModel(UpdateProvider* updates, WebLinks* links, L10n* l10n, QObject* parent)
    : QObject(parent), updates_(updates), links_(links), l10n_(l10n)
{
    if (updates_)
        connect(updates_, &UpdateProvider::changed, this, &UpdateBannerViewModel::follow);
    if (l10n_)
        connect(l10n_, &L10n::changed, this, &UpdateBannerViewModel::changed);
    follow();
}

// No provider, no offer and an offer with an empty version all end as an empty string, which hides
// the strip. A notification that leaves the version alone redraws nothing.
void UpdateBannerViewModel::follow()
{
    const auto offer = updates_ ? updates_->bannerInfo() : std::nullopt;
    const QString version = offer ? offer->version : QString();
    if (version == version_)
        return;
    version_ = version;
    Q_EMIT changed();
}

QString UpdateBannerViewModel::title() const
{
    if (version_.isEmpty() || !l10n_)
        return {};
    return l10n_->messages().updateAvailableTitle(QStringLiteral("v") + version_);
}

void UpdateBannerViewModel::open()
{
    if (!updates_ || !links_ || !l10n_ || version_.isEmpty())
        return;
    const QUrl url = updates_->downloadUrl(l10n_->language());
    if (!url.isEmpty())
        links_->openExternalLink(url);
}

// version_ is left alone: the strip goes when the provider notifies and follow() finds no offer.
void UpdateBannerViewModel::snooze()
{
    if (updates_)
        updates_->snooze();
}

} // namespace tarvex

#include "moc_UpdateBannerViewModel.cpp"
