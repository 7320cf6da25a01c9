/*
 * Turns requests, faults and header lists into JSON and back, and builds the replies that routes
 * return. Reading is lenient in most places: a missing header, query parameter or text member
 * gives an empty value or nullopt, and a body that does not parse gives null. A Fault written by
 * toJson can be read again by fromJson, so a field added to one needs its counterpart in the
 * other. Nothing here keeps state between calls.
 */
#include "StandinTypes.h"

#include <QUrl>

namespace tarvex::standin {

namespace {

QByteArray formDecode(QByteArray text)
{
    // "+" must be replaced before percent-decoding, or an encoded plus would turn into a space
    // too: "a+b%2Bc" gives "a b+c".
    text.replace('+', ' ');
    return QByteArray::fromPercentEncoding(text);
}

Json headersToJson(const Headers& headers)
{
    // An array of [name, value] pairs, since an object could not hold the same header name twice.
    Json out = Json::array();
    for (const auto& [name, value] : headers)
        out.push_back(Json::array({name.toStdString(), value.toStdString()}));
    return out;
}

Headers headersFromJson(const Json& json)
{
    Headers out;
    // Takes an object or the pair array that headersToJson writes. Entries that are not text are
    // skipped; any other JSON gives no headers.
    if (json.is_object()) {
        for (auto it = json.begin(); it != json.end(); ++it)
            if (it.value().is_string())
                out.append({QByteArray::fromStdString(it.key()), QByteArray::fromStdString(it.value().get<std::string>())});
    } else if (json.is_array()) {
        for (const auto& pair : json)
            if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string())
                out.append({QByteArray::fromStdString(pair[0].get<std::string>()),
                            QByteArray::fromStdString(pair[1].get<std::string>())});
    }
    return out;
}

} // namespace

QByteArray headerValue(const Headers& headers, const QByteArray& name)
{
    // The first match wins when a header is repeated.
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

QString textOf(const Json& object, const char* key)
{
    // The checks must come first: operator[] on a const object requires the key to exist, and
    // get<std::string>() throws for other types.
    if (!object.is_object() || !object.contains(key) || !object[key].is_string())
        return {};
    return QString::fromStdString(object[key].get<std::string>());
}

std::optional<QString> RecordedRequest::queryValue(const QString& name) const
{
    const QByteArray wanted = name.toUtf8();
    for (const QByteArray& pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        // Splits at the first "=" only, so "a=b=c" has the value "b=c". A bare "flag" counts as
        // present with an empty value, not as absent.
        const int eq = pair.indexOf('=');
        const QByteArray key = formDecode(eq < 0 ? pair : pair.left(eq));
        if (key == wanted)
            return QString::fromUtf8(eq < 0 ? QByteArray() : formDecode(pair.mid(eq + 1)));
    }
    return std::nullopt;
}

Json RecordedRequest::json() const
{
    // The last argument turns exceptions off; a parse failure comes back as a discarded value,
    // which becomes null below. An empty body takes that path too.
    Json value = Json::parse(body.constData(), body.constData() + body.size(), nullptr, false);
    return value.is_discarded() ? Json() : value;
}

Json RecordedRequest::toJson() const
{
    return Json{{"method", method.toStdString()},
                {"path", path.toStdString()},
                {"query", query.toStdString()},
                {"headers", headersToJson(headers)},
                {"body", body.toStdString()},
                {"route", route.toStdString()},
                {"under_api", underApi},
                {"status", status}};
}

Fault Fault::fromJson(const Json& json)
{
    // Starts from the defaults, so a member left out keeps its default and a non-object gives a
    // fault that changes nothing. value() throws when a member is present with an unfitting type,
    // such as a text for "times".
    Fault f;
    if (!json.is_object())
        return f;
    auto text = [&](const char* key) { return QByteArray::fromStdString(json.value(key, std::string())); };
    f.method = text("method").toUpper();
    f.times = json.value("times", -1);
    f.headDelayMs = json.value("head_delay_ms", 0);
    f.silence = json.value("silence", false);
    f.close = json.value("close", false);
    if (json.contains("status") && json["status"].is_number_integer())
        f.status = json["status"].get<int>();
    if (json.contains("body")) {
        // A text is sent as it stands, without JSON quotes; any other value is sent as its
        // serialized JSON.
        const Json& body = json["body"];
        f.body = body.is_string() ? QByteArray::fromStdString(body.get<std::string>())
                                  : QByteArray::fromStdString(body.dump());
    }
    // Guarded because text() gives an empty string for a missing key, which would wipe the default
    // content type.
    if (json.contains("content_type"))
        f.contentType = text("content_type");
    if (json.contains("headers"))
        f.headers = headersFromJson(json["headers"]);
    f.notJson = json.value("not_json", false);
    f.dropEtag = json.value("drop_etag", false);
    // At least one piece: 0 or -3 becomes 1.
    f.bodyChunks = std::max(1, json.value("body_chunks", 1));
    f.bodyChunkDelayMs = json.value("body_chunk_delay_ms", 0);
    f.stallBody = json.value("stall_body", false);
    f.hold = json.value("hold", false);
    return f;
}

Json Fault::toJson() const
{
    Json out{{"method", method.toStdString()}, {"times", times}, {"head_delay_ms", headDelayMs},
             {"silence", silence}, {"close", close}};
    // Left out when unset, so that reading it back still leaves the route's own status in force.
    if (status)
        out["status"] = *status;
    out["body"] = body.toStdString();
    out["content_type"] = contentType.toStdString();
    out["headers"] = headersToJson(headers);
    out["not_json"] = notJson;
    out["drop_etag"] = dropEtag;
    out["body_chunks"] = bodyChunks;
    out["body_chunk_delay_ms"] = bodyChunkDelayMs;
    out["stall_body"] = stallBody;
    out["hold"] = hold;
    return out;
}

Reply Reply::json(int status, const Json& value)
{
    return {.status = status,
            .headers = {{"Content-Type", "application/json"}},
            .body = QByteArray::fromStdString(value.dump())};
}

Reply Reply::error(int status, const QString& code, const QString& message)
{
    Json body{{"error", code.toStdString()}};
    if (!message.isEmpty())
        body["message"] = message.toStdString();
    return json(status, body);
}

Reply Reply::empty(int status, Headers headers)
{
    return {.status = status, .headers = std::move(headers), .hasBody = false};
}

Reply Reply::eventStream(const QString& accountId)
{
    return {.status = 200,
            .headers = {{"Content-Type", "text/event-stream"}, {"Cache-Control", "no-cache"}, {"Connection", "close"}},
            .stream = true,
            .streamAccount = accountId};
}

Reply Reply::html(int status, const QByteArray& page)
{
    return {.status = status, .headers = {{"Content-Type", "text/html; charset=utf-8"}}, .body = page};
}

} // namespace tarvex::standin
