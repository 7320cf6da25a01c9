/*
 * Presents the settings tab by reading the tunnel, lock, theme, locale and update providers and
 * passing the user's choices back to them. It keeps no copy of a setting: a setter calls the
 * provider, the provider's signal is passed on as changed(), and the getters then read the new
 * value. Providers may be missing, in which case getters give a default and setters do nothing.
 * The choice lists are the exception, as they hold translated labels and are rebuilt by
 * retranslate() when the language changes. Autostart and the kill switch run as coroutines,
 * because the engine may refuse them later with a text to show.
 */
#include "ui/screens/settings/SettingsViewModel.h"

#include "appearance/LocaleProvider.h"
#include "appearance/ThemeProvider.h"
#include "backend/UserAgent.h"
#include "core/Async.h"
#include "l10n/L10n.h"
#include "lock/LockProvider.h"
#include "support/UpdateProvider.h"
#include "tunnel/TunnelProvider.h"
#include "ui/Notices.h"
#include "ui/SingletonSlot.h"
#include "ui/Messages.h"
#include "ui/WebLinks.h"

#include <QLoggingCategory>

namespace tarvex {

namespace {
Q_LOGGING_CATEGORY(lcSettingsScreen, "tarvex.ui.settings")
} // namespace

SettingsChoiceModel::SettingsChoiceModel(QObject* parent)
    : RowListModel({fieldRole(ValueRole, "value", &Choice::value), fieldRole(LabelRole, "label", &Choice::label),
                    fieldRole(FlagRole, "flag", &Choice::flag)},
                   parent)
{
}

void SettingsChoiceModel::setChoices(QList<Choice> choices)
{
    // Compares only the values, in order. When they match, as after a language change that alters
    // labels alone, the rows are updated by setRows; otherwise the model is reset. The loop stops
    // at the first difference and does not run when the sizes differ, so rows() is never read past
    // its end.
    bool same = choices.size() == rows().size();
    for (qsizetype i = 0; same && i < choices.size(); ++i)
        same = choices[i].value == rows()[i].value;
    if (same)
        setRows(choices);
    else
        resetRows(std::move(choices));
}

namespace {
// Through the one gate for web pages, which opens only an absolute http(s)
// address with a host.
void openInBrowser(const QUrl& url)
{
    // Without a WebLinks instance the address is dropped and nothing opens.
    if (auto* links = WebLinks::instance())
        links->openExternalLink(url);
}

// The libraries and fonts the client carries, with their licences.
QList<SettingsChoiceModel::Choice> bundledWorks()
{
    // Here the value is the name of the work and the label its licence; the flag stays empty.
    return {
        {QStringLiteral("Qt 6"), QStringLiteral("GNU LGPL v3"), {}},
        {QStringLiteral("QCoro"), QStringLiteral("MIT"), {}},
        {QStringLiteral("JSON for Modern C++ (nlohmann/json)"), QStringLiteral("MIT"), {}},
        {QStringLiteral("libsodium"), QStringLiteral("ISC"), {}},
        {QStringLiteral("libqrencode"), QStringLiteral("GNU LGPL v2.1"), {}},
        {QStringLiteral("ZXing-C++"), QStringLiteral("Apache License 2.0"), {}},
        {QStringLiteral("ICU"), QStringLiteral("Unicode License"), {}},
        {QStringLiteral("Inter (font)"), QStringLiteral("SIL Open Font License 1.1"), {}},
        {QStringLiteral("Noto Sans CJK (font)"), QStringLiteral("SIL Open Font License 1.1"), {}},
        {QStringLiteral("Material Icons (font)"), QStringLiteral("Apache License 2.0"), {}},
        {QStringLiteral("Country flags (iso-flags-svg)"), QStringLiteral("Public domain"), {}},
    };
}
} // namespace

// Delegates to the constructor below with the application's own providers and the browser opener,
// so the wiring exists only once.
SettingsViewModel::SettingsViewModel(QObject* parent)
    : SettingsViewModel(Providers{SingletonSlot<TunnelProvider>::get(), SingletonSlot<LockProvider>::get(),
                                  SingletonSlot<ThemeProvider>::get(), SingletonSlot<LocaleProvider>::get(),
                                  SingletonSlot<UpdateProvider>::get()},
                        openInBrowser, parent)
{
}

SettingsViewModel::SettingsViewModel(Providers providers, Opener opener, QObject* parent)
    : QObject(parent), tunnel_(providers.tunnel), lock_(providers.lock), theme_(providers.theme),
      locale_(providers.locale), update_(providers.update), opener_(std::move(opener))
{
    // One signal serves all properties, so a change in one provider makes the view read every
    // property notified by changed() again. The connections use this object as context and end
    // with it.
    const auto notify = [this] { Q_EMIT changed(); };
    // Only the tunnel's settings show here, not its state or statistics.
    if (tunnel_)
        connect(tunnel_, &TunnelProvider::settingsChanged, this, notify);
    if (lock_)
        connect(lock_, &LockProvider::changed, this, notify);
    if (theme_)
        connect(theme_, &ThemeProvider::changed, this, notify);
    if (locale_)
        connect(locale_, &LocaleProvider::changed, this, notify);
    if (update_)
        connect(update_, &UpdateProvider::changed, this, notify);
    if (L10n* l10n = L10n::instance())
        connect(l10n, &L10n::changed, this, [this] {
            // The lists must be rebuilt before changed() goes out, or a reader woken by it would
            // still find labels in the old language.
            retranslate();
            Q_EMIT changed();
        });
    // These names are not translated, so they are set once and left out of retranslate().
    licences_.setChoices(bundledWorks());
    retranslate();
}

void SettingsViewModel::retranslate()
{
    const AppLocalizations& m = currentMessages();
    QList<SettingsChoiceModel::Choice> prints;
    for (const QString& choice : settings::fingerprintChoices())
        prints.append({choice, settings::fingerprintLabel(choice, m), {}});
    // The values are the same on each call, so after the first one only the labels change.
    fingerprints_.setChoices(std::move(prints));
    // The values "system", "light" and "dark" are those themeValue() returns and chooseTheme()
    // reads; the three places must agree, or the current row would not be found.
    themes_.setChoices({{QStringLiteral("system"), m.themeAuto(), {}},
                        {QStringLiteral("light"), m.themeLight(), {}},
                        {QStringLiteral("dark"), m.themeDark(), {}}});
    // The empty value stands for no language of the user's own, which chooseLanguage() turns into
    // nullopt. It has no flag, while the other rows use their language code as the flag too.
    QList<SettingsChoiceModel::Choice> languages{{QString(), LocaleProvider::displayName(std::nullopt), {}}};
    for (const char* code : {"en", "ru", "zh", "fa", "kk"}) {
        const QString c = QString::fromLatin1(code);
        languages.append({c, LocaleProvider::displayName(c), c});
    }
    languages_.setChoices(std::move(languages));
}

// In this group a missing provider reads as off. The QML side therefore gets a plain false and
// needs no case of its own.
bool SettingsViewModel::desktopVpn() const { return tunnel_ && tunnel_->desktopVpnEnabled(); }
bool SettingsViewModel::autoConnect() const { return tunnel_ && tunnel_->autoConnect(); }
bool SettingsViewModel::autostart() const { return tunnel_ && tunnel_->autostart(); }
bool SettingsViewModel::killSwitch() const { return tunnel_ && tunnel_->killSwitch(); }
bool SettingsViewModel::systemKillSwitch() const { return tunnel_ && tunnel_->systemKillSwitch(); }
bool SettingsViewModel::appLockOn() const { return lock_ && lock_->hasPin(); }

QString SettingsViewModel::themeName() const
{
    // Without a theme provider the mode counts as System, here and in themeValue(), so name and
    // value stay in step.
    return settings::themeName(theme_ ? theme_->mode() : ThemeProvider::Mode::System, currentMessages());
}

QString SettingsViewModel::themeValue() const
{
    switch (theme_ ? theme_->mode() : ThemeProvider::Mode::System) {
    case ThemeProvider::Mode::Light:
        return QStringLiteral("light");
    case ThemeProvider::Mode::Dark:
        return QStringLiteral("dark");
    default:
        return QStringLiteral("system");
    }
}

QString SettingsViewModel::languageName() const
{
    return locale_ ? locale_->currentDisplayName() : LocaleProvider::displayName(std::nullopt);
}

// Without a provider this is the empty value, matching the first language row, just as
// languageName() then gives that row's name.
QString SettingsViewModel::languageValue() const { return locale_ ? locale_->localeCode() : QString(); }

QString SettingsViewModel::fingerprint() const { return tunnel_ ? tunnel_->tlsFingerprintOverride() : QString(); }

QString SettingsViewModel::fingerprintText() const
{
    return settings::fingerprintLabel(fingerprint(), currentMessages());
}

QString SettingsViewModel::version() const { return settings::versionFromUserAgent(UserAgent::userAgent()); }

QString SettingsViewModel::updateSubtitle() const
{
    if (!update_)
        return {};
    // With no update on offer the version is empty, which updateLook reads as no offer.
    // updateMark() passes the same inputs, so the text and the mark describe the same state.
    const QString offered = update_->available() ? update_->available()->version : QString();
    return settings::updateLook(update_->state(), offered, update_->offerAtCheckEnd(), currentMessages()).subtitle;
}

int SettingsViewModel::updateMark() const
{
    if (!update_)
        return NoMark;
    const QString offered = update_->available() ? update_->available()->version : QString();
    // The number is that of settings::UpdateMark (None 0, Progress 1, Download 2), so the mark
    // values of this class have to keep the same order.
    return int(settings::updateLook(update_->state(), offered, update_->offerAtCheckEnd(), currentMessages()).mark);
}

void SettingsViewModel::setDesktopVpn(bool on)
{
    if (tunnel_)
        tunnel_->setDesktopVpnEnabled(on);
}

void SettingsViewModel::setAutoConnect(bool on)
{
    if (tunnel_)
        tunnel_->setAutoConnect(on);
}

void SettingsViewModel::setSystemKillSwitch(bool on)
{
    if (tunnel_)
        tunnel_->setSystemKillSwitch(on);
}

// The setter returns without waiting for the engine; a refusal arrives later as a notice from the
// coroutine.
void SettingsViewModel::setAutostart(bool on) { detach(applyAutostart(on), lcSettingsScreen, "autostart change"); }

void SettingsViewModel::setKillSwitch(bool on) { detach(applyKillSwitch(on), lcSettingsScreen, "kill switch change"); }

QCoro::Task<void> SettingsViewModel::applyAutostart(bool on)
{
    // A guarded copy in the coroutine's own frame. This object may be gone when the engine
    // answers, so nothing after the co_await may touch a member.
    QPointer<TunnelProvider> tunnel = tunnel_;
    if (!tunnel)
        co_return;
    // Answered once the engine made (or refused) this change, after the
    // changes asked for before it; a change replaced by a later flip has
    // nothing to tell.
    QCoro::Task<std::optional<QString>> change = tunnel->setAutostart(on);
    const std::optional<QString> refusal = co_await change;
    // An empty optional means there is nothing to tell; otherwise the text is shown through the
    // static Notices, which does not need this view-model.
    if (refusal)
        Notices::post(*refusal);
}

QCoro::Task<void> SettingsViewModel::applyKillSwitch(bool on)
{
    // Copied for the same reason as in applyAutostart: the wait can outlast this object, so only
    // locals are used after it.
    QPointer<TunnelProvider> tunnel = tunnel_;
    if (!tunnel)
        co_return;
    // While connected the engine may refuse: the switch shows the old value
    // again and the engine's text is shown. A change made while connecting
    // is answered once the tunnel is up; the refusal is told even when the
    // tab is gone by then.
    QCoro::Task<std::optional<QString>> change = tunnel->setKillSwitch(on);
    const std::optional<QString> refusal = co_await change;
    if (refusal)
        Notices::post(*refusal);
}

void SettingsViewModel::chooseFingerprint(const QString& choice)
{
    // A value outside the offered list is ignored without a notice. The empty choice is in the
    // list, so the override can be cleared this way.
    if (tunnel_ && settings::fingerprintChoices().contains(choice))
        tunnel_->setTlsFingerprintOverride(choice);
}

void SettingsViewModel::chooseTheme(const QString& value)
{
    if (!theme_)
        return;
    // A value other than "light" or "dark" selects System, so an unknown text cannot leave the
    // theme without a mode.
    if (value == QLatin1String("light"))
        theme_->setMode(ThemeProvider::Mode::Light);
    else if (value == QLatin1String("dark"))
        theme_->setMode(ThemeProvider::Mode::Dark);
    else
        theme_->setMode(ThemeProvider::Mode::System);
}

void SettingsViewModel::chooseLanguage(const QString& code)
{
    if (!locale_)
        return;
    // An empty code must become nullopt, not an empty locale, so that the choice is handed over as
    // no language set.
    if (code.isEmpty())
        locale_->setLocale(std::nullopt);
    else
        locale_->setLocale(code);
}

void SettingsViewModel::updateTapped()
{
    if (!update_)
        return;
    // Without an offer the tap starts a check and ends here; its result comes back through the
    // provider's changed signal. With an offer the tap goes on to the download page, so opening it
    // after a check takes a second tap.
    if (!update_->available()) {
        update_->checkNow();
        return;
    }
    const AppLocalizations& m = currentMessages();
    // The current locale's name goes into the request for the address. An invalid or empty
    // address, or an empty opener, makes the tap do nothing.
    const QUrl url = update_->downloadUrl(m.localeName());
    if (url.isValid() && !url.isEmpty() && opener_)
        opener_(url);
}

} // namespace tarvex

#include "moc_SettingsViewModel.cpp"
