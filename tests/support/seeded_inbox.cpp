#include "support/seeded_backend.h"
#include "support/seeded_util.h"

#include <QTimer>

#include <algorithm>
#include <memory>

// The inbox of two Instagram accounts (Blue Fern Studio's and Harbor &
// Vine's): labelled comment and direct-message threads with their messages,
// a few items the next inbox sync "finds", and the changes made from the app.

namespace fake {

namespace {

using M = QRegularExpressionMatch;

const char *const kLabels[] = {"complaint", "lead", "question", "praise", "spam", "none"};

bool isLabel(const json &value) {
    return value.is_string() &&
           std::any_of(std::begin(kLabels), std::end(kLabels), [&](const char *label) { return value == label; });
}

// Characters as a person counts them: code points.
int characterCount(const QString &text) { return int(text.toUcs4().size()); }

struct Message {
    bool ours;
    int minutesAgo;
    const char *text;  // null: a message without text (a photo, a sticker)
};

struct ThreadSeed {
    const char *id;
    const char *client;
    const char *account;
    const char *kind;
    const char *label;
    const char *status;
    const char *author;
    bool hidden;
    bool canReply;
    const char *replyNote;
    const char *context;
    const char *contextUrl;
    std::vector<Message> messages;
};

const std::vector<ThreadSeed> &threadSeeds() {
    static const std::vector<ThreadSeed> seeds = {
        {"t-c1-01",
         "c1",
         "bluefernstudio",
         "comment",
         "question",
         "open",
         "lena.makes",
         false,
         true,
         nullptr,
         "New week, new light. ☀️",
         "https://www.instagram.com/p/BFS0001/",
         {{false, 0, "Do you ship the linen prints to Austria? Asking for my sister."}}},
        {"t-c1-02",
         "c1",
         "bluefernstudio",
         "dm",
         "lead",
         "open",
         "northwind.cafe",
         false,
         true,
         "Instagram lets you answer within 7 days of their last message.",
         nullptr,
         nullptr,
         {{false, 190, "Hi! We're opening a second café in March and love your feed."},
          {true, 160, "Thank you! Happy to help. What did you have in mind?"},
          {false, 42, "A monthly content package: shoots plus three posts a week. Could you send a quote?"}}},
        {"t-c1-03",
         "c1",
         "bluefernstudio",
         "comment",
         "praise",
         "open",
         "tomasz.k",
         false,
         true,
         nullptr,
         "Behind the scenes of today's shoot 📸 #behindthescenes #smallbusiness",
         "https://www.instagram.com/p/BFS0002/",
         {{false, 60 * 26, "This is gorgeous 😍 the light in the second one!"}}},
        {"t-c1-04",
         "c1",
         "bluefernstudio",
         "comment",
         "complaint",
         "open",
         "mira_h",
         false,
         true,
         nullptr,
         "Last call for the summer collection. 30% off until Friday.",
         "https://www.instagram.com/p/BFS0003/",
         {{false, 60 * 24 * 3, "Ordered three weeks ago and still nothing. Nobody answers my emails either."}}},
        {"t-c1-05",
         "c1",
         "bluefernstudio",
         "comment",
         "spam",
         "open",
         "growth.hacks.4u",
         true,
         true,
         nullptr,
         "Thank you for 10k! 🎉🎉🎉",
         "https://www.instagram.com/p/BFS0004/",
         {{false, 60 * 30, "DM us to triple your followers in a week 🚀🚀🚀"}}},
        {"t-c1-06",
         "c1",
         "bluefernstudio",
         "dm",
         "question",
         "open",
         "jonas.wb",
         false,
         false,
         "The 7-day window to reply has closed. Answer from the Instagram app.",
         nullptr,
         nullptr,
         {{false, 60 * 24 * 10, "Are the workshops in English or German?"}}},
        {"t-c1-07",
         "c1",
         "bluefernstudio",
         "comment",
         "none",
         "handled",
         "",
         false,
         true,
         nullptr,
         "Sunday reset. Coffee, a notebook and no notifications.",
         nullptr,
         {{false, 60 * 24 * 5, "Same every Sunday ☕️"}, {true, 60 * 24 * 5 - 30, "The best routine 🌿"}}},
        {"t-c1-08",
         "c1",
         "bluefernstudio",
         "dm",
         "praise",
         "handled",
         "anke.draws",
         false,
         true,
         nullptr,
         nullptr,
         nullptr,
         {{false, 60 * 24 * 2, "Just wanted to say the print arrived and it's perfect."},
          {true, 60 * 24 * 2 - 12, "That made our day, thank you Anke!"}}},
        {"t-c2-01",
         "c2",
         "harborandvine",
         "comment",
         "question",
         "open",
         "sam.eats.nyc",
         false,
         true,
         nullptr,
         "Rainy days call for something warm. What's your go-to? ☕️🌧️",
         "https://www.instagram.com/p/HNV0001/",
         {{false, 75, "Are you open on Sunday evenings? Looking for a quiet dinner spot."}}},
        {"t-c2-02",
         "c2",
         "harborandvine",
         "dm",
         "lead",
         "open",
         "brooklyn.events",
         false,
         true,
         nullptr,
         nullptr,
         nullptr,
         {{false, 60 * 5,
           "Hello! Could we book the back room for 30 people on the 14th? Cocktail hour, then dinner."}}},
        {"t-c2-03",
         "c2",
         "harborandvine",
         "comment",
         "praise",
         "open",
         "ana.paula",
         false,
         true,
         nullptr,
         "Meet Amara, who has been with us since day one.",
         "https://www.instagram.com/p/HNV0002/",
         {{false, 60 * 24 * 4, "Best negroni in the city, and Amara is a legend 🍸"}}},
        {"t-c2-04",
         "c2",
         "harborandvine",
         "dm",
         "none",
         "open",
         "joe.kitchen",
         false,
         true,
         nullptr,
         nullptr,
         nullptr,
         {{false, 60 * 24 * 6, nullptr}}},
        {"t-c2-05",
         "c2",
         "harborandvine",
         "comment",
         "complaint",
         "handled",
         "rich.v",
         false,
         true,
         nullptr,
         "Doors open at 9 tomorrow — come early, the first batch always goes fast.",
         "https://www.instagram.com/p/HNV0003/",
         {{false, 60 * 24 * 12, "Waited 40 minutes for a table we had booked."},
          {true, 60 * 24 * 12 - 90, "We're sorry, Rich. We've sent you a DM to make it right."}}},
        {"t-c2-06",
         "c2",
         "harborandvine",
         "comment",
         "spam",
         "open",
         "free.followers.now",
         false,
         true,
         nullptr,
         "Swipe for the before and after ➡️",
         "https://www.instagram.com/p/HNV0004/",
         {{false, 60 * 9, "Free followers 👉 link in bio"}}},
    };
    return seeds;
}

// What the next sync finds: a new comment or a new message in a thread.
struct ArrivalSeed {
    const char *client;
    const char *thread;  // an existing thread, or a new one with the fields below
    const char *account;
    const char *kind;
    const char *label;
    const char *author;
    const char *context;
    const char *text;
};

const std::vector<ArrivalSeed> &arrivalSeeds() {
    static const std::vector<ArrivalSeed> seeds = {
        {"c1", "t-c1-02", nullptr, nullptr, nullptr, nullptr, nullptr, "We'd start in February if that works?"},
        {"c1", "t-c1-09", "bluefernstudio", "comment", "question", "paul.f", "New week, new light. ☀️",
         "What lens was this shot with?"},
        {"c2", "t-c2-07", "harborandvine", "comment", "lead", "hannah.weds",
         "Rainy days call for something warm. What's your go-to? ☕️🌧️",
         "Do you host rehearsal dinners? We're looking at late May."},
    };
    return seeds;
}

class InboxData : public QObject {
public:
    InboxData(SeededBackend &backend) : QObject(&backend), _backend(backend) {
        const Instant now = backend.seededAt();
        for (const ThreadSeed &s : threadSeeds()) {
            json messages = json::array();
            for (const Message &m : s.messages) {
                messages.push_back(json{{"from_us", m.ours},
                                        {"created_at", iso(now.plusSeconds(-qint64(m.minutesAgo) * 60 - 30))},
                                        {"text", m.text ? json(m.text) : json(nullptr)},
                                        {"author_handle", m.ours ? s.account : s.author}});
            }
            json t = json{{"id", s.id},
                          {"client_id", s.client},
                          {"platform", "instagram"},
                          {"status", s.status},
                          {"label", s.label},
                          {"account_handle", s.account},
                          {"kind", s.kind},
                          {"hidden", s.hidden},
                          {"author_handle", s.author},
                          {"can_reply", s.canReply},
                          {"reply_note", s.replyNote ? json(s.replyNote) : json(nullptr)},
                          {"messages", messages}};
            if (s.context)
                t["context"] = s.context;
            if (s.contextUrl)
                t["context_url"] = s.contextUrl;
            _summarise(t);
            _threads.push_back(std::move(t));
        }
        for (const ArrivalSeed &a : arrivalSeeds())
            _arrivals.push_back(&a);
    }

    void install() {
        const QString id = QStringLiteral("([^/]+)");
        // Patterns are tried newest first: the fixed paths come after the id.
        _backend.route("GET", "/api/inbox/" + id, true, [this](const Request &r, const M &m) {
            return Response::ofJson(200, _thread(m.captured(1), r));
        });
        _backend.route("PATCH", "/api/inbox/" + id, true,
                       [this](const Request &r, const M &m) { return _patch(m.captured(1), r); });
        _backend.route("POST", "/api/inbox/" + id + "/reply", true,
                       [this](const Request &r, const M &m) { return _reply(m.captured(1), r); });
        _backend.route("POST", "/api/inbox/" + id + "/hide", true,
                       [this](const Request &r, const M &m) { return _hide(m.captured(1), r); });
        _backend.route("GET", "/api/inbox", true, [this](const Request &r, const M &) { return _list(r); });
        _backend.route("GET", "/api/inbox/counts", true, [this](const Request &r, const M &) { return _counts(r); });
        _backend.route("POST", "/api/inbox/sync", true, [this](const Request &r, const M &) { return _sync(r); });
    }

private:
    // The list's fields follow the newest message from the other side.
    static void _summarise(json &t) {
        const json &messages = t["messages"];
        t["last_message_at"] = messages.empty() ? json(nullptr) : messages.back()["created_at"];
        t.erase("last_inbound_text");
        for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
            if (!(*it)["from_us"].get<bool>()) {
                if ((*it)["text"].is_string())
                    t["last_inbound_text"] = (*it)["text"];
                break;
            }
        }
    }

    static json _summaryOf(const json &t) {
        json s = t;
        s.erase("messages");
        s.erase("can_reply");
        s.erase("reply_note");
        return s;
    }

    json &_find(const QString &id, const Request &r) {
        const bool clientLogin = _backend.isClientLogin(r);
        for (json &t : _threads)
            if (t["id"] == str(id) && (!clientLogin || t["client_id"] == str(_backend.sessionRole(r).clientId)))
                return t;
        throw HttpError{404, QStringLiteral("not_found"), QStringLiteral("This conversation no longer exists.")};
    }

    // The client a request is limited to. A client login sees only its own
    // client, whatever it asks for.
    std::optional<QString> _clientOf(const Request &r) {
        if (_backend.isClientLogin(r))
            return _backend.sessionRole(r).clientId;
        if (!r.hasQuery(QStringLiteral("client_id")))
            return std::nullopt;
        return r.queryValue(QStringLiteral("client_id"));
    }

    json _thread(const QString &id, const Request &r) { return _find(id, r); }

    Response _list(const Request &r) {
        const std::optional<QString> client = _clientOf(r);
        const QString status = r.queryValue(QStringLiteral("status"));
        if (!status.isEmpty() && status != QLatin1String("open") && status != QLatin1String("handled"))
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("status must be open or handled.")};
        const QStringList labels = r.queryValues(QStringLiteral("label"));
        for (const QString &label : labels)
            if (!isLabel(json(str(label))))
                throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("Unknown label %1.").arg(label)};
        bool ok = true;
        int limit = r.hasQuery(QStringLiteral("limit")) ? r.queryValue(QStringLiteral("limit")).toInt(&ok) : 50;
        if (!ok || limit < 1)
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("limit must be a positive number.")};
        limit = std::min(limit, 200);

        std::vector<const json *> found;
        for (const json &t : _threads) {
            if (client && t["client_id"] != str(*client))
                continue;
            if (!status.isEmpty() && t["status"] != str(status))
                continue;
            if (!labels.isEmpty() && !labels.contains(text(t["label"])))
                continue;
            found.push_back(&t);
        }
        std::stable_sort(found.begin(), found.end(), [](const json *a, const json *b) {
            return models::parseInstant(text((*a)["last_message_at"])) >
                   models::parseInstant(text((*b)["last_message_at"]));
        });
        json items = json::array();
        for (const json *t : found) {
            if (int(items.size()) == limit)
                break;
            items.push_back(_summaryOf(*t));
        }
        return Response::ofJson(200, json{{"items", items}});
    }

    Response _counts(const Request &r) {
        const std::optional<QString> client = _clientOf(r);
        json counts = json::object();
        counts["all"] = 0;
        for (const char *label : kLabels)
            counts[label] = 0;
        for (const json &t : _threads) {
            if (t["status"] != "open" || (client && t["client_id"] != str(*client)))
                continue;
            const std::string label = t["label"];
            counts[label] = counts[label].get<int>() + 1;
            // "All" lists every label but spam.
            if (label != "spam")
                counts["all"] = counts["all"].get<int>() + 1;
        }
        return Response::ofJson(200, counts);
    }

    Response _sync(const Request &r) {
        const json body = objectBody(r);
        std::optional<std::string> client;
        if (_backend.isClientLogin(r)) {
            client = _backend.sessionRole(r).clientId.toStdString();
        } else if (body.contains("client_id") && !body["client_id"].is_null()) {
            if (!body["client_id"].is_string())
                throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("client_id must be text.")};
            client = body["client_id"].get<std::string>();
        }
        int found = 0;
        for (auto it = _arrivals.begin(); it != _arrivals.end();) {
            if (client && *client != (*it)->client) {
                ++it;
                continue;
            }
            _arrive(**it);
            it = _arrivals.erase(it);
            ++found;
        }
        if (found > 0)
            _backend.announce(QStringLiteral("inbox.updated"), QString());
        return Response::ofJson(200, json{{"new", found}});
    }

    void _arrive(const ArrivalSeed &a) {
        const std::string at = iso(Instant::now());
        for (json &t : _threads) {
            if (t["id"] == a.thread) {
                t["messages"].push_back(json{
                    {"from_us", false}, {"created_at", at}, {"text", a.text}, {"author_handle", t["author_handle"]}});
                t["status"] = "open";
                _summarise(t);
                return;
            }
        }
        json t = json{
            {"id", a.thread},
            {"client_id", a.client},
            {"platform", "instagram"},
            {"status", "open"},
            {"label", a.label},
            {"account_handle", a.account},
            {"kind", a.kind},
            {"hidden", false},
            {"author_handle", a.author},
            {"can_reply", true},
            {"reply_note", nullptr},
            {"context", a.context},
            {"messages", json::array({json{
                             {"from_us", false}, {"created_at", at}, {"text", a.text}, {"author_handle", a.author}}})}};
        _summarise(t);
        _threads.push_back(std::move(t));
    }

    Response _patch(const QString &id, const Request &r) {
        json &t = _find(id, r);
        const json body = objectBody(r);
        if (body.contains("status") && body["status"] != "open" && body["status"] != "handled")
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("status must be open or handled.")};
        if (body.contains("label") && !isLabel(body["label"]))
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("Unknown label.")};
        if (!body.contains("status") && !body.contains("label"))
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("Nothing to change.")};
        if (body.contains("status"))
            t["status"] = body["status"];
        if (body.contains("label")) {
            t["label"] = body["label"];
            // Spam is hidden on Instagram as it is labelled.
            if (body["label"] == "spam" && t["kind"] == "comment")
                t["hidden"] = true;
        }
        _backend.announce(QStringLiteral("inbox.updated"), id);
        return Response::ofJson(200, _summaryOf(t));
    }

    Response _reply(const QString &id, const Request &r) {
        json &t = _find(id, r);
        const json body = objectBody(r);
        if (!body.contains("text") || !body["text"].is_string())
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("text must be text.")};
        const QString reply = text(body["text"]).trimmed();
        if (reply.isEmpty())
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("Write something first.")};
        const int limit = t["kind"] == "dm" ? 1000 : 2200;
        if (characterCount(reply) > limit)
            throw HttpError{400, QStringLiteral("too_long"),
                            QStringLiteral("Replies can be at most %1 characters.").arg(limit)};
        if (!t["can_reply"].get<bool>())
            throw HttpError{409, QStringLiteral("reply_closed"),
                            QStringLiteral("This conversation can no longer be answered from here.")};
        t["messages"].push_back(json{{"from_us", true},
                                     {"created_at", iso(Instant::now())},
                                     {"text", str(reply)},
                                     {"author_handle", t["account_handle"]}});
        // Answered is handled.
        t["status"] = "handled";
        _summarise(t);
        _backend.announce(QStringLiteral("inbox.updated"), id);
        return Response::ofJson(200, t["messages"].back());
    }

    Response _hide(const QString &id, const Request &r) {
        json &t = _find(id, r);
        const json body = objectBody(r);
        if (!body.contains("hidden") || !body["hidden"].is_boolean())
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("hidden must be true or false.")};
        if (t["kind"] != "comment")
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("Only comments can be hidden.")};
        t["hidden"] = body["hidden"];
        _backend.announce(QStringLiteral("inbox.updated"), id);
        return Response::ofJson(200, _summaryOf(t));
    }

    SeededBackend &_backend;
    std::vector<json> _threads;
    std::vector<const ArrivalSeed *> _arrivals;
};

}  // namespace

void installInboxRoutes(SeededBackend &backend) {
    auto *data = new InboxData(backend);
    data->install();
}

}  // namespace fake
