#pragma once
// What the account tab shows of a profile, as plain functions of it.

#include "backend/AccountRecords.h"

#include <QString>

#include <optional>

namespace tarvex {

class AppLocalizations;

namespace account {

// The header's first line: the e-mail, else "Account <number>", else "—".
QString headline(const std::optional<MeResponse>& me, const AppLocalizations& m);
// The plan code as the backend sends it; "—" while no profile is loaded.
QString planText(const std::optional<MeResponse>& me);
// The account's sign-in methods in one line.
QString summariseMethods(const MeResponse& me, const AppLocalizations& m);
// Whether the login-methods row is shown at all.
bool hasLoginMethods(const std::optional<MeResponse>& me);

} // namespace account
} // namespace tarvex
