#pragma once
// The name of a catalogue country in the interface language.

#include <QString>

namespace tarvex {

class AppLocalizations;

// The country's message for one of the 64 known codes (any letter case),
// else the code in capitals.
QString countryDisplayName(const QString& code, const AppLocalizations& messages);

} // namespace tarvex
