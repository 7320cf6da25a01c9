// Support tickets, client error reports, announcements, the update offer and
// the few web pages the client opens in a browser.

#include "Router.h"
#include "StandinBackend.h"

#include <algorithm>

namespace tarvex::standin {

namespace {

// Used by both the ticket list and the single ticket, so the two stay alike. The ticket's
// anonymous flag, context and logs are not part of it.
Json summaryJson(const BackendState& state, const Ticket& t)
{
    return Json{{"id", t.id.toStdString()},
                {"number", t.number},
                {"subject", t.subject.toStdString()},
                {"status", t.status.toStdString()},
                {"channel", t.channel.toStdString()},
                {"category", t.category.toStdString()},
                {"created_at", state.iso(t.createdMs).toStdString()},
                {"updated_at", state.iso(t.updatedMs).toStdString()}};
}

// The categories a new ticket may have. The error text in the create route spells them out by
// hand, so change both together.
const char* const kCategories[] = {"connection", "billing", "other"};

} // namespace

void addSupportRoutes(Router& router, BackendState& state)
{
    router.add("GET", "/v1/support/unread-count", Access::Bearer, [&state](Call& call) {
        return Reply::ok(Json{{"count", state.unreadCount(*call.account)}});
    });

    router.add("GET", "/v1/support/tickets", Access::Bearer, [&state](Call& call) {
        const QString status = call.query(QStringLiteral("status")).value_or(QStringLiteral("all"));
        // Pointers into the account's own list, to sort without copying tickets; they hold only
        // while that list is not changed, which is the case within this handler.
        QList<const Ticket*> chosen;
        for (const Ticket& t : call.account->tickets) {
            // "all", or no status at all, picks every ticket and "closed" the closed ones. Any
            // other value, "open" as much as an unknown word, picks those not closed.
            const bool closed = t.status == QLatin1String("closed");
            if (status == QLatin1String("all") || (status == QLatin1String("closed") ? closed : !closed))
                chosen.append(&t);
        }
        // Latest update first; tickets updated in the same millisecond keep their stored order.
        std::stable_sort(chosen.begin(), chosen.end(), [](const Ticket* a, const Ticket* b) { return a->updatedMs > b->updatedMs; });
        Json tickets = Json::array();
        for (const Ticket* t : chosen)
            tickets.push_back(summaryJson(state, *t));
        return Reply::ok(Json{{"tickets", tickets}});
    });

    router.add("GET", "/v1/support/tickets/:id", Access::Bearer, [&state](Call& call) {
        Ticket* t = state.ticketById(*call.account, call.param(QStringLiteral("id")));
        if (!t)
            return Reply::error(404, QStringLiteral("not_found"), QStringLiteral("no such ticket"));
        Json messages = Json::array();
        // Taken by reference because fetching a ticket marks all its messages as read, so this GET
        // changes the account's state.
        for (TicketMessage& m : t->messages) {
            m.read = true;
            messages.push_back(Json{{"id", m.id.toStdString()},
                                    {"author_type", m.authorType.toStdString()},
                                    {"body", m.body.toStdString()},
                                    {"created_at", state.iso(m.createdMs).toStdString()}});
        }
        return Reply::ok(Json{{"ticket", summaryJson(state, *t)}, {"messages", messages}});
    });

    router.add("POST", "/v1/support/tickets/:id/messages", Access::Bearer, [&state](Call& call) {
        Ticket* t = state.ticketById(*call.account, call.param(QStringLiteral("id")));
        if (!t)
            return Reply::error(404, QStringLiteral("not_found"), QStringLiteral("no such ticket"));
        // The checks run from 404 to 400 to 409, so a blank message to a closed ticket is answered
        // 400, not 409. Trimming serves the test only; the text is stored with its spaces.
        const QString body = call.text("body");
        if (body.trimmed().isEmpty())
            return Reply::error(400, QStringLiteral("invalid_input"), QStringLiteral("body is required"));
        if (t->status == QLatin1String("closed"))
            return Reply::error(409, QStringLiteral("ticket_closed"));
        TicketMessage m;
        m.id = state.newId(QStringLiteral("msg_"));
        m.authorType = QStringLiteral("user");
        m.body = body;
        m.createdMs = state.nowMs();
        t->messages.append(m);
        // The ticket takes the message's time, which moves it up in the list above. A ticket last
        // updated at 1000 that gets a message at 5000 then sorts before one updated at 3000.
        t->updatedMs = m.createdMs;
        return Reply::json(201, Json{{"id", m.id.toStdString()}});
    });

    router.add("POST", "/v1/support/tickets", Access::Bearer, [&state](Call& call) {
        const Json body = call.body();
        const std::string category = call.text("category").toStdString();
        if (body.is_null() || call.text("subject").trimmed().isEmpty()
            || std::none_of(std::begin(kCategories), std::end(kCategories), [&](const char* c) { return category == c; }))
            return Reply::error(400, QStringLiteral("invalid_input"),
                                QStringLiteral("subject and a category of connection, billing or other are required"));
        // These members may be missing, but when present they must have the right type; an
        // explicit null is refused as well. Checking here also keeps value("anonymous", false)
        // below from throwing on a text or a number.
        if ((body.contains("anonymous") && !body["anonymous"].is_boolean())
            || (body.contains("context") && !body["context"].is_object())
            || (body.contains("logs") && !body["logs"].is_string()))
            return Reply::error(400, QStringLiteral("invalid_input"));
        Ticket t;
        // Ids and the number are taken only after every check has passed, so a refused request
        // uses up no ticket number. With nextTicketNumber at 7, this ticket gets 7 and the next
        // one 8.
        t.id = state.newId(QStringLiteral("tk_"));
        t.number = state.nextTicketNumber++;
        t.subject = call.text("subject");
        t.category = call.text("category");
        t.anonymous = body.value("anonymous", false);
        t.context = body.value("context", Json::object());
        t.logs = call.text("logs");
        t.createdMs = t.updatedMs = state.nowMs();
        // The request's body text becomes the first message of the thread, with the same time as
        // the ticket. It is not checked, so a ticket can start with an empty message.
        TicketMessage first;
        first.id = state.newId(QStringLiteral("msg_"));
        first.authorType = QStringLiteral("user");
        first.body = call.text("body");
        first.createdMs = t.createdMs;
        t.messages.append(first);
        call.account->tickets.append(t);
        return Reply::json(201, Json{{"id", t.id.toStdString()}, {"number", t.number}});
    });

    router.add("POST", "/v1/support/client-errors", Access::Bearer, [](Call& call) {
        const Json body = call.body();
        // is_object() has to come first, as value() throws on anything else. A missing message
        // falls back to null, which is not a string and so gives 400 as well.
        if (!body.is_object() || !body.value("message", Json()).is_string())
            return Reply::error(400, QStringLiteral("invalid_input"), QStringLiteral("message is required"));
        // The whole report is kept, including members that are not checked here.
        call.account->clientErrors.append(body);
        return Reply::empty(204);
    });

    router.add("GET", "/v1/me/announcements", Access::Bearer, [&state](Call& call) {
        // A missing language is passed on as an empty string.
        const QString lang = call.query(QStringLiteral("lang")).value_or(QString());
        return Reply::ok(Json{{"announcements", state.announcementsFor(*call.account, lang)}});
    });

    router.add("POST", "/v1/me/announcements/:id/dismiss", Access::Bearer, [&state](Call& call) {
        const std::string id = call.param(QStringLiteral("id")).toStdString();
        // Looks through all announcements, not just those this account would be shown. Dismissing
        // the same one again still answers 204, since it stays in the list.
        const bool known = std::any_of(state.announcements.begin(), state.announcements.end(),
                                       [&](const Json& a) { return a.value("id", std::string()) == id; });
        if (!known)
            return Reply::error(404, QStringLiteral("not_found"));
        call.account->dismissedAnnouncements.insert(QString::fromStdString(id));
        return Reply::empty(204);
    });

    router.add("GET", "/v1/public/updates/:platform", Access::Public, [&state](Call& call) {
        const std::string platform = call.param(QStringLiteral("platform")).toStdString();
        // is_object() guards the lookups after it. No updates at all, an unknown platform and an
        // entry that is not an object all give the same 404.
        if (!state.updates.is_object() || !state.updates.contains(platform) || !state.updates[platform].is_object())
            return Reply::error(404, QStringLiteral("no_update"));
        Json offer{{"platform", platform}};
        // Merged over the platform name, so a "platform" member in the stored offer would replace
        // the one from the path.
        offer.update(state.updates[platform]);
        return Reply::ok(state.withOrigin(offer));
    });
}

void addWebPages(Router& router)
{
    // Copied into each handler below, because the handlers are called after this function has
    // returned. The title is escaped since it carries text from the request: a return_to of "<b>"
    // shows as those characters instead of becoming markup.
    auto page = [](const QString& title) {
        return Reply::html(200, "<!doctype html><html><head><meta charset=\"utf-8\"><title>Tarvex (stand-in)</title></head>"
                                "<body><h1>" + title.toHtmlEscaped().toUtf8() + "</h1>"
                                "<p>This page is served by the local stand-in backend.</p></body></html>");
    };
    // Shows the return_to target, or "/" when the query has none.
    router.add("GET", "/handoff/:code", Access::Public, [page](Call& call) {
        return page(QStringLiteral("Web cabinet: ") + call.query(QStringLiteral("return_to")).value_or(QStringLiteral("/")));
    });
    router.add("GET", "/app/:page", Access::Public, [page](Call& call) {
        return page(QStringLiteral("Web cabinet: /app/") + call.param(QStringLiteral("page")));
    });
    // The language is the first path segment: /de/download is titled "Download (de)".
    router.add("GET", "/:lang/download", Access::Public, [page](Call& call) {
        return page(QStringLiteral("Download (") + call.param(QStringLiteral("lang")) + QStringLiteral(")"));
    });
}

} // namespace tarvex::standin
