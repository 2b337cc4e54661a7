/*
 * Keeps the workspace's settings, team, changed passwords and backup bytes in one in-memory object
 * and serves them over HTTP. The install function creates that object as a child of the backend,
 * seeds it and gives its bare pointer to each route. Routes check before they write and throw
 * HttpError to refuse, so a refused request leaves the data as it was. The same team list also
 * feeds the backend's roleForEmail hook, so the routes and the role lookup agree.
 */
#include "support/seeded_backend.h"
#include "support/seeded_util.h"

#include <QObject>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>
#include <map>

namespace fake {

namespace {

using M = QRegularExpressionMatch;

// For a body that could be read but holds an unacceptable value; objectBody answers 400 when the
// body is no object at all.
HttpError invalid(const QString &message) { return HttpError{422, QStringLiteral("invalid"), message}; }

// The workspace's own settings, its team and the stored passwords, beside
// what the backend holds.
class SettingsData : public QObject {
public:
    // The backend becomes the QObject parent and deletes this object, which is what lets the
    // routes hold a bare pointer to it.
    explicit SettingsData(SeededBackend &backend) : QObject(&backend), b(backend) {}

    SeededBackend &b;
    json settings = {
        {"timezone", "Europe/Berlin"}, {"digest_hour", 9}, {"location_tracking", false}, {"retention_days", 365}};
    QString workspaceName = QStringLiteral("Northlight Social");
    // Each entry needs id, name, email, role and status, since lookups use operator[] on const
    // json, which must not meet a missing key. Adding or erasing can move entries, so a pointer
    // from memberWith lasts only until the next change.
    std::vector<json> members;
    // Passwords changed in this run, by e-mail address; every other address
    // keeps the development password.
    std::map<QString, QString> passwords;
    // Filled once by seed(), 6020 bytes in all: 16 of header (15 characters and the literal's
    // closing zero), 6000 drawn and 4 fixed.
    QByteArray backup;
    // Shared by seeding and invitations and never lowered: the seed takes m1 to m3, the first
    // invitation gets m4, and a removed member's id is not given out again.
    int counter = 0;

    void seed() {
        auto add = [&](const char *name, const char *email, const char *role, const char *status) {
            members.push_back(json{{"id", str(QStringLiteral("m%1").arg(++counter))},
                                   {"name", name},
                                   {"email", email},
                                   {"role", role},
                                   {"status", status}});
        };
        add("Robin Avery", "robin@northlight.example", "owner", "active");
        add("Priya Shah", "priya@northlight.example", "member", "active");
        add("", "jo@northlight.example", "member", "invited");

        // A database file: the header, then bytes of every value (a zero, a
        // CR-LF and high bytes among them), the same for the same seed.
        backup = QByteArray("SQLite format 3", 16);
        QRandomGenerator random(b.options().seed);
        for (int i = 0; i < 6000; ++i)
            backup.append(char(random.bounded(256)));
        // The explicit length keeps the zero and the byte after it; read as a C string the literal
        // would end after two bytes.
        backup.append("\r\n\0\xff", 4);
    }

    const json *memberWith(const QString &email) const {
        for (const json &m : members)
            if (text(m["email"]).compare(email, Qt::CaseInsensitive) == 0)
                return &m;
        return nullptr;
    }
    QString roleOf(const Request &r) {
        const json *m = memberWith(b.sessionEmail(r));
        // The team list is asked on each request; an address that is not on it falls back to the
        // role its session carries.
        return m ? text((*m)["role"]) : b.sessionRole(r).role;
    }
    void requireOwner(const Request &r) {
        b.requireStaff(r);
        if (roleOf(r) != QLatin1String("owner"))
            throw HttpError{403, QStringLiteral("forbidden"), QStringLiteral("Only owners can change the team.")};
    }
    json workspace(const Request &r) {
        json list = json::array();
        for (const json &m : members)
            list.push_back(m);
        return json{{"name", str(workspaceName)}, {"your_role", str(roleOf(r))}, {"members", list}};
    }

    void checkSettings(const json &body) {
        if (body.empty())
            throw invalid(QStringLiteral("Change at least one setting."));
        // Only checks and stores nothing, so one bad key refuses the whole change, good keys
        // included.
        for (const auto &[key, value] : body.items()) {
            if (key == "timezone") {
                if (!value.is_string() || text(value).isEmpty() || !QTimeZone(text(value).toUtf8()).isValid())
                    throw invalid(QStringLiteral("Pick a known time zone."));
            } else if (key == "digest_hour") {
                // The type is tested before the value is read, since get<int>() on a string would
                // throw json's own error. 0 and 23 pass, 24 and -1 do not, and 9.0 fails because
                // it is no integer.
                if (!value.is_null() && (!value.is_number_integer() || value.get<int>() < 0 || value.get<int>() > 23))
                    throw invalid(QStringLiteral("The digest hour must be 0 to 23, or null for off."));
            } else if (key == "location_tracking") {
                if (!value.is_boolean())
                    throw invalid(QStringLiteral("location_tracking must be true or false."));
            } else if (key == "retention_days") {
                if (!value.is_null() && (!value.is_number_integer() || value.get<qint64>() < 30))
                    throw invalid(QStringLiteral("Keep entries at least 30 days, or null for forever."));
            } else {
                throw invalid(QStringLiteral("Unknown setting: %1").arg(QString::fromStdString(key)));
            }
        }
    }
};

}  // namespace

void installSettingsRoutes(SeededBackend &backend) {
    auto *d = new SettingsData(backend);
    d->seed();
    const QString id = QStringLiteral("([^/]+)");

    // Team members other than owners sign in as members; client logins and
    // everyone else as before.
    auto earlier = backend.roleForEmail;
    // The earlier hook is held by copy because this assignment replaces it. Its answers win;
    // nullopt comes out when neither it nor the team knows the address.
    backend.roleForEmail = [d, earlier](const QString &email) -> std::optional<SeededBackend::SessionRole> {
        if (earlier)
            if (std::optional<SeededBackend::SessionRole> role = earlier(email))
                return role;
        const json *m = d->memberWith(email);
        if (!m)
            return std::nullopt;
        SeededBackend::SessionRole role;
        role.role = text((*m)["role"]);
        // Invited members have an empty name, so for them the name SessionRole starts with stays.
        if (!text((*m)["name"]).isEmpty())
            role.name = text((*m)["name"]);
        return role;
    };

    backend.route("GET", "/api/settings", true, [d](const Request &r, const M &) {
        d->b.requireStaff(r);
        return Response::ofJson(200, d->settings);
    });
    backend.route("PATCH", "/api/settings", true, [d](const Request &r, const M &) {
        d->b.requireStaff(r);
        const json body = objectBody(r);
        d->checkSettings(body);
        // A merge: settings the body leaves out keep their values.
        for (const auto &[key, value] : body.items())
            d->settings[key] = value;
        return Response::ofJson(200, d->settings);
    });
    // The answer is fixed; no entries are looked at.
    backend.route("POST", "/api/activity/verify", true, [d](const Request &r, const M &) {
        d->b.requireStaff(r);
        return Response::ofJson(200,
                                json{{"ok", true}, {"checked", 1284}, {"first_bad_id", nullptr}, {"problem", nullptr}});
    });
    backend.route("GET", "/api/backup", true, [d](const Request &r, const M &) {
        d->b.requireStaff(r);
        return Response::ofText(200, d->backup, "application/octet-stream");
    });
    backend.route("POST", "/api/auth/password", true, [d](const Request &r, const M &) {
        const json body = objectBody(r);
        // A missing field reads as null and so fails the string test below.
        const json current = body.value("current_password", json());
        const json next = body.value("new_password", json());
        if (!current.is_string() || !next.is_string())
            throw invalid(QStringLiteral("Give the current and the new password."));
        // Lower case, so one address typed in two ways shares one stored password.
        const QString email = d->b.sessionEmail(r).toLower();
        const auto stored = d->passwords.find(email);
        const QString expected = stored != d->passwords.end() ? stored->second : d->b.options().password;
        if (!sameSecret(text(current), expected))
            throw HttpError{403, QStringLiteral("wrong_password"),
                            QStringLiteral("The current password is not right.")};
        // Judged only after the current password has matched, so a wrong current password gives
        // 403 even when the new one is too short.
        if (text(next).size() < 12)
            throw invalid(QStringLiteral("Use at least 12 characters."));
        d->passwords[email] = text(next);
        return Response::ofJson(200, json{{"ok", true}});
    });

    backend.route("GET", "/api/workspace", true, [d](const Request &r, const M &) {
        d->b.requireStaff(r);
        return Response::ofJson(200, d->workspace(r));
    });
    backend.route("PATCH", "/api/workspace", true, [d](const Request &r, const M &) {
        d->requireOwner(r);
        const json body = objectBody(r);
        const json name = body.value("name", json());
        if (!name.is_string() || text(name).trimmed().isEmpty())
            throw invalid(QStringLiteral("Give the workspace a name."));
        d->workspaceName = text(name).trimmed();
        return Response::ofJson(200, d->workspace(r));
    });
    backend.route("POST", "/api/workspace/members", true, [d](const Request &r, const M &) {
        d->requireOwner(r);
        const json body = objectBody(r);
        const json email = body.value("email", json());
        // Comparing with the trimmed text refuses an address with spaces around it rather than
        // quietly mending it.
        if (!email.is_string() || !text(email).contains(u'@') || text(email).trimmed() != text(email))
            throw invalid(QStringLiteral("That is not an email address."));
        // A role left out means member, but an explicit null is not replaced by the default and is
        // refused.
        const json role = body.value("role", json("member"));
        if (role != "member" && role != "owner")
            throw invalid(QStringLiteral("The role must be owner or member."));
        if (d->memberWith(text(email)))
            throw HttpError{409, QStringLiteral("exists"),
                            QStringLiteral("%1 is already on the team.").arg(text(email))};
        json m = {{"id", str(QStringLiteral("m%1").arg(++d->counter))},
                  {"name", ""},
                  {"email", email},
                  {"role", role},
                  {"status", "invited"}};
        d->members.push_back(m);
        return Response::ofJson(201, m);
    });
    backend.route("DELETE", "/api/workspace/members/" + id, true, [d](const Request &r, const M &m) {
        d->requireOwner(r);
        const QString memberId = m.captured(1);
        auto it = std::find_if(d->members.begin(), d->members.end(),
                               [&](const json &x) { return text(x["id"]) == memberId; });
        if (it == d->members.end())
            throw HttpError{404, QStringLiteral("not_found"), QStringLiteral("No such member.")};
        int owners = 0;
        for (const json &x : d->members)
            owners += x["role"] == "owner" ? 1 : 0;
        // Only the removal of an owner can be stopped here: in the seeded team m1 is the sole
        // owner and has to stay, while m2 may go.
        if ((*it)["role"] == "owner" && owners <= 1)
            throw invalid(QStringLiteral("A workspace needs at least one owner."));
        // Copied before the erase, which ends the iterator's life; the address is still needed to
        // end that person's sessions.
        const QString email = text((*it)["email"]);
        d->members.erase(it);
        d->b.endSessionsOf(email);
        return Response::empty(204);
    });
}

}  // namespace fake
