/*
 * Turns a two-letter country code into a name in the language of the messages object it is given.
 * A fixed table pairs each code with the AppLocalizations method that returns its name, and
 * countryDisplayName walks that table and calls the matching method. No translated text is stored
 * here, so a language change needs no refresh of the table.
 */
#include "ui/screens/routes/CountryNames.h"

#include "l10n/AppLocalizations.h"

#include <array>

namespace tarvex {

namespace {
// An entry holds a pointer to a message method, not its text, so the name is looked up on
// whichever messages object the caller passes.
struct CountryName {
    const char* code;
    QString (AppLocalizations::*message)() const;
};

const std::array<CountryName, 64>& countryNames()
{
    // The array size must equal the number of entries. One entry too many does not compile; one
    // too few leaves a last entry with null pointers, which an empty code would match and then
    // call through. Change both 64s together when adding a country.
    static const std::array<CountryName, 64> names{{
        {"DE", &AppLocalizations::countryDE},
        {"NL", &AppLocalizations::countryNL},
        {"FR", &AppLocalizations::countryFR},
        {"GB", &AppLocalizations::countryGB},
        {"IE", &AppLocalizations::countryIE},
        {"SE", &AppLocalizations::countrySE},
        {"NO", &AppLocalizations::countryNO},
        {"FI", &AppLocalizations::countryFI},
        {"DK", &AppLocalizations::countryDK},
        {"PL", &AppLocalizations::countryPL},
        {"CZ", &AppLocalizations::countryCZ},
        {"AT", &AppLocalizations::countryAT},
        {"CH", &AppLocalizations::countryCH},
        {"ES", &AppLocalizations::countryES},
        {"PT", &AppLocalizations::countryPT},
        {"IT", &AppLocalizations::countryIT},
        {"BE", &AppLocalizations::countryBE},
        {"LU", &AppLocalizations::countryLU},
        {"EE", &AppLocalizations::countryEE},
        {"LV", &AppLocalizations::countryLV},
        {"LT", &AppLocalizations::countryLT},
        {"RO", &AppLocalizations::countryRO},
        {"BG", &AppLocalizations::countryBG},
        {"HU", &AppLocalizations::countryHU},
        {"SK", &AppLocalizations::countrySK},
        {"SI", &AppLocalizations::countrySI},
        {"HR", &AppLocalizations::countryHR},
        {"RS", &AppLocalizations::countryRS},
        {"MD", &AppLocalizations::countryMD},
        {"UA", &AppLocalizations::countryUA},
        {"GR", &AppLocalizations::countryGR},
        {"US", &AppLocalizations::countryUS},
        {"CA", &AppLocalizations::countryCA},
        {"MX", &AppLocalizations::countryMX},
        {"JP", &AppLocalizations::countryJP},
        {"KR", &AppLocalizations::countryKR},
        {"SG", &AppLocalizations::countrySG},
        {"HK", &AppLocalizations::countryHK},
        {"TW", &AppLocalizations::countryTW},
        {"TH", &AppLocalizations::countryTH},
        {"VN", &AppLocalizations::countryVN},
        {"ID", &AppLocalizations::countryID},
        {"PH", &AppLocalizations::countryPH},
        {"MY", &AppLocalizations::countryMY},
        {"IN", &AppLocalizations::countryIN},
        {"AU", &AppLocalizations::countryAU},
        {"NZ", &AppLocalizations::countryNZ},
        {"AE", &AppLocalizations::countryAE},
        {"SA", &AppLocalizations::countrySA},
        {"TR", &AppLocalizations::countryTR},
        {"IL", &AppLocalizations::countryIL},
        {"EG", &AppLocalizations::countryEG},
        {"IR", &AppLocalizations::countryIR},
        {"BR", &AppLocalizations::countryBR},
        {"AR", &AppLocalizations::countryAR},
        {"CL", &AppLocalizations::countryCL},
        {"CO", &AppLocalizations::countryCO},
        {"ZA", &AppLocalizations::countryZA},
        {"RU", &AppLocalizations::countryRU},
        {"BY", &AppLocalizations::countryBY},
        {"KZ", &AppLocalizations::countryKZ},
        {"AM", &AppLocalizations::countryAM},
        {"GE", &AppLocalizations::countryGE},
        {"AZ", &AppLocalizations::countryAZ},
    }};
    return names;
}
} // namespace

QString countryDisplayName(const QString& code, const AppLocalizations& messages)
{
    // The table's codes are in capitals, so the input is raised first: "de" becomes "DE" and
    // matches. An unlisted "xx" comes back as "XX", and an empty code as an empty string.
    const QString upper = code.toUpper();
    for (const CountryName& entry : countryNames()) {
        // The codes are distinct, so the order of the table does not affect the result.
        if (upper == QLatin1String(entry.code))
            return (messages.*entry.message)();
    }
    return upper;
}

} // namespace tarvex
