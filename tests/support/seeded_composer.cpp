/*
 * Answers the composer's preview request and seeds one client without accounts. For each target,
 * preview finds the account, settles the caption and thread, and lets previewTarget work out
 * length, price and issues; it then adds up the prices and reports ok unless some issue is
 * blocking. Nothing is stored, so a preview can be repeated freely.
 */
#include "support/seeded_backend.h"
#include "support/seeded_util.h"

#include "base/text_count.h"

#include <QStringList>

namespace fake {

namespace {

// Only `blocking` affects the answer's ok; an issue without it is a warning that leaves the post
// allowed.
json issue(const QString &message, bool blocking) {
    json i = json::object();
    i["message"] = str(message);
    i["blocking"] = blocking;
    return i;
}

// The server's own reading of one target: its length as the platform counts
// it, its price on X and what stands in its way.
json previewTarget(const json &account, const QString &caption, const QStringList &thread, int mediaCount) {
    const QString platform = text(account["platform"]);
    const int count = text_count::countFor(platform, caption);
    const int limit = text_count::limitFor(platform);
    double cost = 0;
    json issues = json::array();
    // A caption exactly at the limit passes; five characters over reports 5.
    if (count > limit)
        issues.push_back(issue(QStringLiteral("The caption is %1 characters too long.").arg(count - limit), true));
    // An expiring account can still post. Other statuses block, among them the "disconnected" that
    // removing an account sets.
    if (text(account["status"]) != QLatin1String("connected") && text(account["status"]) != QLatin1String("expiring"))
        issues.push_back(issue(QStringLiteral("The account needs to be reconnected."), true));
    if (platform == QLatin1String("instagram")) {
        if (mediaCount == 0)
            issues.push_back(issue(QStringLiteral("Instagram posts need a photo or a video."), true));
        // Counts # characters, not parsed hashtags: 30 pass and the 31st brings a warning that
        // does not block.
        if (caption.count(u'#') > 30)
            issues.push_back(issue(QStringLiteral("Instagram hides captions with more than 30 hashtags."), false));
    } else if (platform == QLatin1String("x")) {
        // X is priced over the caption and the thread parts together, while an Instagram target
        // ignores the thread and keeps a cost of 0.
        QStringList texts{caption};
        texts += thread;
        cost = text_count::estimateXCost(texts);
        if (mediaCount > 4)
            issues.push_back(issue(QStringLiteral("X takes at most 4 photos or videos."), true));
        for (const QString &part : texts)
            if (text_count::_url().match(part).hasMatch()) {
                issues.push_back(issue(QStringLiteral("Posts with links cost more on X."), false));
                // One link is enough, so the warning appears once however many parts contain
                // links.
                break;
            }
    }
    json t = json::object();
    t["account_id"] = account["id"];
    t["platform"] = str(platform);
    t["handle"] = account["handle"];
    t["char_count"] = count;
    t["char_limit"] = limit;
    t["estimated_cost_usd"] = cost;
    t["issues"] = std::move(issues);
    return t;
}

Response preview(SeededBackend &backend, const Request &request) {
    const json body = objectBody(request);
    if (!body.contains("client_id") || !body["client_id"].is_string())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("client_id is required.")};
    const QString clientId = text(body["client_id"]);
    const QString caption = body.value("caption", json("")).is_string() ? text(body["caption"]) : QString();
    // A missing list counts as empty, but an explicit null is returned as it is and fails the
    // array test below.
    const json targets = body.value("targets", json::array());
    const json media = body.value("media", json::array());
    if (!targets.is_array() || !media.is_array())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("targets and media must be lists.")};

    json out = json::array();
    double total = 0;
    // Starts true and can only turn false, so a request without targets is ok, with a total of 0.
    bool ok = true;
    for (const json &target : targets) {
        if (!target.is_object() || !target.contains("account_id") || !target["account_id"].is_string())
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("Every target needs an account_id.")};
        // The account must belong to the client in the body; another client's account is treated
        // as unknown, and one such target fails the whole preview.
        const json *account = nullptr;
        for (const json &a : backend.accountRecords())
            if (a["id"] == target["account_id"] && text(a["client_id"]) == clientId)
                account = &a;
        if (!account)
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("Unknown account for this client.")};
        // An override that is an empty string still replaces the caption; only a missing, null or
        // non-text one falls back to the shared caption.
        const json override = target.value("caption_override", json(nullptr));
        const QString own = override.is_string() ? text(override) : caption;
        QStringList thread;
        const json options = target.value("options", json::object());
        // A thread of the wrong type is ignored, and parts that are not text are dropped without
        // an error.
        if (options.is_object() && options.contains("thread") && options["thread"].is_array())
            for (const json &part : options["thread"])
                if (part.is_string())
                    thread.append(text(part));
        json one = previewTarget(*account, own, thread, int(media.size()));
        total += one["estimated_cost_usd"].get<double>();
        // The issues have to be read before `one` is moved into the list below.
        for (const json &i : one["issues"])
            ok = ok && !i["blocking"].get<bool>();
        out.push_back(std::move(one));
    }
    json answer = json::object();
    answer["ok"] = ok;
    // Uses the size of `out`, so it has to come before the move further down. One target reads
    // "Posting to 1 account", two read "Posting to 2 accounts".
    answer["confirmation"] =
        str(QStringLiteral("Posting to %1 account%2").arg(out.size()).arg(out.size() == 1 ? "" : "s"));
    answer["estimated_cost_usd"] = total;
    answer["targets"] = std::move(out);
    return Response::ofJson(200, answer);
}

}  // namespace

// The route keeps a reference to the backend, which must therefore outlive it. The seeded client
// has the fixed id c8, so other seeded clients must not use that id.
void installComposerRoutes(SeededBackend &backend) {
    backend.route(
        "POST", QStringLiteral("/api/posts/preview"), true,
        [&backend](const Request &request, const QRegularExpressionMatch &) { return preview(backend, request); });

    // ---- Composer screen: seeded data ----
    // A client that has no connected accounts yet (and an empty media
    // library), as a new customer looks before anyone has connected one.
    backend.clientRecords().push_back(json{{"id", "c8"},
                                           {"name", "Fieldnote Press"},
                                           {"color", "#4A6D8C"},
                                           {"timezone", "Pacific/Auckland"},
                                           {"posting_times", json::array({"10:00", "15:30"})},
                                           {"avatar_url", nullptr},
                                           {"notes", "Signed last week; accounts to follow."},
                                           {"archived", false}});
    // ---- end of the composer screen's block ----
}

}  // namespace fake
