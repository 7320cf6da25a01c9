#include "ui/LoadFailure.h"

#include "backend/BackendErrors.h"
#include "backend/HttpTypes.h"

namespace tarvex {

QString loadFailureKey(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const HttpFailure&) {
        return QStringLiteral("errNetworkError");
    } catch (const AuthException&) {
        return QStringLiteral("errSessionExpired");
    } catch (const ApiException& e) {
        if (e.status() == 401)
            return QStringLiteral("errSessionExpired");
        if (e.status() >= 500)
            return QStringLiteral("errServerError");
    } catch (...) {
    }
    return QStringLiteral("errUnexpectedError");
}

} // namespace tarvex
