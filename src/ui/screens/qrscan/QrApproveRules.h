#pragma once
// What the approval of another device's sign-in tells the user when it
// fails: a message key of the catalogue, never the backend's own text.

#include "ui/Messages.h"

#include <QString>

#include <exception>

namespace tarvex {

// The device label this device sends when it approves a sign-in.
inline constexpr const char* kQrApproverDeviceLabel = "Windows (via QR)";

// The message for a failed approval: `failure` is what the call threw,
// or null when it answered false (no session on this device).
Message qrApproveFailureMessage(const std::exception_ptr& failure);

} // namespace tarvex
