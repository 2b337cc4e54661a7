/*
 * Serves the client-management part of the fake server: clients, their connected accounts, share
 * links and client logins. One ClientsData object, made and seeded at install time, holds links,
 * logins and pending connections, while clients and accounts stay in the backend's own records;
 * the route lambdas share that object by pointer. A typical handler checks the session, validates
 * the body, changes a record and answers with JSON. Connecting an account takes two steps: an
 * authorised request creates a state, and the browser page then spends it. Sign-in also reaches
 * this data, through the roleForEmail hook.
 */
#include "support/seeded_backend.h"
#include "support/seeded_util.h"

#include <QLocale>
#include <QObject>
#include <QRegularExpression>
#include <QTimeZone>

#include <algorithm>

namespace fake {

namespace {

using M = QRegularExpressionMatch;

// Builds the 404 without throwing it, so callers write the throw themselves; "client" gives "No
// such client."
HttpError notFound(const char *what) {
    return HttpError{404, QStringLiteral("not_found"), QStringLiteral("No such %1.").arg(QLatin1String(what))};
}

HttpError invalid(const QString &message) { return HttpError{422, QStringLiteral("invalid"), message}; }

// What the clients area's endpoints hold beside the backend's clients and
// accounts: share links, client logins and pending account connections.
class ClientsData : public QObject {
public:
    // The backend becomes the QObject parent and deletes this object with itself, so the reference
    // below stays valid for as long as the object is used.
    explicit ClientsData(SeededBackend &backend) : QObject(&backend), b(backend) {}

    SeededBackend &b;
    std::vector<json> links;                                    // by creation
    std::vector<json> logins;                                   // by creation
    std::map<QString, std::pair<QString, QString>> connecting;  // state -> client id, platform
    // One counter numbers links, logins, accounts and new clients together, so the numbers within
    // one kind can have gaps: seeding gives links l1 to l5 and logins u6 to u8.
    int counter = 0;

    QString nextId(const char *prefix) { return QStringLiteral("%1%2").arg(QLatin1String(prefix)).arg(++counter); }
    QString address(const QString &path) const { return b.server().url() + path; }

    // The pointer leads into the backend's vector, so adding a client can invalidate it; use it
    // before any push_back. The account, login and link lookups below carry the same limit for
    // their own vectors.
    json *client(const QString &id) {
        for (auto &c : b.clientRecords())
            if (text(c["id"]) == id)
                return &c;
        return nullptr;
    }
    json *account(const QString &id) {
        for (auto &a : b.accountRecords())
            if (text(a["id"]) == id)
                return &a;
        return nullptr;
    }
    json *login(const QString &id) {
        for (auto &l : logins)
            if (text(l["id"]) == id)
                return &l;
        return nullptr;
    }
    // Both kinds of link share one list, so the kind has to match as well: an approval link's id
    // under connect-links finds nothing.
    json *link(const QString &id, const QString &kind) {
        for (auto &l : links)
            if (text(l["id"]) == id && text(l["kind"]) == kind)
                return &l;
        return nullptr;
    }

    // The client, when the session may manage it: staff any, a client login its own.
    json &clientFor(const Request &r, const QString &id) {
        // An unknown id is answered 404 before the role is looked at, so the 403 below is given
        // only for a client that exists.
        json *c = client(id);
        if (!c)
            throw notFound("client");
        const SessionRole role = b.sessionRole(r);
        if (role.role == QLatin1String("client") && role.clientId != id)
            throw HttpError{403, QStringLiteral("forbidden"), QStringLiteral("You can manage only your own client.")};
        return *c;
    }
    using SessionRole = SeededBackend::SessionRole;

    // Adds a connected account to the backend's records and returns a copy of it. The id joins
    // client, platform and 100 plus the shared counter: with the counter at 8, an Instagram
    // account of c1 becomes "c1-ig109". Its token is dated to expire 60 days from the current
    // time, not from the seeded moment.
    json newAccount(const QString &clientId, const QString &platform, const QString &handle, const QString &display) {
        int n = 0;
        for (const auto &a : b.accountRecords())
            if (text(a["client_id"]) == clientId)
                ++n;
        json a = {
            {"id", str(QStringLiteral("%1-%2%3")
                           .arg(clientId, platform == QLatin1String("x") ? QStringLiteral("x") : QStringLiteral("ig"))
                           .arg(100 + ++counter))},
            {"client_id", str(clientId)},
            {"platform", str(platform)},
            {"handle", str(handle)},
            {"status", "connected"},
            {"display_name", str(display)},
            {"avatar_url", nullptr},
            {"status_detail", ""},
            {"inbox_status", "ok"},
            {"inbox_detail", ""},
            {"token_expires_at", iso(Instant::now().plusSeconds(60LL * 86400))}};
        b.accountRecords().push_back(a);
        return a;
    }

    // Turns a stored link into its answer form. The kind is dropped because the request path
    // already names it, and erasing an absent token does nothing. The url is null unless the
    // caller passes one, which only the creating route does.
    json linkOut(const json &link, const QString &url = {}) const {
        json out = link;
        out.erase("kind");
        out.erase("token");
        out["url"] = url.isEmpty() ? json(nullptr) : json(str(url));
        return out;
    }
    // Picks the fields to show one by one, so the client_id, or a field added to the record later,
    // does not reach the answer by itself.
    json loginOut(const json &login) const {
        return json{
            {"id", login["id"]}, {"email", login["email"]}, {"name", login["name"]}, {"status", login["status"]}};
    }
    // Asks for a new token on each call and records it nowhere, so the address exists only in the
    // answer that carries it.
    QString inviteUrl() const { return address(QStringLiteral("/invite/") + secureToken(24)); }

    // Fills links and logins relative to the seeded moment, not the current time, so a fixed `now`
    // gives the same dates on each run. The records cover the states a screen has to show: open,
    // revoked and expired links, and active, invited and disabled logins.
    void seed() {
        const Instant now = b.seededAt();
        // Month names come from a fixed English locale, so the labels do not change with the
        // language of the machine that runs the tests.
        const QLocale en(QLocale::English);
        const QDate today = now.toDateTime().date();
        const QString month = en.standaloneMonthName(today.month());
        // Stepping back by a month also crosses the year, so January yields December, and QDate
        // shortens the day where needed: 31 March becomes the last day of February.
        const QString lastMonth = en.standaloneMonthName(today.addMonths(-1).month());
        // `days` counts from the seeded moment and may be negative, which makes a link that has
        // already expired. An empty label is stored as null, and a revoked link was revoked one
        // hour before the seeded moment.
        auto addLink = [&](const char *client, const char *kind, const QString &label, qint64 days, bool revoked) {
            json l = {{"id", str(nextId("l"))},
                      {"kind", kind},
                      {"client_id", client},
                      {"label", label.isEmpty() ? json(nullptr) : json(str(label))},
                      {"created_at", iso(now.plusSeconds(-86400LL * 3))},
                      {"expires_at", iso(now.plusSeconds(days * 86400))},
                      {"revoked_at", revoked ? json(iso(now.plusSeconds(-3600))) : json(nullptr)}};
            links.push_back(l);
        };
        addLink("c1", "connect-links", QStringLiteral("Connect your accounts"), 5, false);
        // Revoked although two days of its lifetime remain, and without a label, so revocation can
        // be told apart from expiry.
        addLink("c1", "connect-links", QString(), 2, true);
        addLink("c1", "approval-links", QStringLiteral("Review for ") + month, 11, false);
        addLink("c1", "approval-links", QStringLiteral("Review for ") + lastMonth, -4, false);
        addLink("c2", "connect-links", QStringLiteral("Connect your accounts"), 1, false);

        auto addLogin = [&](const char *client, const char *email, const char *name, const char *status) {
            logins.push_back(json{
                {"id", str(nextId("u"))}, {"client_id", client}, {"email", email}, {"name", name}, {"status", status}});
        };
        addLogin("c1", "lena@bluefern.example", "Lena Hart", "active");
        // The empty name makes roleForEmail fall back to the email as the session's name.
        addLogin("c1", "marco@bluefern.example", "", "invited");
        addLogin("c2", "sam@harborvine.example", "Sam Ortiz", "disabled");
    }
};

// Returns the trimmed text, and refuses a missing key, a value that is not a string, and text of
// spaces alone with the caller's message. A missing key reads as null through the default, so one
// type test covers both cases.
QString requiredText(const json &body, const char *key, const QString &message) {
    const json v = body.value(key, json());
    if (!v.is_string() || text(v).trimmed().isEmpty())
        throw invalid(message);
    return text(v).trimmed();
}

// Checks a client's fields for both creating and changing. Creating demands name, color and
// timezone; a change checks only the keys it sends. The function throws at the first bad field and
// alters nothing, so callers run it before they write to a record.
void checkClientFields(const json &body, bool creating) {
    static const QRegularExpression hex(QStringLiteral("^#[0-9A-Fa-f]{6}$"));
    // Hours need two digits and end at 23: "09:30" and "23:59" pass, "9:30" and "24:00" do not.
    static const QRegularExpression hhmm(QStringLiteral("^([01][0-9]|2[0-3]):[0-5][0-9]$"));
    if (creating || body.contains("name"))
        requiredText(body, "name", QStringLiteral("Give the client a name."));
    if (creating || body.contains("color"))
        if (!body.value("color", json()).is_string() || !hex.match(text(body["color"])).hasMatch())
            throw invalid(QStringLiteral("The colour must be # and six hexadecimal digits."));
    // The type test has to come first: indexing a const json object with a missing key is
    // undefined, and the null default stops the condition before body["timezone"] is read.
    if (creating || body.contains("timezone"))
        if (!body.value("timezone", json()).is_string() || text(body["timezone"]).isEmpty() ||
            !QTimeZone(text(body["timezone"]).toUtf8()).isValid())
            throw invalid(QStringLiteral("Pick a known time zone."));
    if (body.contains("posting_times")) {
        if (!body["posting_times"].is_array())
            throw invalid(QStringLiteral("Posting times must be a list."));
        for (const json &t : body["posting_times"])
            if (!t.is_string() || !hhmm.match(text(t)).hasMatch())
                throw invalid(QStringLiteral("Posting times must read HH:mm."));
    }
    if (body.contains("notes") && !body["notes"].is_string())
        throw invalid(QStringLiteral("Notes must be text."));
    if (body.contains("archived") && !body["archived"].is_boolean())
        throw invalid(QStringLiteral("archived must be true or false."));
}

QString htmlEscaped(const QString &s) { return s.toHtmlEscaped(); }

}  // namespace

// Creates the area's data, sets the sign-in hook and adds the routes. The lambdas hold the raw
// pointer `d`, which stays valid until the backend is destroyed.
void installClientsRoutes(SeededBackend &backend) {
    auto *d = new ClientsData(backend);
    d->seed();
    // Matches one path segment and is itself a capture group, as linkKind is, so each use in a
    // pattern shifts the numbers passed to captured().
    const QString id = QStringLiteral("([^/]+)");
    const QString linkKind = QStringLiteral("(connect-links|approval-links)");

    // A client login signs in as its own client; a turned-off one cannot.
    backend.roleForEmail = [d](const QString &email) -> std::optional<SeededBackend::SessionRole> {
        // The first login with this email, in any letter case, decides the role. Only "disabled"
        // is refused, so an invited login gets the client role too. An email without a login falls
        // through to nullopt, which leaves the session as staff.
        for (const auto &l : d->logins) {
            if (text(l["email"]).compare(email, Qt::CaseInsensitive) != 0)
                continue;
            if (l["status"] == "disabled")
                throw HttpError{401, QStringLiteral("login_disabled"), QStringLiteral("This login is turned off.")};
            SeededBackend::SessionRole role;
            role.role = QStringLiteral("client");
            role.clientId = text(l["client_id"]);
            role.name = text(l["name"]).isEmpty() ? email : text(l["name"]);
            return role;
        }
        return std::nullopt;
    };

    backend.route("GET", "/api/health", false, [](const Request &, const M &) {
        return Response::ofJson(200, json{{"ok", true}, {"dry_run", true}, {"version", "0.9.4-dev"}});
    });

    // Clients.
    backend.route("POST", "/api/clients", true, [d](const Request &r, const M &) {
        d->b.requireStaff(r);
        const json body = objectBody(r);
        checkClientFields(body, true);
        QString newId;
        // The counter knows nothing of client ids that were seeded elsewhere, so the loop goes on
        // until it finds a free one. Straight after seeding the counter stands at 8, and the first
        // id tried is c9.
        do
            newId = d->nextId("c");
        while (d->client(newId));
        // Optional fields get their defaults here. A new client starts unarchived and without an
        // avatar, whatever the body says about either.
        json c = {{"id", str(newId)},
                  {"name", str(text(body["name"]).trimmed())},
                  {"color", body["color"]},
                  {"timezone", body["timezone"]},
                  {"posting_times", body.value("posting_times", json::array())},
                  {"avatar_url", nullptr},
                  {"notes", body.value("notes", json(""))},
                  {"archived", false}};
        d->b.clientRecords().push_back(c);
        return Response::ofJson(201, c);
    });
    backend.route("PATCH", "/api/clients/" + id, true, [d](const Request &r, const M &m) {
        json &c = d->clientFor(r, m.captured(1));
        const json body = objectBody(r);
        // The mere presence of either key is refused for a client login, even when the value would
        // not change.
        if (d->b.isClientLogin(r) && (body.contains("notes") || body.contains("archived")))
            throw HttpError{403, QStringLiteral("forbidden"),
                            QStringLiteral("Only your agency's team can change this.")};
        checkClientFields(body, false);
        // Only these keys are copied, so a body cannot change the id or the avatar. The validation
        // above has finished by now, so a refused request leaves the record as it was. The
        // std::string makes the comparison one of text rather than of pointers.
        for (const char *key : {"name", "color", "timezone", "posting_times", "notes", "archived"})
            if (body.contains(key))
                c[key] = key == std::string("name") ? json(str(text(body[key]).trimmed())) : body[key];
        return Response::ofJson(200, c);
    });

    // Accounts.
    backend.route(
        "POST", "/api/clients/" + id + "/accounts/connect/(instagram|x)", true, [d](const Request &r, const M &m) {
            // Called for its checks alone: it throws unless the session may manage this client.
            d->clientFor(r, m.captured(1));
            const QString state = secureToken(18);
            // The browser page carries no access token, so the state is what leads it back to the
            // client and platform chosen here.
            d->connecting[state] = {m.captured(1), m.captured(2)};
            const QString url = d->address(QStringLiteral("/oauth/%1/authorize?state=%2").arg(m.captured(2), state));
            return Response::ofJson(200, json{{"authorize_url", str(url)}});
        });
    backend.route("GET", "/oauth/(instagram|x)/authorize", false, [d](const Request &r, const M &m) {
        const QString state = r.queryValue(QStringLiteral("state"));
        const auto it = d->connecting.find(state);
        // The platform in the path must be the one the state was made for, so a state for x opened
        // under instagram is answered 404. Showing the page does not spend the state, and it can
        // be reloaded.
        if (it == d->connecting.end() || it->second.second != m.captured(1))
            return Response::ofText(404, "This sign-in page has expired.", "text/plain; charset=utf-8");
        const json *c = d->client(it->second.first);
        const QString platform =
            m.captured(1) == QLatin1String("x") ? QStringLiteral("X") : QStringLiteral("Instagram");
        // The form has no action, so the browser posts to the same address and keeps the state in
        // the query. Both values go in through one arg() call, so a client name containing "%1" is
        // not expanded again.
        const QString html = QStringLiteral(
                                 "<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title></head>"
                                 "<body><h1>Connect %1</h1><p>for %2</p><form method=\"post\">"
                                 "<input name=\"handle\" placeholder=\"Handle\" required>"
                                 "<button>Allow</button></form></body></html>")
                                 .arg(platform, htmlEscaped(c ? text((*c)["name"]) : QString()));
        return Response::ofText(200, html.toUtf8(), "text/html; charset=utf-8");
    });
    backend.route("POST", "/oauth/(instagram|x)/authorize", false, [d](const Request &r, const M &m) {
        const QString state = r.queryValue(QStringLiteral("state"));
        const auto it = d->connecting.find(state);
        if (it == d->connecting.end() || it->second.second != m.captured(1))
            return Response::ofText(404, "This sign-in page has expired.", "text/plain; charset=utf-8");
        QString handle;
        // Reads the form body by hand. Plus signs become spaces before percent-decoding, so an
        // encoded %2B survives as a real plus: "handle=%40blue+fern" gives "@blue fern", and "blue
        // fern" once the @ is removed. If the field is repeated, the last one wins.
        for (const QByteArray &pair : r.body.split('&'))
            if (pair.startsWith("handle="))
                handle = QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(7).replace('+', ' '))).trimmed();
        handle.remove(QLatin1Char('@'));
        // A lone "@" is empty by now as well. The state is still unspent at this point, so the
        // visitor can try again.
        if (handle.isEmpty())
            return Response::ofText(400, "Enter a handle.", "text/plain; charset=utf-8");
        // Must run before the erase below, because the client id and platform are read from the
        // entry that `it` points to. Erasing it makes the state usable once.
        const json a = d->newAccount(it->second.first, it->second.second, handle, handle);
        d->connecting.erase(it);
        // The change came in through the browser page, so the event is what tells open event
        // streams about the new account.
        d->b.announce(QStringLiteral("account.updated"), text(a["id"]));
        return Response::ofText(200, "<!doctype html><p>Connected. You can close this window.</p>",
                                "text/html; charset=utf-8");
    });
    backend.route("POST", "/api/clients/" + id + "/accounts/dev", true, [d](const Request &r, const M &m) {
        d->b.requireStaff(r);
        d->clientFor(r, m.captured(1));
        const json body = objectBody(r);
        const json platform = body.value("platform", json());
        // A missing platform reads as null, which differs from both names and is refused like an
        // unknown one.
        if (platform != "instagram" && platform != "x")
            throw invalid(QStringLiteral("platform must be instagram or x."));
        const QString handle = requiredText(body, "handle", QStringLiteral("Give the test account a handle."));
        const json a = d->newAccount(m.captured(1), text(platform), handle, handle + QStringLiteral(" (test)"));
        return Response::ofJson(201, a);
    });
    backend.route("DELETE", "/api/clients/" + id + "/accounts/" + id, true, [d](const Request &r, const M &m) {
        d->clientFor(r, m.captured(1));
        json *a = d->account(m.captured(2));
        // An account of another client gets the same 404 as one that does not exist. The record is
        // not removed below, only marked disconnected, so it still appears among the accounts.
        if (!a || text((*a)["client_id"]) != m.captured(1))
            throw notFound("account");
        (*a)["status"] = "disconnected";
        (*a)["status_detail"] = "";
        (*a)["token_expires_at"] = nullptr;
        return Response::empty(204);
    });

    // Share links.
    backend.route("GET", "/api/clients/" + id + "/" + linkKind, true, [d](const Request &r, const M &m) {
        d->clientFor(r, m.captured(1));
        json list = json::array();
        // Revoked and expired links are listed too, in order of creation, each with a null url.
        for (const auto &l : d->links)
            if (text(l["client_id"]) == m.captured(1) && text(l["kind"]) == m.captured(2))
                list.push_back(d->linkOut(l));
        return Response::ofJson(200, list);
    });
    backend.route("POST", "/api/clients/" + id + "/" + linkKind, true, [d](const Request &r, const M &m) {
        d->clientFor(r, m.captured(1));
        const json body = objectBody(r);
        const json label = body.value("label", json());
        const json days = body.value("days", json());
        if (!label.is_null() && !label.is_string())
            throw invalid(QStringLiteral("label must be text."));
        // The type test refuses 1.5, "7" and a missing value before any conversion; the ends
        // count, so 1 and 90 pass while 0 and 91 do not.
        if (!days.is_number_integer() || days.get<int>() < 1 || days.get<int>() > 90)
            throw invalid(QStringLiteral("days must be a whole number from 1 to 90."));
        const Instant now = Instant::now();
        json l = {{"id", str(d->nextId("l"))},
                  {"kind", str(m.captured(2))},
                  {"client_id", str(m.captured(1))},
                  {"label", label},
                  {"created_at", iso(now)},
                  {"expires_at", iso(now.plusSeconds(qint64(days.get<int>()) * 86400))},
                  {"revoked_at", nullptr}};
        d->links.push_back(l);
        const QString path =
            m.captured(2) == QLatin1String("connect-links") ? QStringLiteral("/c/") : QStringLiteral("/a/");
        // The full address is given in this answer only; the token is not stored with the link, so
        // later listings cannot repeat it.
        return Response::ofJson(201, d->linkOut(l, d->address(path + secureToken(24))));
    });
    backend.route("DELETE", "/api/" + linkKind + "/" + id, true, [d](const Request &r, const M &m) {
        // In this path the kind is the first capture and the id the second, the reverse of the
        // order that link() takes.
        json *l = d->link(m.captured(2), m.captured(1));
        if (!l)
            throw notFound("link");
        // The path names no client, so the permission check has to wait until the link has been
        // found and tells whose it is.
        d->clientFor(r, text((*l)["client_id"]));
        // Revoking again keeps the first time and still answers 204.
        if ((*l)["revoked_at"].is_null())
            (*l)["revoked_at"] = iso(Instant::now());
        return Response::empty(204);
    });

    // Client logins: staff only.
    backend.route("GET", "/api/clients/" + id + "/users", true, [d](const Request &r, const M &m) {
        d->b.requireStaff(r);
        d->clientFor(r, m.captured(1));
        json list = json::array();
        for (const auto &l : d->logins)
            if (text(l["client_id"]) == m.captured(1))
                list.push_back(d->loginOut(l));
        return Response::ofJson(200, list);
    });
    backend.route("POST", "/api/clients/" + id + "/users", true, [d](const Request &r, const M &m) {
        d->b.requireStaff(r);
        d->clientFor(r, m.captured(1));
        const json body = objectBody(r);
        const json email = body.value("email", json());
        const json name = body.value("name", json(""));
        // Spaces around the address are refused rather than trimmed, so the stored email is
        // exactly what was sent.
        if (!email.is_string() || !text(email).contains(QLatin1Char('@')) || text(email).trimmed() != text(email))
            throw invalid(QStringLiteral("Enter an email address."));
        if (!name.is_string())
            throw invalid(QStringLiteral("name must be text."));
        // The email must be unique across all clients, not just this one, because roleForEmail
        // finds a login by email alone and takes the first match. Disabled logins count as well.
        for (const auto &l : d->logins)
            if (text(l["email"]).compare(text(email), Qt::CaseInsensitive) == 0)
                throw HttpError{409, QStringLiteral("exists"), QStringLiteral("This email already has a login.")};
        json l = {{"id", str(d->nextId("u"))},
                  {"client_id", str(m.captured(1))},
                  {"email", email},
                  {"name", name},
                  {"status", "invited"}};
        d->logins.push_back(l);
        return Response::ofJson(201, json{{"user", d->loginOut(l)}, {"invite_url", str(d->inviteUrl())}});
    });
    backend.route("POST", "/api/users/" + id + "/invite", true, [d](const Request &r, const M &m) {
        d->b.requireStaff(r);
        json *l = d->login(m.captured(1));
        if (!l)
            throw notFound("login");
        // A new invitation brings a disabled login back, and roleForEmail accepts it again; an
        // active login stays active.
        if ((*l)["status"] == "disabled")
            (*l)["status"] = "invited";
        return Response::ofJson(200, json{{"user", d->loginOut(*l)}, {"invite_url", str(d->inviteUrl())}});
    });
    // Turns the login off but keeps its record, so it stays in the list, its email remains taken,
    // and a later invitation can restore it.
    backend.route("DELETE", "/api/users/" + id, true, [d](const Request &r, const M &m) {
        d->b.requireStaff(r);
        json *l = d->login(m.captured(1));
        if (!l)
            throw notFound("login");
        (*l)["status"] = "disabled";
        d->b.endSessionsOf(text((*l)["email"]));
        return Response::empty(204);
    });
}

}  // namespace fake
