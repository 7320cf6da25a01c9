#pragma once
// One request read whole within a time limit that covers everything: the
// connection, the head and the body. When the limit passes first the request
// is aborted and the call fails with a time-out (HttpFailure::Kind::Timeout).

#include "backend/AccountService.h"
#include "backend/HttpTypes.h"

#include <QCoroTask>

#include <chrono>
#include <memory>

namespace tarvex {

QCoro::Task<BufferedReply> sendWithin(std::shared_ptr<HttpClient> client, HttpRequest request,
                                      std::chrono::milliseconds limit);

// A text as one path segment: letters, digits and -_.!~*'() stay, every
// other character (the slash included) is percent-encoded.
QString encodePathSegment(const QString& text);

// "request timed out after <n>s"
QString requestLimitMessage(std::chrono::milliseconds limit);

} // namespace tarvex
