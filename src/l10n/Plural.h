#pragma once
// Plural forms of counted messages.

#include <QString>
#include <QStringView>

namespace tarvex {

// A counted message gives some of these forms; "other" always.
enum class PluralForm : unsigned { Zero = 1, One = 2, Two = 4, Few = 8, Many = 16, Other = 32 };

// The CLDR cardinal plural category of `n` in `language` ("one", "few",
// "many", "other", ...), from ICU; "other" when ICU has no rules for it.
QString cldrPluralCategory(QStringView language, qint64 n);

// The form a count selects among `given` (a mask of PluralForm values): the
// zero form for 0, the one form for 1 and the two form for 2 when given;
// otherwise the form of the CLDR category, falling back to "other" (and, for
// the category two, to few first) when the message does not give it.
PluralForm selectPluralForm(QStringView language, qint64 n, unsigned given);

} // namespace tarvex
