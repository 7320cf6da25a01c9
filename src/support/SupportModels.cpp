/*
 * Builds the texts and context that support requests send, and turns their JSON replies into
 * records. The fromJson readers work from the outside in: a thread reads its ticket and then its
 * messages, and a failure in one fails the whole. Text members go through optText, which fills in
 * defaults but throws on a wrong kind; numbers and dates in these records go through asInt and
 * asDate, which fall back to 0 or none instead.
 */
#include "support/SupportModels.h"

#include <cmath>
#include <limits>

namespace tarvex {

namespace {

// Counts the description only; "[Billing] " puts 10 more units in front, so that subject can reach
// 90.
constexpr int kSubjectLimit = 80;

// A text member that may be absent or null; another kind throws.
QString optText(const Json& obj, const char* key, const QString& fallback = {})
{
    return json::optQString(obj, key).value_or(fallback);
}

// Checks a member that no record keeps: the value is dropped, but a wrong kind still throws.
void requireTextIfPresent(const Json& obj, const char* key)
{
    (void)json::optString(obj, key);
}

} // namespace

QString supportCategory(SupportType type)
{
    switch (type) {
    case SupportType::Connection:
        return QStringLiteral("connection");
    case SupportType::Billing:
        return QStringLiteral("billing");
    case SupportType::Other:
        break;
    }
    // A value outside the enumerators also ends here, so a text is returned in every case.
    return QStringLiteral("other");
}

QString supportSubjectTag(SupportType type)
{
    switch (type) {
    case SupportType::Connection:
        return QStringLiteral("[Connection]");
    case SupportType::Billing:
        return QStringLiteral("[Billing]");
    case SupportType::Other:
        break;
    }
    return QStringLiteral("[Other]");
}

QString supportSubjectFor(SupportType type, const QString& description)
{
    const QString tag = supportSubjectTag(type);
    // simplified() trims and turns every run of Unicode white space into one blank.
    QString text = description.simplified();
    if (text.size() > kSubjectLimit) {
        // If unit 79 is the first half of a pair whose second half is unit 80, the cut moves to 79
        // and the whole character goes.
        int cut = kSubjectLimit;
        // Half a surrogate pair would reach the backend as a broken character.
        if (text.at(cut - 1).isHighSurrogate())
            --cut;
        text.truncate(cut);
    }
    // A description of white space alone is empty by now and gives, for Billing, "[Billing]
    // support request".
    if (text.isEmpty())
        return tag + QStringLiteral(" support request");
    return tag + QLatin1Char(' ') + text;
}

Json SupportContext::toMap() const
{
    Json map = Json::object();
    auto put = [&map](const char* key, const std::optional<QString>& value) {
        if (value && !value->isEmpty())
            map[key] = value->toStdString();
    };
    put("app_version", appVersion);
    // Written without put, so the key is there even when the text is empty.
    map["platform"] = platform.toStdString();
    put("tunnel_state", tunnelState);
    put("active_server", activeServer);
    put("active_strategy", activeStrategy);
    put("transport", transport);
    put("email", email);
    put("plan", plan);
    return map;
}

namespace supportjson {

qint64 asInt(const Json& value)
{
    if (value.is_number_integer() || value.is_number_unsigned()) {
        // An unsigned value above the qint64 maximum is held at that maximum; converted directly
        // it would not fit.
        if (value.is_number_unsigned() && value.get<std::uint64_t>() > std::uint64_t(std::numeric_limits<qint64>::max()))
            return std::numeric_limits<qint64>::max();
        return value.get<qint64>();
    }
    if (value.is_number_float()) {
        // Truncation goes towards zero: 7.9 gives 7 and -7.9 gives -7.
        const double d = std::trunc(value.get<double>());
        // Casting a double outside the qint64 range is undefined, so values from 9.2e18 up, just
        // below the limit of about 9.22e18, become the maximum; the negative side mirrors this.
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return static_cast<qint64>(d);
    }
    if (value.is_string()) {
        bool ok = false;
        // "42" gives 42; "42.5", or a number too large for qint64, fails to parse and gives 0.
        const qint64 n = QString::fromStdString(value.get<std::string>()).toLongLong(&ok);
        return ok ? n : 0;
    }
    return 0;
}

std::optional<QDateTime> asDate(const Json& value)
{
    if (!value.is_string())
        return std::nullopt;
    const QString text = QString::fromStdString(value.get<std::string>());
    if (text.isEmpty())
        return std::nullopt;
    // Without a zone designator Qt reads the text as local time.
    const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

} // namespace supportjson

namespace {
const Json& memberOrNull(const Json& obj, const char* key)
{
    // Static, so the returned reference stays valid after the call. A found member is a reference
    // into `obj` and lives only as long as that does.
    static const Json null;
    auto it = obj.find(key);
    return it == obj.end() ? null : *it;
}
} // namespace

SupportTicketSummary SupportTicketSummary::fromJson(const Json& json)
{
    json::requireObject(json, "ticket");
    SupportTicketSummary t;
    t.id = optText(json, "id");
    // An absent number becomes 0, and the text "12" is accepted as 12.
    t.number = supportjson::asInt(memberOrNull(json, "number"));
    t.subject = optText(json, "subject");
    t.status = optText(json, "status", QStringLiteral("open"));
    // A date that does not parse leaves updatedAt unset and does not fail the ticket.
    t.updatedAt = supportjson::asDate(memberOrNull(json, "updated_at"));
    requireTextIfPresent(json, "channel");
    requireTextIfPresent(json, "category");
    return t;
}

SupportTicketMessage SupportTicketMessage::fromJson(const Json& json)
{
    json::requireObject(json, "message");
    SupportTicketMessage m;
    // A message without an author type counts as the operator's, so isUser and isSystem are both
    // false.
    m.authorType = optText(json, "author_type", QStringLiteral("operator"));
    m.body = optText(json, "body");
    m.createdAt = supportjson::asDate(memberOrNull(json, "created_at"));
    requireTextIfPresent(json, "id");
    return m;
}

SupportTicketThread SupportTicketThread::fromJson(const Json& json)
{
    json::requireObject(json, "thread");
    SupportTicketThread thread;
    const Json& ticket = memberOrNull(json, "ticket");
    // An absent or null ticket is read as an empty object, giving number 0 and status "open"; any
    // other kind goes on to fromJson and its object check.
    thread.ticket = SupportTicketSummary::fromJson(ticket.is_null() ? Json::object() : ticket);
    for (const Json& m : json::optArray(json, "messages"))
        thread.messages.append(SupportTicketMessage::fromJson(m));
    return thread;
}

QList<SupportTicketSummary> supportTicketsFromJson(const Json& reply)
{
    json::requireObject(reply, "reply");
    QList<SupportTicketSummary> list;
    for (const Json& t : json::optArray(reply, "tickets"))
        list.append(SupportTicketSummary::fromJson(t));
    return list;
}

int supportUnreadCountFromJson(const Json& reply)
{
    json::requireObject(reply, "reply");
    const std::optional<double> count = json::optNumber(reply, "count");
    if (!count)
        return 0;
    // 3.9 counts as 3. The limits are tested before the cast, which is undefined for a double
    // outside the int range.
    const double whole = std::trunc(*count);
    if (whole >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (whole <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return static_cast<int>(whole);
}

std::optional<qint64> supportTicketNumberFromJson(const Json& reply)
{
    // Unlike the other reply readers, this one answers a reply that is not an object with none.
    if (!reply.is_object())
        return std::nullopt;
    const Json& n = memberOrNull(reply, "number");
    // The text "12" gives none here, although asInt would convert it.
    if (!n.is_number())
        return std::nullopt;
    // Comes after the number check, so a wrong kind of id throws only when there is a number to
    // return.
    requireTextIfPresent(reply, "id");
    return supportjson::asInt(n);
}

// The text is built once and stored, because what() hands out a pointer into it that must last as
// long as the exception.
SupportHttpError::SupportHttpError(int status) : status_(status), what_("http_" + std::to_string(status)) {}

} // namespace tarvex
