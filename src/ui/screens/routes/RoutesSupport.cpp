#include "ui/screens/routes/RoutesSupport.h"

#include "l10n/L10n.h"

namespace tarvex {

Q_LOGGING_CATEGORY(lcRoutes, "tarvex.ui.routes")

namespace routes {

const AppLocalizations& messages()
{
    if (L10n* l10n = L10n::instance())
        return l10n->messages();
    static const std::unique_ptr<AppLocalizations> english = makeAppLocalizationsEn();
    return *english;
}

} // namespace routes
} // namespace tarvex
