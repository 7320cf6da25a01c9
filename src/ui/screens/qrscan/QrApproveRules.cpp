#include "ui/screens/qrscan/QrApproveRules.h"

#include "backend/BackendErrors.h"
#include "backend/HttpTypes.h"

namespace tarvex {

QString qrApproveFailureKey(const std::exception_ptr& failure)
{
    if (!failure)
        return QStringLiteral("qrApproveNeedLogin");
    try {
        std::rethrow_exception(failure);
    } catch (const AuthException&) {
        return QStringLiteral("errSessionExpired");
    } catch (const HttpFailure&) {
        return QStringLiteral("errNetworkError");
    } catch (const ApiException& e) {
        if (e.message() == QLatin1String("qr_nonce_expired"))
            return QStringLiteral("qrLoginExpiredTitle");
        if (e.message() == QLatin1String("qr_nonce_used"))
            return QStringLiteral("qrLoginRejectedTitle");
        if (e.message() == QLatin1String("qr_approve_rate_limited") || e.status() >= 500)
            return QStringLiteral("errServerError");
    } catch (...) {
    }
    return QStringLiteral("errUnexpectedError");
}

} // namespace tarvex
