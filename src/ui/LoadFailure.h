#pragma once
// What a screen says when a load from the account backend failed: the
// message of a network failure, a server failure, an expired session,
// or anything else. Never the backend's own text.

#include "ui/Messages.h"

#include <QString>

#include <exception>

namespace tarvex {

Message loadFailureMessage(const std::exception_ptr& failure);

} // namespace tarvex
