#pragma once
// Plain values shared by the stand-in backend's parts: the recorded request,
// the fault a test injects into a route, and the reply a route produces.

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <optional>

namespace tarvex::standin {

using Json = nlohmann::ordered_json;
using Headers = QList<QPair<QByteArray, QByteArray>>;

// Case-insensitive header lookup; empty when absent.
QByteArray headerValue(const Headers& headers, const QByteArray& name);

// A text member of a JSON object; empty when absent, not a text, or `object`
// is not an object.
QString textOf(const Json& object, const char* key);

// Where the routes are served: under "/api" (like the primary base URL),
// at the root (like a fallback), or both.
enum class Mount { Both, ApiOnly, RootOnly };

// One request as it reached the stand-in.
struct RecordedRequest {
    QByteArray method;
    QByteArray path;   // as received, percent-encoding kept, "/api" included
    QByteArray query;  // as received, without "?"
    Headers headers;
    QByteArray body;
    QString route;     // the route pattern that matched, e.g. "/v1/me/devices/:id"; empty for none
    bool underApi = false;
    int status = 0;    // status answered; 0 while pending, for silence and for a closed connection

    QByteArray header(const QByteArray& name) const { return headerValue(headers, name); }
    // A query parameter, form-decoded ("+" is a space); nullopt when absent.
    std::optional<QString> queryValue(const QString& name) const;
    // The body as JSON; null when it is not JSON.
    Json json() const;
    Json toJson() const;
};

// A fault injected into a route. The fields combine: a delay before the head,
// then silence, a closed connection, or the route's own answer changed.
// Every field has an initializer, so a factory names only what it sets.
struct Fault {
    QByteArray method{};        // empty: every method
    int times = -1;             // applies to this many requests; -1 until cleared
    int headDelayMs = 0;        // wait before anything is written
    bool silence = false;       // never answer (the connection stays open)
    bool close = false;         // abort the connection instead of answering
    std::optional<int> status{};  // answer this status and `body` instead of the route
    QByteArray body{};
    QByteArray contentType = "application/json";
    Headers headers{};          // added to whatever is answered
    bool notJson = false;       // answer 200 (or `status`) with a body that is not JSON
    bool dropEtag = false;      // leave the ETag header out of the route's answer
    int bodyChunks = 1;         // send the body in this many pieces ...
    int bodyChunkDelayMs = 0;   // ... this far apart, the head at once
    bool stallBody = false;     // the head and half the body at once, then nothing more (the connection stays open)
    bool hold = false;          // kept unanswered until StandinBackend::release(), then answered as usual

    static Fault reply(int status, QByteArray body = {}, QByteArray contentType = "application/json")
    {
        return {.status = status, .body = std::move(body), .contentType = std::move(contentType)};
    }
    static Fault delay(int ms) { return {.headDelayMs = ms}; }
    static Fault silent() { return {.silence = true}; }
    static Fault closed() { return {.close = true}; }
    static Fault nonJson() { return {.notJson = true}; }
    static Fault noEtag() { return {.dropEtag = true}; }
    static Fault slowBody(int chunks, int chunkDelayMs) { return {.bodyChunks = chunks, .bodyChunkDelayMs = chunkDelayMs}; }
    static Fault stalledBody() { return {.stallBody = true}; }
    static Fault held() { return {.hold = true}; }

    Fault& once() { times = 1; return *this; }
    Fault& count(int n) { times = n; return *this; }
    Fault& onMethod(QByteArray m) { method = std::move(m); return *this; }
    Fault& withHeader(QByteArray name, QByteArray value) { headers.append({std::move(name), std::move(value)}); return *this; }
    Fault& after(int ms) { headDelayMs = ms; return *this; }

    // JSON form used by the /__test routes: the field names above in snake case.
    static Fault fromJson(const Json& json);
    Json toJson() const;
};

// What a route answers. Every field has an initializer, as in Fault.
struct Reply {
    int status = 200;
    Headers headers{};
    QByteArray body{};
    bool hasBody = true;  // false: status line and headers only (204, 304)
    bool stream = false;  // an open event stream: head now, events later
    QString streamAccount{}; // for a stream: the account whose changes it announces

    static Reply json(int status, const Json& value);
    static Reply ok(const Json& value) { return json(200, value); }
    // {"error": code, "message": message}
    static Reply error(int status, const QString& code, const QString& message = {});
    static Reply empty(int status, Headers headers = {});
    static Reply eventStream(const QString& accountId);
    static Reply html(int status, const QByteArray& page);
};

} // namespace tarvex::standin
