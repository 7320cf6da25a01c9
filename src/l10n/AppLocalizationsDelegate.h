#pragma once
// Which catalogue a locale gets: the supported languages, the check, the
// lookup and the choice among preferred languages.

#include "l10n/AppLocalizations.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <stdexcept>

namespace tarvex {

// The lookup was asked for a language that has no catalogue.
class UnsupportedLocaleError : public std::invalid_argument {
public:
    explicit UnsupportedLocaleError(const QString& locale);
    const QString& locale() const { return locale_; }

private:
    QString locale_;
};

class AppLocalizationsDelegate final {
public:
    // The languages with a catalogue, in the order offered: en, ru, zh, fa, kk.
    static const QStringList& supportedLanguages();

    // The language code of a locale name or BCP 47 tag ("zh-Hant-TW" gives
    // "zh", "ru_KZ" gives "ru"), lower-cased, with retired ISO 639 codes
    // replaced by their current ones ("iw" gives "he"); empty when unreadable.
    static QString languageCode(const QString& locale);

    // True when the locale's language has a catalogue; region, script and
    // variant play no part.
    static bool isSupported(const QString& locale);

    // The catalogue for the locale's language; same as lookupAppLocalizations.
    static std::unique_ptr<AppLocalizations> load(const QString& locale);

    // The language to show: the first of the preferred locales (the chosen one
    // alone when there is a choice, else the host's in its order) whose
    // language has a catalogue; English when none has.
    static QString resolve(const std::optional<QString>& chosen, const QStringList& hostLanguages);

    // True for the languages written right to left (Persian).
    static bool isRightToLeft(const QString& language);
};

// A new catalogue of the locale's language. Throws UnsupportedLocaleError,
// naming the locale, for a language without one.
std::unique_ptr<AppLocalizations> lookupAppLocalizations(const QString& locale);

} // namespace tarvex
