/*
 * Finds the message catalogue in use and names messages for test output.
 */
#include "ui/Messages.h"

#include "l10n/L10n.h"

#include <QByteArray>

#include <memory>

namespace tarvex {

const AppLocalizations& currentMessages()
{
    if (L10n* l10n = L10n::instance())
        return l10n->messages();
    static const std::unique_ptr<AppLocalizations> english = makeAppLocalizationsEn();
    return *english;
}

char* toString(const Message& message)
{
    // qstrdup allocates the copy, so the caller must release it with delete[].
    return qstrdup(message.isNull() ? "(no message)" : message.name().toLatin1().constData());
}

} // namespace tarvex
