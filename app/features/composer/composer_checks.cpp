/*
 * Works out what the composer tells the user and sends for a preview, from a snapshot of facts and
 * without keeping any state. The `fromJson` functions turn the server's preview answer into typed
 * results and throw on a malformed one. Local checks and the preview's blocking issues feed
 * `messageLine`, which falls back to the confirmation text when neither has anything to say.
 * `statusLine` adds time, cost, a warning and upload progress, and `previewBody` builds the
 * request from the same facts.
 */
#include "features/composer/composer_checks.h"

#include "base/format.h"
#include "base/text_count.h"
#include "data/json_fields.h"

#include <QSet>

namespace composer {

namespace {

std::string utf8(const QString &text) { return text.toStdString(); }

// `is` is one of the `json` type tests, so a missing key and a value of the wrong type fail alike.
// The result refers into `j` and is valid only while `j` lives.
const json &required(const json &j, const char *key, bool (json::*is)() const, const char *kind) {
    if (!j.is_object())
        throw models::ModelError(models::ModelError::Kind::Type, "preview: expected an object");
    auto it = j.find(key);
    if (it == j.end() || !((*it).*is)())
        throw models::ModelError(models::ModelError::Kind::Type,
                                 std::string("preview: \"") + key + "\" must be " + kind);
    return *it;
}

constexpr json_fields::Wording kPreview{.prefix = "preview: ", .notAnObject = "preview: expected an object"};

// Appends unless the text is already there: the first place is kept.
void addOnce(QStringList &list, const QString &text) {
    if (!list.contains(text))
        list.append(text);
}

int lengthFor(const QString &platform, const QString &text) {
    if (platform == QLatin1String("x"))
        return text_count::xWeightedLength(text);
    // Counts code points, not UTF-16 units: an emoji stored as a surrogate pair counts as 1, where
    // `text.size()` would give 2.
    return int(text.toUcs4().size());
}

}  // namespace

PreviewIssue PreviewIssue::fromJson(const json &j) {
    PreviewIssue issue;
    issue.message = json_fields::requiredText(j, "message", kPreview);
    issue.blocking = required(j, "blocking", &json::is_boolean, "a boolean").get<bool>();
    return issue;
}

// Some fields are checked but not kept; a preview lacking one of them is still rejected. The
// integer checks also refuse a number written as 12.0.
TargetPreview TargetPreview::fromJson(const json &j) {
    TargetPreview t;
    json_fields::requiredText(j, "account_id", kPreview);
    t.platform = json_fields::requiredText(j, "platform", kPreview);
    t.handle = json_fields::requiredText(j, "handle", kPreview);
    required(j, "char_count", &json::is_number_integer, "an integer");
    required(j, "char_limit", &json::is_number_integer, "an integer");
    required(j, "estimated_cost_usd", &json::is_number, "a number");
    for (const json &issue : required(j, "issues", &json::is_array, "a list"))
        t.issues.append(PreviewIssue::fromJson(issue));
    return t;
}

PreviewResult PreviewResult::fromJson(const json &j) {
    PreviewResult r;
    required(j, "ok", &json::is_boolean, "a boolean");
    json_fields::requiredText(j, "confirmation", kPreview);
    r.estimatedCostUsd = required(j, "estimated_cost_usd", &json::is_number, "a number").get<double>();
    // An error in a single target or issue passes through and rejects the whole answer, so callers
    // never get a partly filled result.
    for (const json &target : required(j, "targets", &json::is_array, "a list"))
        r.targets.append(TargetPreview::fromJson(target));
    return r;
}

// A platform without a label here is shown under its raw name.
QString platformLabel(const QString &platform) {
    if (platform == QLatin1String("instagram"))
        return QStringLiteral("Instagram");
    if (platform == QLatin1String("x"))
        return QStringLiteral("X");
    return platform;
}

// An expiring account still counts as connected, so it raises no reconnect issue.
bool isUsable(const Account &account) {
    return account.status == QLatin1String("connected") || account.status == QLatin1String("expiring");
}

// An override that is set but empty still replaces the caption.
QString textFor(const ComposerFacts &facts, const ComposerTarget &target) {
    return target.override ? *target.override : facts.caption;
}

// Blank parts are dropped in both modes; `trimmed` decides only how the others are returned. From
// " a " and "  " the result is "a" when true and " a " when false.
QStringList threadTexts(const QStringList &parts, bool trimmed) {
    QStringList out;
    for (const QString &part : parts)
        if (!part.trimmed().isEmpty())
            out.append(trimmed ? part.trimmed() : part);
    return out;
}

// Instagram targets get a format every time, "feed" if none was chosen. X targets get "thread"
// only when a non-blank part exists, and other platforms get an empty object.
json optionsFor(const ComposerTarget &target, const QStringList &threadParts) {
    json options = json::object();
    if (target.account.platform == QLatin1String("instagram")) {
        options["ig_format"] = utf8(target.igFormat.isEmpty() ? QStringLiteral("feed") : target.igFormat);
    } else if (target.account.platform == QLatin1String("x")) {
        const QStringList parts = threadTexts(threadParts, true);
        if (!parts.isEmpty()) {
            json list = json::array();
            for (const QString &part : parts)
                list.push_back(utf8(part));
            options["thread"] = std::move(list);
        }
    }
    return options;
}

// The order of the checks is the order of importance, because `messageLine` shows just the first
// issue. A draft may lack accounts and media, but its client, text lengths and account status are
// still checked.
QStringList localIssues(const ComposerFacts &facts) {
    QStringList issues;
    const bool draft = facts.when == ComposerWhen::draft;
    if (!facts.client)
        addOnce(issues, QStringLiteral("Choose a client."));
    if (facts.selectedAccountIds.isEmpty() && !draft)
        addOnce(issues, QStringLiteral("Choose at least one account."));
    // A tile whose upload failed is no photo or video of the post.
    const int media = facts.attachments - facts.failedAttachments;
    for (const ComposerTarget &target : facts.targets) {
        const Account &account = target.account;
        const bool onX = account.platform == QLatin1String("x");
        const int length = lengthFor(account.platform, textFor(facts, target));
        const int limit = onX ? 280 : 2200;
        // An X text of weighted length 300 gives "20 characters over the X limit", since 300 - 280
        // = 20.
        if (length > limit)
            addOnce(issues, QStringLiteral("@%1: %2 characters over the %3 limit.")
                                .arg(account.handle)
                                .arg(length - limit)
                                .arg(platformLabel(account.platform)));
        // The text names no account, so `addOnce` keeps two Instagram targets from repeating it.
        if (account.platform == QLatin1String("instagram") && media <= 0 && !draft)
            addOnce(issues, QStringLiteral("Instagram needs at least one photo or video."));
        if (!isUsable(account))
            addOnce(issues, QStringLiteral("@%1 needs to be reconnected.").arg(account.handle));
    }
    // Allows a minute of slack: a picked time of 12:00:00 still passes at 12:01:00 and is reported
    // from 12:01:01 on.
    if (facts.when == ComposerWhen::pick && facts.pickedTime && *facts.pickedTime < facts.now.plusSeconds(-60))
        addOnce(issues, QStringLiteral("That time has passed."));
    return issues;
}

QStringList serverIssues(const ComposerFacts &facts) {
    QStringList issues;
    // A stale preview judged earlier content, so its blocking issues are not held against the
    // current one.
    if (facts.previewStale || !facts.preview)
        return issues;
    for (const TargetPreview &target : facts.preview->targets)
        for (const PreviewIssue &issue : target.issues)
            if (issue.blocking)
                issues.append(QStringLiteral("@") + target.handle + QStringLiteral(": ") + issue.message);
    return issues;
}

// Unlike `serverIssues`, this also reads a stale preview, and the messages carry no handle.
QStringList warnings(const ComposerFacts &facts) {
    QStringList out;
    if (!facts.preview)
        return out;
    for (const TargetPreview &target : facts.preview->targets)
        for (const PreviewIssue &issue : target.issues)
            if (!issue.blocking)
                out.append(issue.message);
    return out;
}

QString confirmation(const ComposerFacts &facts) {
    if (facts.targets.isEmpty())
        return QStringLiteral("No accounts selected");
    QStringList parts;
    for (const ComposerTarget &target : facts.targets)
        parts.append(QStringLiteral("@") + target.account.handle + QStringLiteral(" on ") +
                     platformLabel(target.account.platform));
    // Taking the last name off first lets "and" stand before it: "@a on X, @b on X and @c on
    // Instagram". With one target `parts` is then empty and no "and" is added.
    QString names = parts.takeLast();
    if (!parts.isEmpty())
        names = parts.join(QStringLiteral(", ")) + QStringLiteral(" and ") + names;
    return (facts.when == ComposerWhen::draft ? QStringLiteral("Draft for ") : QStringLiteral("Posting to ")) + names;
}

// The server's estimate wins whenever a preview is present. Without one, the X targets are summed
// up locally and other platforms add nothing.
double estimatedCost(const ComposerFacts &facts) {
    if (facts.preview)
        return facts.preview->estimatedCostUsd;
    double cost = 0;
    for (const ComposerTarget &target : facts.targets) {
        if (target.account.platform != QLatin1String("x"))
            continue;
        // Each X target is priced for its own text plus the thread parts, which are passed
        // untrimmed here but trimmed in the request.
        QStringList texts{textFor(facts, target)};
        texts += threadTexts(facts.threadParts, false);
        cost += text_count::estimateXCost(texts);
    }
    return cost;
}

// Gives one counter per platform, in the order of the first target on each. It measures the shared
// caption, so a target's override does not change the count.
QList<Counter> counters(const ComposerFacts &facts) {
    QList<Counter> out;
    QSet<QString> seen;
    for (const ComposerTarget &target : facts.targets) {
        const QString &platform = target.account.platform;
        if (seen.contains(platform))
            continue;
        seen.insert(platform);
        Counter c;
        c.platform = platform;
        c.count = text_count::countFor(platform, facts.caption);
        c.limit = text_count::limitFor(platform);
        const bool over = c.count > c.limit;
        // With a limit of 100, a count of 90 is still muted, 91 to 100 is info and 101 is danger.
        c.level = over ? QStringLiteral("danger")
                       : (c.count > 0.9 * c.limit ? QStringLiteral("info") : QStringLiteral("muted"));
        c.accessibleLabel =
            QStringLiteral("%1: %2 of %3 characters").arg(platformLabel(platform)).arg(c.count).arg(c.limit);
        if (over)
            c.accessibleLabel += QStringLiteral(", over the limit");
        out.append(c);
    }
    return out;
}

// Local issues come before the server's, as they reflect the current facts without waiting for a
// preview.
QString messageLine(const ComposerFacts &facts) {
    const QStringList local = localIssues(facts);
    if (!local.isEmpty())
        return local.first();
    const QStringList server = serverIssues(facts);
    if (!server.isEmpty())
        return server.first();
    return confirmation(facts);
}

QString statusLine(const ComposerFacts &facts) {
    QStringList parts;
    std::optional<Instant> time;
    // Posting now and drafts have no time to show, so `time` stays empty and that part is left
    // out, as it is for a queue without a slot.
    switch (facts.when) {
    case ComposerWhen::queue:
        time = facts.queueSlot;
        break;
    case ComposerWhen::pick:
        time = facts.pickedTime;
        break;
    case ComposerWhen::now:
    case ComposerWhen::draft:
        break;
    }
    if (time) {
        // Times are shown in the client's zone, with UTC standing in until a client is chosen.
        const QString zone = facts.client ? facts.client->timezone : QStringLiteral("UTC");
        parts.append(format::formatWhen(*time, zone, facts.now) + QStringLiteral(" ") + format::shortZone(zone));
    }
    const double cost = estimatedCost(facts);
    if (cost > 0)
        parts.append(QStringLiteral("X cost ≈ ") + format::formatUsd(cost));
    const QStringList warned = warnings(facts);
    // A warning appears only when nothing blocks, so it does not compete with the issue in
    // `messageLine`.
    if (!warned.isEmpty() && localIssues(facts).isEmpty() && serverIssues(facts).isEmpty())
        parts.append(warned.first());
    if (facts.uploading)
        parts.append(QStringLiteral("Uploading…"));
    return parts.join(QStringLiteral("  ·  "));
}

// The caller passes the media that is ready, and its order is kept in the request. Without a
// client, "client_id" is sent as empty text instead of being left out.
json previewBody(const ComposerFacts &facts, const QList<PostMedia> &readyMedia) {
    json body = json::object();
    body["client_id"] = facts.client ? utf8(facts.client->id) : std::string();
    body["caption"] = utf8(facts.caption);
    json targets = json::array();
    for (const ComposerTarget &target : facts.targets) {
        json t = json::object();
        t["account_id"] = utf8(target.account.id);
        // Null says that the target has no override, which keeps it apart from an override with
        // empty text.
        t["caption_override"] = target.override ? json(utf8(*target.override)) : json(nullptr);
        t["options"] = optionsFor(target, facts.threadParts);
        targets.push_back(std::move(t));
    }
    body["targets"] = std::move(targets);
    json media = json::array();
    for (const PostMedia &m : readyMedia) {
        json one = json::object();
        one["media_id"] = utf8(m.mediaId);
        one["crop"] = m.crop ? json(utf8(*m.crop)) : json(nullptr);
        media.push_back(std::move(one));
    }
    body["media"] = std::move(media);
    return body;
}

}  // namespace composer
