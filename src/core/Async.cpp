/*
 * Turns a caught exception into one warning line, for detached work that has no caller left to
 * throw to.
 */
#include "core/Async.h"

namespace tarvex::detail {

void logDetachedFailure(LogCategory category, const char* what, std::exception_ptr failure)
{
    // Stays as the text when the exception does not derive from std::exception.
    QString text = QStringLiteral("unknown failure");
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& e) {
        text = QString::fromUtf8(e.what());
    } catch (...) {
    }
    qCWarning(category).noquote() << QString::fromUtf8(what) + QStringLiteral(" failed: ") + text;
}

} // namespace tarvex::detail
