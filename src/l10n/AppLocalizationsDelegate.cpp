/*
 * Reduces locale names to a bare language code through ICU, then uses that code to check support,
 * choose the language to show and create its catalogue. languageCode is the common step, so
 * differently spelled names of one language get the same answer. The supported list and the
 * branches of lookupAppLocalizations must agree: a code present only in the list would pass
 * isSupported and then throw on load.
 */
#include "l10n/AppLocalizationsDelegate.h"

#include "l10n/Bidi.h"

#include <unicode/locid.h>

namespace tarvex {

UnsupportedLocaleError::UnsupportedLocaleError(const QString& locale)
    : std::invalid_argument("AppLocalizations: the catalogue delegate failed to load the unsupported locale \""
                            + locale.toStdString() + "\""),
      locale_(locale)
{
}

const QStringList& AppLocalizationsDelegate::supportedLanguages()
{
    static const QStringList languages{QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("zh"),
                                       QStringLiteral("fa"), QStringLiteral("kk")};
    return languages;
}

QString AppLocalizationsDelegate::languageCode(const QString& locale)
{
    // ICU reads BCP 47 tags; Qt and POSIX names use "_" where tags use "-".
    QString tag = locale.trimmed();
    // Without this, a name such as "ru_KZ" would not be in the tag form ICU expects; it becomes
    // "ru-KZ".
    tag.replace(QLatin1Char('_'), QLatin1Char('-'));
    UErrorCode status = U_ZERO_ERROR;
    icu::Locale parsed = icu::Locale::forLanguageTag(tag.toStdString(), status);
    if (U_FAILURE(status))
        return {};
    parsed.canonicalize(status); // iw -> he, in -> id, mo -> ro, ...
    if (U_FAILURE(status))
        return {};
    return QString::fromLatin1(parsed.getLanguage()).toLower();
}

bool AppLocalizationsDelegate::isSupported(const QString& locale)
{
    const QString code = languageCode(locale);
    return !code.isEmpty() && supportedLanguages().contains(code);
}

std::unique_ptr<AppLocalizations> AppLocalizationsDelegate::load(const QString& locale)
{
    return lookupAppLocalizations(locale);
}

QString AppLocalizationsDelegate::resolve(const std::optional<QString>& chosen, const QStringList& hostLanguages)
{
    // A choice replaces the host's list instead of heading it: "de" chosen on a host preferring
    // "ru" gives "en", not "ru".
    const QStringList preferred = chosen ? QStringList{*chosen} : hostLanguages;
    for (const QString& locale : preferred) {
        const QString code = languageCode(locale);
        if (supportedLanguages().contains(code))
            return code;
    }
    // The fallback is English only because "en" stands first in the list, so the order matters
    // here.
    return supportedLanguages().constFirst();
}

bool AppLocalizationsDelegate::isRightToLeft(const QString& language) { return languageCode(language) == u"fa"; }

std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& locale)
{
    const QString code = AppLocalizationsDelegate::languageCode(locale);
    if (code == u"en")
        return makeAppLocalizationsEn();
    if (code == u"fa")
        return makeAppLocalizationsFa();
    if (code == u"kk")
        return makeAppLocalizationsKk();
    if (code == u"ru")
        return makeAppLocalizationsRu();
    if (code == u"zh")
        return makeAppLocalizationsZh();
    // Unreadable locales end here too, as their empty code matches no branch; the error carries
    // the locale as it was given.
    throw UnsupportedLocaleError(locale);
}

} // namespace tarvex

namespace tarvex::bidi {

bool rightToLeft(const AppLocalizations& m) { return AppLocalizationsDelegate::isRightToLeft(m.localeName()); }

} // namespace tarvex::bidi
