// The account configuration with its entity tag, and its event stream.

#include "Router.h"
#include "StandinBackend.h"

namespace tarvex::standin {

void addConfigRoutes(Router& router, BackendState& state)
{
    router.add("GET", "/v1/me/config", Access::Bearer, [&state](Call& call) {
        const Json config = state.configFor(*call.account, call.request);
        const QByteArray etag = BackendState::etagOf(config);
        // The header has to equal the tag byte for byte, so a list of tags gets the full
        // configuration again.
        if (call.request.header("If-None-Match") == etag)
            return Reply::empty(304, {{"ETag", etag}});
        Reply reply = Reply::ok(config);
        reply.headers.append({"ETag", etag});
        return reply;
    });

    router.add("GET", "/v1/me/config/stream", Access::Bearer, [](Call& call) {
        // Read once, when the stream opens.
        if (!call.account->streamAllowed)
            return Reply::error(403, QStringLiteral("stream_forbidden"));
        // The account id travels with the reply, so writeAnswer can file the connection for
        // announceConfigChange to find.
        return Reply::eventStream(call.account->id);
    });
}

} // namespace tarvex::standin
