/*
 * Follows the provider's top announcement and keeps a copy of it with its look for the strip to
 * show. follow() runs on each provider change and signals only when the copy differs, noting the
 * time when one announcement replaces another. dismiss() uses that time to ignore a press meant
 * for the previous one.
 */
#include "ui/screens/banners/AnnouncementBannerViewModel.h"

#include "core/Clock.h"
#include "l10n/L10n.h"
#include "support/AnnouncementProvider.h"
#include "ui/SingletonSlot.h"
#include "ui/WebLinks.h"

#include <QGuiApplication>
#include <QStyleHints>

namespace tarvex {

namespace {
int doubleClickIntervalMs()
{
    // Style hints belong to a GUI application; under a plain core application the fixed value is
    // used.
    return qobject_cast<QGuiApplication*>(QCoreApplication::instance())
        ? QGuiApplication::styleHints()->mouseDoubleClickInterval()
        : 400;
}
} // namespace

AnnouncementBannerViewModel::AnnouncementBannerViewModel(QObject* parent)
    : AnnouncementBannerViewModel(SingletonSlot<AnnouncementProvider>::get(), WebLinks::instance(), L10n::instance(),
                                  parent)
{
}

AnnouncementBannerViewModel::AnnouncementBannerViewModel(AnnouncementProvider* announcements, WebLinks* links,
                                                         L10n* l10n, QObject* parent)
    : AnnouncementBannerViewModel(announcements, links, l10n, SystemClock::instance(), parent)
{
}

AnnouncementBannerViewModel::AnnouncementBannerViewModel(AnnouncementProvider* announcements, WebLinks* links,
                                                         L10n* l10n, const Clock& clock, QObject* parent)
    : QObject(parent), announcements_(announcements), links_(links), l10n_(l10n), clock_(clock)
{
    if (announcements_)
        connect(announcements_, &AnnouncementProvider::changed, this, &AnnouncementBannerViewModel::follow);
    if (l10n_)
        connect(l10n_, &L10n::changed, this, &AnnouncementBannerViewModel::followLanguage);
    follow();
    // The announcements are read in the language the banner is shown in.
    followLanguage();
}

void AnnouncementBannerViewModel::follow()
{
    std::optional<Announcement> top = announcements_ ? announcements_->top() : std::nullopt;
    if (top == top_)
        return;
    // Only a different id counts as a replacement. The first announcement after an empty strip, or
    // new text under the same id, can be closed at once.
    if (top_ && top && top->id != top_->id)
        replacedAtMs_ = clock_.monotonicMs();
    top_ = std::move(top);
    look_ = banners::announcementLook(top_ ? top_->style : QString());
    Q_EMIT changed();
}

void AnnouncementBannerViewModel::followLanguage()
{
    if (announcements_ && l10n_)
        announcements_->setLanguage(l10n_->language());
}

void AnnouncementBannerViewModel::openCta()
{
    if (!top_ || !top_->hasCta() || !links_)
        return;
    const QUrl link = top_->ctaLink();
    // Only an empty link is stopped here; openExternalLink() itself refuses what is not an http or
    // https address with a host.
    if (!link.isEmpty())
        links_->openExternalLink(link);
}

void AnnouncementBannerViewModel::dismiss()
{
    // With an interval of 400 ms and a replacement at 10000, a press at 10250 is ignored and one
    // at 10400 closes the strip. Monotonic time keeps this right when the system clock is changed.
    if (replacedAtMs_ && clock_.monotonicMs() - *replacedAtMs_ < doubleClickIntervalMs())
        return;
    if (top_ && top_->dismissible && announcements_)
        announcements_->dismiss(top_->id);
}

} // namespace tarvex

#include "moc_AnnouncementBannerViewModel.cpp"
