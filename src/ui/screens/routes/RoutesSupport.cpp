#include "ui/screens/routes/RoutesSupport.h"

#include "l10n/L10n.h"

#include <exception>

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

void runDetached(QCoro::Task<void> task, const char* what)
{
    [](QCoro::Task<void> t, const char* label) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (const std::exception& e) {
            qCWarning(lcRoutes).noquote() << QString::fromLatin1(label) + QStringLiteral(" failed: ")
                    + QString::fromUtf8(e.what());
        } catch (...) {
            qCWarning(lcRoutes).noquote() << QString::fromLatin1(label) + QStringLiteral(" failed");
        }
    }(std::move(task), what);
}

} // namespace routes
} // namespace tarvex
