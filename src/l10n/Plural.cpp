/*
 * Chooses which form of a counted message fits a number. selectPluralForm() first serves the exact
 * counts 0, 1 and 2, then asks cldrPluralCategory() for ICU's category and maps it to a form the
 * message gives. The ICU rules sit in one cache for the whole process, guarded by a mutex.
 */
#include "l10n/Plural.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>

namespace tarvex {

namespace {

// ICU's rules per language, made once; null when ICU has none.
const icu::PluralRules* rulesFor(QStringView language)
{
    static std::mutex mutex;
    static std::map<QString, std::unique_ptr<icu::PluralRules>> cache;
    const std::lock_guard lock(mutex);
    const QString key = language.toString();
    auto it = cache.find(key);
    if (it == cache.end()) {
        UErrorCode status = U_ZERO_ERROR;
        std::unique_ptr<icu::PluralRules> rules(
            icu::PluralRules::forLocale(icu::Locale(key.toLatin1().constData()), status));
        if (U_FAILURE(status))
            rules.reset();
        // A null entry is kept too, so a failed lookup is not repeated. Entries are not erased, so
        // the returned pointer stays valid after the lock is released.
        it = cache.emplace(key, std::move(rules)).first;
    }
    return it->second.get();
}

bool has(unsigned given, PluralForm f) { return (given & unsigned(f)) != 0; }

} // namespace

QString cldrPluralCategory(QStringView language, qint64 n)
{
    const icu::PluralRules* rules = rulesFor(language);
    if (!rules)
        return QStringLiteral("other");
    const icu::UnicodeString keyword = n >= INT32_MIN && n <= INT32_MAX ? rules->select(static_cast<int32_t>(n))
                                                                         : rules->select(static_cast<double>(n));
    return QString(reinterpret_cast<const QChar*>(keyword.getBuffer()), keyword.length());
}

PluralForm selectPluralForm(QStringView language, qint64 n, unsigned given)
{
    if (n == 0 && has(given, PluralForm::Zero))
        return PluralForm::Zero;
    // A count of 1 ends here even without a one form. Other counts can still reach One by
    // category: Russian 21 is "one".
    if (n == 1)
        return has(given, PluralForm::One) ? PluralForm::One : PluralForm::Other;
    if (n == 2 && has(given, PluralForm::Two))
        return PluralForm::Two;
    const QString category = cldrPluralCategory(language, n);
    auto orOther = [given](PluralForm f) { return has(given, f) ? f : PluralForm::Other; };
    if (category == u"one")
        return orOther(PluralForm::One);
    if (category == u"few")
        return orOther(PluralForm::Few);
    if (category == u"many")
        return orOther(PluralForm::Many);
    if (category == u"zero")
        return orOther(PluralForm::Zero);
    // Slovenian 102 is "two": it takes the two form if given, else few, else other.
    if (category == u"two")
        return has(given, PluralForm::Two) ? PluralForm::Two : orOther(PluralForm::Few);
    return PluralForm::Other;
}

} // namespace tarvex
