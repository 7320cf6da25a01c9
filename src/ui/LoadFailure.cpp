/*
 * Turns a captured exception into one of four catalogue messages by rethrowing it and letting the
 * catch clauses choose.
 */
#include "ui/LoadFailure.h"

#include "backend/BackendErrors.h"
#include "backend/HttpTypes.h"

namespace tarvex {

Message loadFailureMessage(const std::exception_ptr& failure)
{
    try {
        if (failure)
            std::rethrow_exception(failure);
    } catch (const HttpFailure&) {
        return TARVEX_MESSAGE(errNetworkError);
    } catch (const AuthException&) {
        return TARVEX_MESSAGE(errSessionExpired);
    } catch (const ApiException& e) {
        if (e.status() == 401)
            return TARVEX_MESSAGE(errSessionExpired);
        if (e.status() >= 500)
            return TARVEX_MESSAGE(errServerError);
    } catch (...) {
    }
    // A null failure, a status such as 404 and an exception of another type all end here.
    return TARVEX_MESSAGE(errUnexpectedError);
}

} // namespace tarvex
