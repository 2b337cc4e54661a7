/*
 * Turns activity entries and filter choices into what the server and the screen need: the query
 * object, labels, icon names, day groups and the contents of the details sheet. Nothing is kept
 * between calls except two constant option tables, so the functions can be called in any order. A
 * filter key from those tables goes into activityQuery and is also looked up again for its label.
 * Day groups and printed times pass the same zone argument to the format helpers, so an entry's
 * time and its group agree.
 */
#include "features/activity/activity_text.h"

#include "base/format.h"

#include <QLocale>
#include <QVariantMap>

#include <set>
#include <string>

namespace activity {

namespace {

// The literals are read as UTF-8 because some hold characters such as "·", "—" and "…" that take
// several bytes.
QString qs(const char *text) { return QString::fromUtf8(text); }

QVariantMap detailRow(const QString &label, const QString &value) {
    QVariantMap row;
    row.insert(qs("label"), label);
    row.insert(qs("value"), value);
    return row;
}

}  // namespace

// The table is built on the first call and lives on, so callers may keep the reference. Each key
// but "all" is also the pattern activityQuery sends.
const QList<FilterOption> &actionFilters() {
    static const QList<FilterOption> options{
        {qs("all"), qs("Everything"), {}},       {qs("post.*"), qs("Posts"), {}},
        {qs("publish.*"), qs("Publishing"), {}}, {qs("account.*"), qs("Accounts"), {}},
        {qs("auth.*"), qs("Sign-ins"), {}},      {qs("cost.*"), qs("Costs"), {}},
        {qs("system.*"), qs("System"), {}},
    };
    return options;
}

const QList<FilterOption> &actorFilters() {
    static const QList<FilterOption> options{
        {qs("any"), qs("Anyone"), {}},
        {qs("operator"), qs("Me"), qs("By me")},
        {qs("system"), qs("System (scheduler)"), qs("By the system")},
        {qs("client_link"), qs("Clients (approval links)"), qs("By clients")},
    };
    return options;
}

// An unknown key comes back unchanged, so a label is shown even for a filter the table does not
// list.
QString actionFilterLabel(const QString &key) {
    for (const FilterOption &o : actionFilters())
        if (o.key == key)
            return o.label;
    return key;
}

// For "any" the result is empty, as that option has no chip label; only a key outside the table
// falls back to the key itself.
QString actorChipLabel(const QString &key) {
    for (const FilterOption &o : actorFilters())
        if (o.key == key)
            return o.chipLabel;
    return key;
}

// Each member is set on every call, with null for a filter that is not in use. Without beforeId
// the query asks for the first page; with it, for the page that follows that id.
json activityQuery(const std::optional<QString> &clientId, const QString &actionFilter, const QString &actorFilter,
                   const QString &searchText, int limit, std::optional<qint64> beforeId) {
    json q = json::object();
    q["client_id"] = clientId ? json(clientId->toStdString()) : json(nullptr);
    if (actionFilter == QLatin1String("all")) {
        q["action"] = nullptr;
    } else {
        // The action goes out as a list even though one can be chosen: "post.*" becomes
        // ["post.*"]. The actor below is a bare string.
        json list = json::array();
        list.push_back(actionFilter.toStdString());
        q["action"] = list;
    }
    q["actor"] = actorFilter == QLatin1String("any") ? json(nullptr) : json(actorFilter.toStdString());
    q["q"] = searchText.isEmpty() ? json(nullptr) : json(searchText.toStdString());
    q["limit"] = limit;
    q["before_id"] = beforeId ? json(*beforeId) : json(nullptr);
    return q;
}

bool isSystem(const QString &actor) { return actor == QLatin1String("system"); }

bool isClientActor(const QString &actor) {
    return actor == QLatin1String("client_link") || actor == QLatin1String("client_user");
}

// Matches anywhere in the action and is case-sensitive, so both "publish.failed" and
// "account.reconnect" count.
bool isFailed(const QString &action) {
    return action.contains(QLatin1String("failed")) || action.contains(QLatin1String("reconnect"));
}

// The part before the first dot decides: "publish.failed" gives "publish" and so "send". Kinds
// without a case here, "system" among them, get "settings".
QString iconFor(const QString &action) {
    const QString kind = action.section(QLatin1Char('.'), 0, 0);
    if (kind == QLatin1String("post"))
        return qs("description");
    if (kind == QLatin1String("publish"))
        return qs("send");
    if (kind == QLatin1String("account"))
        return qs("how_to_reg");
    if (kind == QLatin1String("auth"))
        return qs("lock");
    if (kind == QLatin1String("media"))
        return qs("photo");
    if (kind == QLatin1String("client"))
        return qs("group");
    if (kind == QLatin1String("cost"))
        return qs("monetization_on");
    if (kind == QLatin1String("approval"))
        return qs("thumb_up");
    return qs("settings");
}

// An actor that is neither the system nor a client falls through to "You", so a new kind of actor
// needs its own case here and in whoLabel.
QString actorWord(const QString &actor) {
    if (isSystem(actor))
        return qs("System");
    if (isClientActor(actor))
        return qs("Client");
    return qs("You");
}

QString whoLabel(const QString &actor) {
    if (actor == QLatin1String("system"))
        return qs("System (scheduler)");
    if (actor == QLatin1String("client_link"))
        return qs("Client via approval link");
    if (actor == QLatin1String("client_user"))
        return qs("Client");
    return qs("You");
}

QString timeText(Instant at) { return format::formatTime(at, QString()); }

QString longDay(const QDate &day) { return QLocale(QLocale::English).toString(day, qs("dddd, MMMM d")); }

// Compares calendar dates, not elapsed hours: an entry from 23:59 is under "Yesterday" two minutes
// later. A date after today gets the long form.
QString dayHeader(const QDate &day, const QDate &today) {
    if (day == today)
        return qs("Today");
    if (day == today.addDays(-1))
        return qs("Yesterday");
    return longDay(day);
}

QString whenText(Instant at) {
    const QDateTime local = format::inZone(at, QString()).dateTime;
    return QLocale(QLocale::English).toString(local, qs("MMM d, yyyy h:mm:ss AP"));
}

QString metaLine(const ActivityEntry &entry) {
    QStringList parts{timeText(entry.ts), actorWord(entry.actor)};
    if (!entry.device.isEmpty() && !isSystem(entry.actor))
        parts << entry.device;
    return parts.join(qs(" · "));
}

QString accessibleLabel(const ActivityEntry &entry) {
    const QString by = isSystem(entry.actor)        ? qs("By the system")
                       : isClientActor(entry.actor) ? qs("By client")
                                                    : qs("By you");
    return entry.summary + qs(". ") + by + qs(". ") + timeText(entry.ts);
}

// order and members are parallel lists: members[g] holds the indexes of the entries on order[g].
// The input need not be sorted. Entries on days A, B, A give group A with 0 and 2, then group B
// with 1, so the output indexes run 0, 2, 1.
std::vector<GroupedEntry> groupByDay(const QList<ActivityEntry> &entries) {
    QList<QDate> order;
    QList<QList<int>> members;
    for (int i = 0; i < entries.size(); ++i) {
        const QDate day = format::inZone(entries[i].ts, QString()).date();
        qsizetype g = order.indexOf(day);
        if (g < 0) {
            order.append(day);
            members.append(QList<int>());
            g = order.size() - 1;
        }
        members[g].append(i);
    }
    std::vector<GroupedEntry> out;
    out.reserve(std::size_t(entries.size()));
    for (qsizetype g = 0; g < order.size(); ++g) {
        const QList<int> &group = members[g];
        // A group with one entry gets both groupStart and groupEnd.
        for (int k = 0; k < group.size(); ++k)
            out.push_back(GroupedEntry{group[k], order[g], k, k == 0, k == group.size() - 1});
    }
    return out;
}

QString diffValueText(const json *value) {
    if (!value || value->is_null())
        return qs("—");
    QString text =
        value->is_string() ? QString::fromStdString(value->get<std::string>()) : QString::fromStdString(value->dump());
    // The ellipsis comes on top of the limit: 400 characters stay whole, 401 become 400 plus "…".
    if (text.size() > diffValueLimit)
        text = text.left(diffValueLimit) + qs("…");
    return text;
}

DiffView diffView(const std::optional<json> &diff) {
    DiffView view;
    if (!diff)
        return view;
    // contains is asked first because the const operator[] must not be used with a missing key. A
    // side that is present but null still gives a pointer, so it counts as a change.
    const json *before = diff->is_object() && diff->contains("before") ? &(*diff)["before"] : nullptr;
    const json *after = diff->is_object() && diff->contains("after") ? &(*diff)["after"] : nullptr;
    if (!before && !after) {
        view.kind = DiffView::detailsJson;
        view.heading = qs("Details");
        view.jsonText = QString::fromStdString(diff->dump(2));
        return view;
    }
    view.heading = qs("Change");
    // Blocks need an object on both sides. {"before": 1, "after": 2}, or one side alone, is shown
    // as JSON under "Change".
    if (!(before && after && before->is_object() && after->is_object())) {
        view.kind = DiffView::changeJson;
        view.jsonText = QString::fromStdString(diff->dump(2));
        return view;
    }
    view.kind = DiffView::blocks;
    std::vector<std::string> keys;
    std::set<std::string> seen;
    // Keys of before come first, then those only after has: {a, b} and {b, c} give a, b, c. Keys
    // with equal values on both sides are listed too.
    for (const json *side : {before, after})
        for (auto it = side->begin(); it != side->end(); ++it)
            if (seen.insert(it.key()).second)
                keys.push_back(it.key());
    for (const std::string &key : keys) {
        const json *b = before->contains(key) ? &(*before)[key] : nullptr;
        const json *a = after->contains(key) ? &(*after)[key] : nullptr;
        view.items.append(DiffBlock{QString::fromStdString(key), diffValueText(b), diffValueText(a)});
    }
    return view;
}

QVariantList detailRows(const ActivityEntry &entry, const std::optional<QString> &clientName) {
    QVariantList rows;
    rows << detailRow(QString(), entry.summary);
    rows << detailRow(qs("When"), whenText(entry.ts));
    rows << detailRow(qs("Who"), whoLabel(entry.actor));
    if (!entry.device.isEmpty())
        rows << detailRow(qs("Device"), entry.device + qs(" ") + entry.platform);
    if (clientName)
        rows << detailRow(qs("Client"), *clientName);
    rows << detailRow(qs("Type"), entry.action);
    return rows;
}

}  // namespace activity
