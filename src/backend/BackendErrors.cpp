/*
 * Builds the exception texts once, at construction, so that what() can hand out a stable pointer
 * without allocating.
 */
#include "backend/BackendErrors.h"

namespace tarvex {

// what_ must stay declared after message_ and status_, because toString reads both.
ApiException::ApiException(QString message, int status)
    : message_(std::move(message)), status_(status), what_(toString().toStdString())
{
}

QString ApiException::toString() const
{
    return QStringLiteral("ApiException(") + QString::number(status_) + QStringLiteral("): ") + message_;
}

AuthException::AuthException(QString code, int status)
    : code_(std::move(code)), status_(status), what_(toString().toStdString())
{
}

QString AuthException::toString() const
{
    return QStringLiteral("AuthException(") + code_ + QStringLiteral(", ") + QString::number(status_) + QStringLiteral(")");
}

} // namespace tarvex
