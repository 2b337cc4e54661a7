/*
 * Serves a made-up activity log, presence answers and downloadable reports for the seeded backend.
 * Seeding fills one list of entries, newest first with falling ids, and the log route, the
 * activity report and recordActivity() share that list. Presence days are not stored: they are
 * worked out from the date on each request, so the days route and the sessions report agree about
 * the past. installActivityRoutes() has to run before recordActivity(), because it creates the
 * list. Requests from a client login see only that client's log entries.
 */
#include "support/seeded_activity.h"

#include "support/seeded_backend.h"
#include "support/seeded_util.h"

#include <QDate>
#include <QDateTime>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>

namespace fake {

namespace {

constexpr qint64 daySeconds = 86400;

// The log, newest first, and what the presence answers are made from.
class ActivityData : public QObject {
public:
    // The object name is what dataOf() searches for. The class has no Q_OBJECT macro, so
    // findChild() can't tell its type from a plain QObject, and the name must stay unique among
    // the backend's direct children.
    explicit ActivityData(QObject *parent) : QObject(parent) { setObjectName(QStringLiteral("seededActivity")); }
    std::vector<json> entries;
    qint64 nextId = 1;
};

// Gives null until installActivityRoutes() has created the data object.
ActivityData *dataOf(SeededBackend &backend) {
    return backend.findChild<ActivityData *>(QStringLiteral("seededActivity"), Qt::FindDirectChildrenOnly);
}

// Optional values are written as JSON null rather than left out, so every entry has the same nine
// keys. An empty device or platform counts as not known.
json entry(qint64 id, Instant ts, const QString &actor, const QString &action, const QString &summary,
           const std::optional<QString> &clientId, const json &diff, const QString &device = QString(),
           const QString &platform = QString()) {
    json e = json::object();
    e["id"] = id;
    e["ts"] = iso(ts);
    e["actor"] = str(actor);
    e["action"] = str(action);
    e["summary"] = str(summary);
    e["client_id"] = clientId ? json(str(*clientId)) : json(nullptr);
    e["source_device"] = device.isEmpty() ? json(nullptr) : json(str(device));
    e["source_platform"] = platform.isEmpty() ? json(nullptr) : json(str(platform));
    e["diff"] = diff;
    return e;
}

json changeOf(json before, json after) {
    json d = json::object();
    d["before"] = std::move(before);
    d["after"] = std::move(after);
    return d;
}

// One kind of entry of the seeded log.
struct Kind {
    const char *action;
    const char *actor;
    const char *summary;  // %1: the client's name
    int diff;             // 0 none, 1 caption change, 2 schedule change, 3 details only, 4 client change
};

const Kind kinds[] = {
    {"post.created", "operator", "Drafted a post for %1", 0},
    {"post.updated", "operator", "Edited the caption of a %1 post", 1},
    {"post.scheduled", "operator", "Scheduled a post for %1", 2},
    {"post.deleted", "operator", "Deleted a draft of %1", 0},
    {"publish.succeeded", "system", "Published a post for %1 on Instagram", 0},
    {"publish.succeeded", "system", "Published a thread for %1 on X", 0},
    {"publish.failed", "system", "Publishing for %1 failed: the image is too large", 3},
    {"account.connected", "operator", "Connected the Instagram account of %1", 0},
    {"account.reconnect_needed", "system", "The X account of %1 needs to be reconnected", 0},
    {"auth.signin", "operator", "Signed in", 0},
    {"auth.signout", "operator", "Signed out", 0},
    {"media.uploaded", "operator", "Uploaded 3 photos to the library of %1", 0},
    {"client.updated", "operator", "Changed the posting times of %1", 4},
    {"cost.threshold", "system", "X spending for %1 passed $5.00 this month", 3},
    {"approval.approved", "client_link", "%1 approved a post", 0},
    {"approval.changes_requested", "client_user", "%1 asked for changes to a post", 1},
    {"system.retention", "system", "Removed activity older than 365 days", 3},
};

// Builds the diff for the number in Kind::diff; numbers without a case give JSON null. Only the
// schedule change draws from rng, so giving a row another diff number can shift the random values
// of the entries after it.
json diffFor(int which, QRandomGenerator &rng, Instant ts) {
    switch (which) {
    case 1: {
        json before = json::object();
        before["caption"] = "Fresh from the oven this morning.";
        json after = json::object();
        after["caption"] = "Fresh from the oven this morning. Come early, they go fast!";
        // first_comment stands only in the after half, which gives readers of the log a field that
        // was added rather than changed.
        after["first_comment"] = "#bakery #morning";
        return changeOf(before, after);
    }
    case 2: {
        json before = json::object();
        before["status"] = "draft";
        before["scheduled_at"] = nullptr;
        json after = json::object();
        after["status"] = "scheduled";
        // The new time lies 24 to 31 hours after the entry, because bounded(8) gives 0 to 7 whole
        // hours.
        after["scheduled_at"] = iso(ts.plusSeconds(daySeconds + 3600 * qint64(rng.bounded(8))));
        return changeOf(before, after);
    }
    case 3: {
        json d = json::object();
        d["reason"] = "limit";
        d["detail"] = json::object();
        d["detail"]["code"] = 413;
        d["detail"]["targets"] = json::array({"instagram", "x"});
        return d;
    }
    case 4: {
        json before = json::object();
        before["posting_times"] = json::array({"09:00", "17:30"});
        json after = json::object();
        after["posting_times"] = json::array({"08:30", "12:00", "17:30"});
        after["timezone"] = "Europe/Berlin";
        return changeOf(before, after);
    }
    default:
        return nullptr;
    }
}

void seedLog(SeededBackend &backend, ActivityData &data) {
    // The log has a generator of its own, so its draws don't depend on how many the posts and
    // media took. The same seed gives the same choices, while the times move with seededAt().
    QRandomGenerator rng(backend.options().seed + 103);
    const Instant now = backend.seededAt();
    std::vector<json> clients;
    for (const json &c : backend.clientRecords())
        if (!c["archived"].get<bool>())
            clients.push_back(c);
    const char *devices[] = {"Robin's MacBook Pro", "Studio iMac", "MacBook Air"};

    // Oldest first, so ids grow with time; then newest first as served.
    const int count = 160;
    std::vector<json> log;
    // 21 days are 1,814,400 seconds, so 160 entries lie 11,340 seconds apart. The random shift
    // added below stays under half of that, 5,670, so times rise strictly with the ids and the
    // last entry still lies before now.
    const qint64 spacing = 21 * daySeconds / count;
    for (int i = 0; i < count; ++i) {
        const Instant ts = now.plusSeconds(-21 * daySeconds + i * spacing + qint64(rng.bounded(int(spacing / 2))));
        // The first 17 entries walk through the table once, so each kind is in the log whatever
        // the seed. Later entries pick a row at random.
        const Kind &kind = kinds[i < int(std::size(kinds)) ? i : rng.bounded(int(std::size(kinds)))];
        const QString action = QString::fromLatin1(kind.action);
        std::optional<QString> clientId;
        QString name = QStringLiteral("the workspace");
        // Sign-in and system entries belong to no client and keep a null client_id. The same
        // happens to all entries when there is no active client, and the summary then speaks of
        // the workspace.
        if (!action.startsWith(QLatin1String("auth.")) && !action.startsWith(QLatin1String("system.")) &&
            !clients.empty()) {
            const json &c = clients[rng.bounded(int(clients.size()))];
            clientId = text(c["id"]);
            name = text(c["name"]);
        }
        const QString actor = QString::fromLatin1(kind.actor);
        QString device;
        QString platform;
        if (actor == QLatin1String("operator")) {
            device = QString::fromLatin1(devices[rng.bounded(3)]);
            platform = QStringLiteral("macos");
        }
        QString summary = QString::fromLatin1(kind.summary);
        // Texts such as "Signed in" have no place for a name, and QString::arg() logs a warning
        // when it finds no marker to replace.
        if (summary.contains(QLatin1String("%1")))
            summary = summary.arg(name);
        log.push_back(
            entry(data.nextId++, ts, actor, action, summary, clientId, diffFor(kind.diff, rng, ts), device, platform));
    }
    // Ids were handed out oldest first, from 1 to 160. Turning the list round puts 160 in front,
    // the order that paging with before_id and the insert in recordActivity() rely on.
    std::reverse(log.begin(), log.end());
    data.entries = std::move(log);
}

// With no patterns the filter is off and every action passes. Otherwise one match is enough.
bool matchesAction(const QString &action, const QStringList &patterns) {
    if (patterns.isEmpty())
        return true;
    for (const QString &p : patterns) {
        // A pattern ending in ".*" loses only the star, so "auth.*" becomes the prefix "auth." and
        // matches "auth.signin" but not "authority.x". Other patterns must equal the action.
        if (p.endsWith(QLatin1String(".*")) ? action.startsWith(p.chopped(1)) : action == p)
            return true;
    }
    return false;
}

// A missing limit takes the fallback, but a limit that is present must be a number from 1 to 200.
// Values outside are refused with a 400 and not clamped.
int limitOf(const Request &r, int fallback) {
    if (!r.hasQuery(QStringLiteral("limit")))
        return fallback;
    bool ok = false;
    const int limit = r.queryValue(QStringLiteral("limit")).toInt(&ok);
    if (!ok || limit < 1 || limit > 200)
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("limit must be between 1 and 200.")};
    return limit;
}

// A missing parameter reads as a text that is no date, so it ends in the same 400 as a malformed
// one.
QDate dateParam(const Request &r, const QString &key) {
    const QDate d = QDate::fromString(r.queryValue(key), QStringLiteral("yyyy-MM-dd"));
    if (!d.isValid())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("%1 must be a date.").arg(key)};
    return d;
}

// Counts minutes from local midnight as elapsed time, and the count may pass 1440: 1470 is half
// past midnight on the next day. On a day when the clocks change, times after the change read an
// hour off on the wall clock.
Instant localAt(const QDate &date, int minutes) {
    return Instant::fromDateTime(
        QDateTime(date, QTime(0, 0), QTimeZone::systemTimeZone()).addSecs(qint64(minutes) * 60));
}

// The seeded sessions of one local date, made from the date alone; today's
// stop before now, and the last one stays open while the app heartbeats.
json presenceDay(const QDate &date, Instant now, bool active) {
    // The generator is seeded from the Julian day alone, so a date gets the same draws on each
    // request. The multiplication spreads neighbouring days over very different seeds.
    QRandomGenerator rng(quint32(date.toJulianDay() * 2654435761u));
    json day = json::object();
    day["date"] = str(date.toString(QStringLiteral("yyyy-MM-dd")));
    const bool weekend = date.dayOfWeek() >= 6;
    // About two weekend days in three have no work. They answer null instead of an empty list,
    // which the sessions report tests for before it loops.
    if (weekend && rng.bounded(3) != 0) {
        day["active_seconds"] = 0;
        day["sessions"] = nullptr;
        return day;
    }
    json sessions = json::array();
    qint64 total = 0;
    // Adds one session, fitted to the clock. One that starts after now is dropped; one that would
    // end after now is left open while the app is active and cut at now otherwise. An open session
    // counts its time up to now.
    auto add = [&](Instant start, std::optional<Instant> end, const char *device) {
        if (start > now)
            return;
        if (end && *end > now)
            end = active ? std::nullopt : std::optional<Instant>(now);
        const Instant stop = end.value_or(now);
        // Four fifths of the span count as active, with a floor of one minute. A session from
        // 23:30 to 00:45 lasts 4500 seconds and counts 3600.
        const qint64 active_s = std::max<qint64>(60, (stop.micros() - start.micros()) / 1000000 * 4 / 5);
        json s = json::object();
        s["device"] = device;
        s["platform"] = "macos";
        s["start"] = iso(start);
        s["end"] = end ? json(iso(*end)) : json(nullptr);
        s["active_seconds"] = active_s;
        total += active_s;
        sessions.push_back(s);
    };
    // Some evenings run past midnight: the night before reaches into this day.
    if (date.toJulianDay() % 5 == 0)
        add(localAt(date.addDays(-1), 23 * 60 + 30), localAt(date, 45), "MacBook Air");
    // Work starts between 8:00 and 9:29 and comes in one to three blocks of 40 to 239 minutes,
    // with breaks of 30 to 149 minutes. Adding, removing or reordering a draw here changes the
    // sessions of past dates.
    int at = 8 * 60 + int(rng.bounded(90));
    const int parts = 1 + int(rng.bounded(3));
    for (int i = 0; i < parts; ++i) {
        const int length = 40 + int(rng.bounded(200));
        add(localAt(date, at), localAt(date, at + length), i % 2 ? "Studio iMac" : "Robin's MacBook Pro");
        at += length + 30 + int(rng.bounded(120));
    }
    // A day whose number leaves 4 when divided by 5 ends with the night session that the next day,
    // which leaves 0, begins with. Both days list it with the same start and end.
    if (date.toJulianDay() % 5 == 4)
        add(localAt(date, 23 * 60 + 30), localAt(date.addDays(1), 45), "MacBook Air");
    // While the app is active, today must end with an open session. If the blocks left none, one
    // that began ten minutes ago is added; a block already running is enough by itself.
    if (date == QDate::currentDate() && active && (sessions.empty() || !sessions.back()["end"].is_null()))
        add(now.plusSeconds(-600), std::nullopt, "Robin's MacBook Pro");
    day["active_seconds"] = total;
    day["sessions"] = sessions;
    return day;
}

// Quotes a value only when it holds a comma, a quote or a line feed, and doubles the quotes
// inside. The text 3,"a" becomes "3,""a""".
QByteArray csvField(const QString &value) {
    QString v = value;
    if (v.contains(QLatin1Char(',')) || v.contains(QLatin1Char('"')) || v.contains(QLatin1Char('\n')))
        v = QLatin1Char('"') + v.replace(QLatin1String("\""), QLatin1String("\"\"")) + QLatin1Char('"');
    return v.toUtf8();
}

// A one-page PDF listing the lines in Helvetica.
QByteArray pdfOf(const QString &title, const QStringList &lines) {
    QByteArray content = "BT /F1 16 Tf 50 800 Td (" + title.toLatin1() + ") Tj /F1 9 Tf";
    int shown = 0;
    for (const QString &line : lines) {
        // The text starts at height 800 and each line moves 11 points down, so 70 lines end at 30,
        // just above the bottom edge. Further lines are left out because there is no second page.
        if (++shown > 70)
            break;
        QByteArray l = line.toLatin1();
        // Backslashes are escaped first. Done last, the step would double the backslashes just put
        // before the parentheses, which must not stand bare in a PDF string.
        l.replace('\\', "\\\\").replace('(', "\\(").replace(')', "\\)");
        content += " 0 -11 Td (" + l + ") Tj";
    }
    content += " ET";
    QList<QByteArray> objects{
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> "
        ">>",
        "<< /Length " + QByteArray::number(content.size()) + " >>\nstream\n" + content + "\nendstream",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
    };
    QByteArray pdf = "%PDF-1.4\n";
    QList<qsizetype> offsets;
    for (int i = 0; i < objects.size(); ++i) {
        // The cross-reference table needs the byte position where each object starts, so it is
        // noted before the object is appended. Changing pdf in front of an object afterwards would
        // make its offset wrong.
        offsets << pdf.size();
        pdf += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const qsizetype xref = pdf.size();
    // Table entries must be exactly 20 bytes long, which is why the offsets are padded to ten
    // digits and a space stands before each line feed. The table counts one more than the objects,
    // for the free entry 0.
    pdf += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (qsizetype o : offsets)
        pdf += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
    pdf += "trailer\n<< /Size " + QByteArray::number(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           QByteArray::number(xref) + "\n%%EOF\n";
    return pdf;
}

// The client a request is limited to, "" for every client. A client login
// sees only its own client's entries, whatever it asks for.
QString scopedClient(SeededBackend &backend, const Request &r) {
    if (backend.isClientLogin(r))
        return backend.sessionRole(r).clientId;
    return r.queryValue(QStringLiteral("client_id"));
}

}  // namespace

qint64 recordActivity(SeededBackend &backend, const QString &action, const QString &summary, const QString &actor,
                      const std::optional<QString> &clientId, const json &diff) {
    ActivityData *data = dataOf(backend);
    const qint64 id = data->nextId++;
    // New entries go in front with the highest id so far, which keeps the list newest first.
    // Device and platform stay null for them.
    data->entries.insert(data->entries.begin(), entry(id, Instant::now(), actor, action, summary, clientId, diff));
    backend.announce(QStringLiteral("activity.new"), QString::number(id));
    return id;
}

void installActivityRoutes(SeededBackend &backend) {
    using M = QRegularExpressionMatch;
    // The backend owns the data object as its QObject parent, so the pointer captured by the
    // routes stays good for as long as the backend lives.
    auto *data = new ActivityData(&backend);
    seedLog(backend, *data);

    backend.route("GET", "/api/activity", true, [data, &backend](const Request &r, const M &) {
        const int limit = limitOf(r, 50);
        const QStringList actions = r.queryValues(QStringLiteral("action"));
        const QString actor = r.queryValue(QStringLiteral("actor"));
        const QString client = scopedClient(backend, r);
        const QString q = r.queryValue(QStringLiteral("q")).trimmed();
        std::optional<qint64> before;
        if (r.hasQuery(QStringLiteral("before_id"))) {
            bool ok = false;
            before = r.queryValue(QStringLiteral("before_id")).toLongLong(&ok);
            if (!ok)
                throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("before_id must be a number.")};
        }
        json items = json::array();
        bool more = false;
        for (const json &e : data->entries) {
            // The bound itself is left out: a page that ended with id 111 gives next_before_id
            // 111, and the next page starts at 110.
            if (before && e["id"].get<qint64>() >= *before)
                continue;
            if (!matchesAction(text(e["action"]), actions))
                continue;
            if (!actor.isEmpty() && text(e["actor"]) != actor)
                continue;
            // With a client filter in force, entries that belong to no client are hidden too, such
            // as sign-ins.
            if (!client.isEmpty() && (!e["client_id"].is_string() || text(e["client_id"]) != client))
                continue;
            if (!q.isEmpty() && !text(e["summary"]).contains(q, Qt::CaseInsensitive))
                continue;
            // The page is full and one more entry has passed the filters, so there is a next page.
            // A last page that happens to be exactly full therefore gets no next_before_id.
            if (int(items.size()) == limit) {
                more = true;
                break;
            }
            items.push_back(e);
        }
        json page = json::object();
        page["items"] = items;
        if (more)
            page["next_before_id"] = items.back()["id"];
        return Response::ofJson(200, page);
    });

    backend.route("GET", "/api/presence/now", true, [&backend](const Request &, const M &) {
        const bool online = backend.presenceState() == QLatin1String("active");
        json now = json::object();
        now["online"] = online;
        // Without an active heartbeat the last sight is fixed at 8040 seconds, 2 hours 14 minutes,
        // before the seeded time, so it doesn't move between requests.
        now["last_seen_at"] = iso(online ? Instant::now() : backend.seededAt().plusSeconds(-2 * 3600 - 840));
        now["device"] = online ? json("macOS app") : json(nullptr);
        return Response::ofJson(200, now);
    });

    backend.route("GET", "/api/presence/days", true, [&backend](const Request &r, const M &) {
        const QDate from = dateParam(r, QStringLiteral("from"));
        const QDate to = dateParam(r, QStringLiteral("to"));
        // Both ends are included: equal dates give one day, and the widest range accepted gives
        // 367 days.
        if (from > to || from.daysTo(to) > 366)
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("from must be before to.")};
        const bool active = backend.presenceState() == QLatin1String("active");
        json days = json::array();
        for (QDate d = from; d <= to; d = d.addDays(1))
            days.push_back(presenceDay(d, Instant::now(), active));
        return Response::ofJson(200, days);
    });

    backend.route(
        "GET", "/api/reports/(activity|sessions)\\.(pdf|csv)", true, [data, &backend](const Request &r, const M &m) {
            const QString kind = m.captured(1);
            const QString format = m.captured(2);
            if (kind == QLatin1String("sessions") && format == QLatin1String("pdf"))
                throw HttpError{404, QStringLiteral("not_found"), QStringLiteral("Sessions are exported as CSV only.")};
            const Instant from = instantOf(json(str(r.queryValue(QStringLiteral("from")))), "from");
            const Instant to = instantOf(json(str(r.queryValue(QStringLiteral("to")))), "to");
            const QString client = scopedClient(backend, r);
            QByteArray csv;
            QStringList lines;
            if (kind == QLatin1String("activity")) {
                csv = "id,time,actor,action,summary,client_id\n";
                for (const json &e : data->entries) {
                    const Instant ts = models::parseInstant(text(e["ts"]));
                    // Both ends of the report's range are included.
                    if (ts < from || ts > to)
                        continue;
                    if (!client.isEmpty() && (!e["client_id"].is_string() || text(e["client_id"]) != client))
                        continue;
                    const QString clientId = e["client_id"].is_string() ? text(e["client_id"]) : QString();
                    csv += QByteArray::number(e["id"].get<qint64>()) + ',' + csvField(text(e["ts"])) + ',' +
                           csvField(text(e["actor"])) + ',' + csvField(text(e["action"])) + ',' +
                           csvField(text(e["summary"])) + ',' + csvField(clientId) + '\n';
                    lines << text(e["ts"]).left(16) + QStringLiteral("  ") + text(e["summary"]);
                }
            } else {
                csv = "device,platform,start,end,active_seconds\n";
                const bool active = backend.presenceState() == QLatin1String("active");
                const QDate last = to.toDateTime().toLocalTime().date();
                // The range is turned into whole local days here, because presenceDay() works by
                // local date.
                for (QDate d = from.toDateTime().toLocalTime().date(); d <= last; d = d.addDays(1)) {
                    // The earlier of the range's end and the clock is passed as now, so the report
                    // lists no session that starts after either of them.
                    const json day = presenceDay(d, std::min(to, Instant::now()), active);
                    if (!day["sessions"].is_array())
                        continue;
                    for (const json &s : day["sessions"])
                        csv += csvField(text(s["device"])) + ',' + csvField(text(s["platform"])) + ',' +
                               csvField(text(s["start"])) + ',' +
                               csvField(s["end"].is_string() ? text(s["end"]) : QString()) + ',' +
                               QByteArray::number(s["active_seconds"].get<qint64>()) + '\n';
                }
            }
            if (format == QLatin1String("csv"))
                return Response::ofText(200, csv, "text/csv; charset=utf-8");
            return Response::ofText(200, pdfOf(QStringLiteral("Work log"), lines), "application/pdf");
        });
}

}  // namespace fake
