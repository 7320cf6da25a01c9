/*
 * Fails each sign-in through its task: the unreached co_return makes the function a coroutine, so
 * the exception surfaces at the await.
 */
#include "account/GoogleSignInHelper.h"

#include "core/HostPlatform.h"

namespace tarvex {

QCoro::Task<std::optional<QString>> GoogleSignInHelper::signIn()
{
    throw UnsupportedOperation(QStringLiteral("Google sign-in is not available on ") + HostPlatform::instance().tag());
    co_return std::nullopt;
}

} // namespace tarvex
