/*
 * Picks the message for a failed approval by rethrowing the stored exception and letting the catch
 * clauses sort it by type.
 */
#include "ui/screens/qrscan/QrApproveRules.h"

#include "backend/BackendErrors.h"
#include "backend/HttpTypes.h"

namespace tarvex {

Message qrApproveFailureMessage(const std::exception_ptr& failure)
{
    // Has to come first: rethrowing a null pointer is undefined.
    if (!failure)
        return TARVEX_MESSAGE(qrApproveNeedLogin);
    try {
        std::rethrow_exception(failure);
    } catch (const AuthException&) {
        return TARVEX_MESSAGE(errSessionExpired);
    } catch (const HttpFailure&) {
        return TARVEX_MESSAGE(errNetworkError);
    } catch (const ApiException& e) {
        if (e.message() == QLatin1String("qr_nonce_expired"))
            return TARVEX_MESSAGE(qrLoginExpiredTitle);
        if (e.message() == QLatin1String("qr_nonce_used"))
            return TARVEX_MESSAGE(qrLoginRejectedTitle);
        // What matches nothing here falls through to the last return: an unknown text with status
        // 503 is a server error, with 404 an unexpected one.
        if (e.message() == QLatin1String("qr_approve_rate_limited") || e.status() >= 500)
            return TARVEX_MESSAGE(errServerError);
    } catch (...) {
    }
    return TARVEX_MESSAGE(errUnexpectedError);
}

} // namespace tarvex
