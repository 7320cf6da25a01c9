#pragma once
// The records of the support endpoints: the kind of a new ticket, the
// diagnostic context sent with it, the ticket list, a thread and its
// messages, and the two failures of the support client.
//
// Readers are strict about kinds: a key present with another kind than its
// record allows throws JsonError and fails the whole reply.

#include "core/HostPlatform.h"
#include "core/Json.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace tarvex {

enum class SupportType { Connection, Billing, Other };

// "connection", "billing", "other".
QString supportCategory(SupportType type);
// "[Connection]", "[Billing]", "[Other]".
QString supportSubjectTag(SupportType type);
// The ticket subject: the tag, a space and the description on one line with
// its white space collapsed, cut to 80 UTF-16 units (never inside a
// surrogate pair); the tag and " support request" when nothing is left.
QString supportSubjectFor(SupportType type, const QString& description);

struct SupportContext {
    std::optional<QString> appVersion;
    QString platform = HostPlatform::instance().tag();
    std::optional<QString> tunnelState;
    std::optional<QString> activeServer;
    std::optional<QString> activeStrategy;  // the active server's SNI host name
    std::optional<QString> transport;
    std::optional<QString> email;
    std::optional<QString> plan;

    // Text to text, in the order above; "platform" always, every other key
    // only when its value is present and not empty.
    Json toMap() const;
};

struct SupportSubmitResult {
    bool ok = false;
    std::optional<qint64> number;
};

struct SupportTicketSummary {
    QString id;
    qint64 number = 0;
    QString subject;
    QString status = QStringLiteral("open");
    std::optional<QDateTime> updatedAt;

    static SupportTicketSummary fromJson(const Json& json);
};

struct SupportTicketMessage {
    QString authorType = QStringLiteral("operator");
    QString body;
    std::optional<QDateTime> createdAt;

    bool isUser() const { return authorType == QLatin1String("user"); }
    bool isSystem() const { return authorType == QLatin1String("system"); }

    static SupportTicketMessage fromJson(const Json& json);
};

struct SupportTicketThread {
    SupportTicketSummary ticket;
    QList<SupportTicketMessage> messages;

    bool isClosed() const { return ticket.status == QLatin1String("closed"); }

    static SupportTicketThread fromJson(const Json& json);
};

// The list reply of the ticket list: "tickets" (absent gives none).
QList<SupportTicketSummary> supportTicketsFromJson(const Json& reply);
// The unread-count reply: the integer part of "count"; 0 when absent or null.
// Any other kind of "count" throws.
int supportUnreadCountFromJson(const Json& reply);
// The ticket number of a submission reply; none unless "number" is a number.
std::optional<qint64> supportTicketNumberFromJson(const Json& reply);

namespace supportjson {
// An integer gives itself, another number its integer part, a text holding
// an integer that integer; everything else 0.
qint64 asInt(const Json& value);
// Non-empty ISO 8601 text: with "Z" or an offset an absolute instant,
// without one a local time; anything else, or text that does not parse, none.
std::optional<QDateTime> asDate(const Json& value);
} // namespace supportjson

// A support request answered with a status other than 2xx (and not 401).
class SupportHttpError : public std::exception {
public:
    explicit SupportHttpError(int status);
    int status() const noexcept { return status_; }
    // "http_<status>"
    QString message() const { return QString::fromStdString(what_); }
    const char* what() const noexcept override { return what_.c_str(); }

private:
    int status_;
    std::string what_;
};

// A support request made while signed out.
class SupportNotLoggedIn : public std::exception {
public:
    QString message() const { return QStringLiteral("not_logged_in"); }
    const char* what() const noexcept override { return "not_logged_in"; }
};

} // namespace tarvex
