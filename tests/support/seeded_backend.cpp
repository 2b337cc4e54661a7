/*
 * Plays the whole server for tests: it fills a store with clients, accounts, media and posts from
 * a seeded generator, then answers sign-in, reading, editing, publishing and file requests from
 * that store. Handlers run through route(), which checks the access token where asked and turns
 * thrown errors into JSON answers, so a handler can throw at the point where it finds a problem.
 * Changes to a post raise its version and are announced as live events after the answer.
 * Publishing runs in two steps with a timer between them, so a post can be seen on its way out.
 * Signing in, setting up and claiming a handoff all end in _newSession().
 */
#include "support/seeded_backend.h"
#include "support/seeded_util.h"

#include "data/models.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QTimeZone>

#include <algorithm>
#include <exception>

namespace fake {

namespace {

// The time a post is ordered by: its schedule, or its creation while it has none. Listing, range
// filters and paging cursors all use it, and they must agree or pages would skip or repeat posts.
Instant sortTimeOf(const json &post) {
    const json &at = post["scheduled_at"].is_string() ? post["scheduled_at"] : post["created_at"];
    return models::parseInstant(text(at));
}

// A 32-bit FNV-1a hash over the UTF-8 bytes, wrapping on overflow. It gives the same number in
// each run, which qHash() doesn't promise, so drawn pictures keep their colours.
quint32 fnv1a(const QString &s) {
    quint32 h = 2166136261u;
    for (const char c : s.toUtf8()) {
        h ^= static_cast<unsigned char>(c);
        h *= 16777619u;
    }
    return h;
}

// application/x-www-form-urlencoded, as browsers send forms.
QHash<QString, QString> formFields(const QByteArray &body) {
    QHash<QString, QString> fields;
    for (QByteArray pair : body.split('&')) {
        // Plus signs turn into spaces before the percent codes are decoded. In the other order a
        // real plus, sent as %2B, would end up as a space: "a%2Bb+c" has to become "a+b c".
        pair.replace('+', ' ');
        const int eq = pair.indexOf('=');
        // Pairs without a name or an equals sign are dropped. When a name comes twice, the later
        // value replaces the earlier one.
        if (eq > 0)
            fields.insert(QString::fromUtf8(QByteArray::fromPercentEncoding(pair.left(eq))),
                          QString::fromUtf8(QByteArray::fromPercentEncoding(pair.mid(eq + 1))));
    }
    return fields;
}

Response htmlPage(int status, const QString &title, const QString &inner) {
    // Both texts go in through one arg() call, which fills the markers in a single pass. With two
    // calls, a "%2" inside the title would be filled with the page body.
    const QString page = QStringLiteral(
                             "<!doctype html><html><head><meta charset=\"utf-8\"><title>%1</title>"
                             "<style>body{font-family:sans-serif;max-width:28em;margin:4em auto;padding:0 1em}"
                             "input,button{font-size:1em;padding:.4em;margin:.3em 0;width:100%}"
                             ".code{font-family:monospace;font-size:2em;letter-spacing:.1em}</style></head>"
                             "<body><h1>%1</h1>%2</body></html>")
                             .arg(title, inner);
    return Response::ofText(status, page.toUtf8(), "text/html; charset=utf-8");
}

// ---- Seed tables ----

struct ClientSeed {
    const char *id;
    const char *name;
    const char *color;
    const char *zone;
    std::vector<const char *> times;
    const char *notes;
    bool archived;
    bool avatar;
};

// The order matters: _seed() takes the first six as active clients and the seventh as the archived
// one. Posting times are listed from early to late, because _nextSlot() takes the first that lies
// ahead. The table is built once, and its text pointers stay good for the whole run.
const std::vector<ClientSeed> &clientSeeds() {
    static const std::vector<ClientSeed> seeds = {
        {"c1",
         "Blue Fern Studio",
         "#2E7D5B",
         "Europe/Berlin",
         {"09:00", "12:30", "17:30"},
         "Prefers muted greens. Approvals go to Lena; she answers within a day.",
         false,
         true},
        {"c2",
         "Harbor & Vine",
         "#8E3B46",
         "America/New_York",
         {"08:30", "13:00", "19:00"},
         "Wine bar and bistro. No posts about alcohol before noon local time.",
         false,
         true},
        {"c3",
         "Kōyō Tea House",
         "#C2571A",
         "Asia/Tokyo",
         {"07:45", "12:00", "20:15"},
         "Bilingual captions (Japanese first). Seasonal menu changes every six weeks.",
         false,
         false},
        {"c4", "Southerly Surf Co.", "#1F6FB2", "Australia/Sydney", {"06:30", "16:00"}, "", false, true},
        {"c5",
         "Casa Mirador",
         "#B8860B",
         "America/Sao_Paulo",
         {"10:00", "18:45"},
         "Boutique hotel. Guests' faces only with written consent — check the shared folder.",
         false,
         false},
        {"c6",
         "Nairobi Makers Market",
         "#6A4C93",
         "Africa/Nairobi",
         {"09:30", "17:00"},
         "Monthly market on the first Saturday; vendor spotlights on Tuesdays.",
         false,
         true},
        {"c7",
         "Old Quarry Bakery",
         "#7A6F5D",
         "Europe/London",
         {"07:00"},
         "Paused since the spring; kept for reference.",
         true,
         false},
    };
    return seeds;
}

struct AccountSeed {
    const char *client;
    const char *platform;
    const char *handle;
    const char *display;
    const char *status;
    const char *detail;
    int expiresInDays;  // 0: no known end
    const char *inboxStatus;
    const char *inboxDetail;
};

// Covers the states an account can show: connected, expiring and in need of a new sign-in, with
// the inbox working, lacking permission or failing. The client column must name an id from
// clientSeeds(), and each client needs at least one row, or its seeded posts would have no target.
// One client has two Instagram accounts, so platform and client together don't identify an
// account.
const std::vector<AccountSeed> &accountSeeds() {
    static const std::vector<AccountSeed> seeds = {
        {"c1", "instagram", "bluefernstudio", "Blue Fern Studio", "connected", "", 52, "ok", ""},
        {"c1", "x", "bluefern", "Blue Fern", "connected", "", 0, "ok", ""},
        {"c2", "instagram", "harborandvine", "Harbor & Vine", "expiring",
         "Access ends in 5 days. Reconnect to keep posting.", 5, "ok", ""},
        {"c2", "x", "harborvine_nyc", "Harbor & Vine NYC", "connected", "", 0, "ok", ""},
        {"c3", "instagram", "koyo.teahouse", "Kōyō 紅葉", "connected", "", 40, "needs_permission",
         "Allow message access in Instagram to see direct messages here."},
        {"c4", "instagram", "southerlysurf", "Southerly Surf Co.", "reconnect_required",
         "Instagram asked for a new sign-in after a password change.", 0, "error",
         "The inbox stopped syncing when the account was disconnected."},
        {"c4", "x", "southerlysurf", "Southerly Surf", "connected", "", 0, "ok", ""},
        {"c4", "instagram", "southerly.kids", "Southerly Groms", "connected", "", 61, "ok", ""},
        {"c5", "instagram", "casamirador", "Casa Mirador", "connected", "", 33, "ok", ""},
        {"c6", "instagram", "nairobimakers", "Nairobi Makers Market", "connected", "", 58, "ok", ""},
        {"c6", "x", "nbomakers", "Nairobi Makers", "expiring", "Access ends in 9 days.", 9, "ok", ""},
        {"c7", "instagram", "oldquarrybakery", "Old Quarry Bakery", "connected", "", 12, "ok", ""},
    };
    return seeds;
}

const std::vector<const char *> &captions() {
    static const std::vector<const char *> list = {
        "New week, new light. ☀️",
        "Doors open at 9 tomorrow — come early, the first batch always goes fast.",
        "Behind the scenes of today's shoot 📸 #behindthescenes #smallbusiness",
        "We asked, you answered: the autumn menu is back! 🍂 Full list on our site: https://example.com/menu",
        "Three things we learned this year:\n\n1. Slow is fine.\n2. Ask for help early.\n3. Always bring "
        "a spare charger.\n\nWhat would you add? 👇",
        "Thank you for 10k! 🎉🎉🎉",
        "Sunday reset. Coffee, a notebook and no notifications.",
        "Our spring workshop series starts on the 14th. Four evenings, small groups, everything "
        "included. Spots are limited — book at https://example.com/workshops #workshop #learnsomethingnew",
        "Rainy days call for something warm. What's your go-to? ☕️🌧️",
        "Meet Amara, who has been with us since day one. She runs the morning shift, knows every "
        "regular by name and makes the best flat white in the neighbourhood. Say hi next time "
        "you're in! 👋 #meettheteam",
        "Last call for the summer collection. 30% off until Friday.",
        "Swipe for the before and after ➡️",
        "Good things take time. This one took eleven months. #craft #handmade #slowliving",
        "Weekend hours: Sat 8–16, Sun 9–14.",
        "We're hiring! Part-time barista, weekends. DM us or apply at https://example.com/jobs",
        "Golden hour from the terrace last night 🌅 #sunset #travel #hotelview #wanderlust",
        "A long one today, because this story deserves it.\n\nFive years ago we opened with two "
        "tables, one oven and a lot of hope. The first winter was hard: the heating broke twice, "
        "the street was dug up for three months and some days we sold fewer than twenty loaves. "
        "What kept us going was you — the neighbours who came back every morning, the teachers "
        "who ordered for the whole staff room, the kids who pressed their noses against the "
        "window to watch the dough being shaped.\n\nToday we have eight people on the team, a "
        "second oven and a waiting list for the Saturday sourdough class. None of it would exist "
        "without this community.\n\nSo: thank you. Come by this weekend for a free pastry with "
        "any coffee, and bring the story of your first visit — we'd love to hear it. ❤️\n\n"
        "#anniversary #community #bakery #thankyou #localbusiness #fiveyears",
        "Quick poll: oat or dairy? Reply below 🥛",
        "Market day! 40+ makers, live music from noon, and the famous mandazi stand. 🛍️🎶 "
        "#nairobi #makersmarket #shoplocal",
        "Swell's up. See you out there. 🌊🏄",
        "Tea ceremony every Thursday at 18:00. 抹茶と和菓子をどうぞ。🍵",
        "Link in bio.",
    };
    return list;
}

const std::vector<const char *> &failures() {
    static const std::vector<const char *> list = {
        "Instagram rejected the image: the aspect ratio must be between 4:5 and 1.91:1.",
        "The account needs to be reconnected before it can publish.",
        "X answered 429: too many posts in a short time. Try again later.",
        "The video is still processing on Instagram. Try again in a few minutes.",
        "Caption is longer than X allows (280 characters).",
    };
    return list;
}

}  // namespace

// ---- Construction and seeding ----

SeededBackend::SeededBackend(FakeServer &server, SeedOptions options)
    : QObject(&server), _server(server), _options(std::move(options)), _seededAt(_options.now.value_or(Instant::now())),
      _password(_options.password), _setupRequired(_options.setupRequired) {
    // Seeding comes before the routes are installed, because the activity log is made during
    // _install() and picks its clients from the seeded records.
    _seed();
    _install();
    // With an interval of zero or less there is no timer, and due posts wait until
    // publishDuePosts() is called.
    if (_options.schedulerIntervalMs > 0) {
        connect(&_scheduler, &QTimer::timeout, this, &SeededBackend::publishDuePosts);
        _scheduler.start(_options.schedulerIntervalMs);
    }
    // Posts seeded in the middle of publishing get their finishing timer here, since no request
    // started them. A negative delay leaves them publishing, and a delay of zero ends them once
    // the event loop runs.
    if (_options.publishDelayMs >= 0) {
        for (const auto &[id, post] : _posts) {
            if (post["status"] == "publishing") {
                // The timer holds a copy of the id and not a reference to the post, which can be
                // deleted or changed before the timer fires.
                const QString postId = QString::fromStdString(id);
                QTimer::singleShot(_options.publishDelayMs, this, [this, postId] { _finishPublishing(postId); });
            }
        }
    }
}

SeededBackend *installSeededBackend(FakeServer &server, SeedOptions options) {
    // The server becomes the QObject parent and deletes the backend with itself, so the caller
    // gets a pointer to use but not to free.
    return new SeededBackend(server, std::move(options));
}

void SeededBackend::_seed() {
    // One generator feeds all of the seeding below, and each draw depends on those before it. An
    // added, removed or moved pick() therefore changes the data that follows for a given seed.
    // Dates are counted from _seededAt, so they also need a fixed clock to repeat.
    QRandomGenerator rng(_options.seed);
    const Instant now = _seededAt;
    auto pick = [&](int n) { return int(rng.bounded(n)); };
    auto chance = [&](int percent) { return int(rng.bounded(100)) < percent; };
    // Each draw gives eight digits, padded with zeros so that small numbers don't shorten the
    // text. For 11 digits it draws twice and cuts the 16 down.
    auto hex = [&](int digits) {
        QString s;
        while (s.size() < digits)
            s += QString::number(rng.generate(), 16).rightJustified(8, QLatin1Char('0'));
        return s.left(digits);
    };

    for (const auto &c : clientSeeds()) {
        json times = json::array();
        for (const char *t : c.times)
            times.push_back(t);
        _clients.push_back(json{{"id", c.id},
                                {"name", c.name},
                                {"color", c.color},
                                {"timezone", c.zone},
                                {"posting_times", times},
                                {"avatar_url", nullptr},
                                {"notes", c.notes},
                                {"archived", c.archived}});
        // The record itself keeps a null avatar_url. Only the file key is stored here, and
        // _withAvatar() makes the address when the client is read.
        if (c.avatar) {
            const QString key = QStringLiteral("seed/avatar-%1.png").arg(QLatin1String(c.id));
            _avatarKeys.insert(QLatin1String(c.id), key.toUtf8());
            _drawable.insert(key, QSize(160, 160));
        }
    }

    std::map<std::string, int> perClient;
    for (const auto &a : accountSeeds()) {
        // The counter runs per client and platform, so the ids stay readable and distinct: the
        // accounts of c4 become c4-ig1, c4-x1 and c4-ig2. The platform is compared as a
        // std::string, because comparing two char pointers would compare addresses.
        const std::string id = std::string(a.client) + "-" + (a.platform == std::string("x") ? "x" : "ig") +
                               std::to_string(++perClient[std::string(a.client) + a.platform]);
        _accounts.push_back(
            json{{"id", id},
                 {"client_id", a.client},
                 {"platform", a.platform},
                 {"handle", a.handle},
                 {"status", a.status},
                 {"display_name", a.display},
                 {"avatar_url", nullptr},
                 {"status_detail", a.detail},
                 {"inbox_status", a.inboxStatus},
                 {"inbox_detail", a.inboxDetail},
                 {"token_expires_at",
                  a.expiresInDays > 0 ? json(iso(now.plusSeconds(qint64(a.expiresInDays) * 86400))) : json(nullptr)}});
        if (a.platform == std::string("instagram")) {
            const QString key = QStringLiteral("seed/avatar-%1.png").arg(QString::fromStdString(id));
            _avatarKeys.insert(QString::fromStdString(id), key.toUtf8());
            _drawable.insert(key, QSize(160, 160));
        }
    }

    // A media library per client: photos in the usual shapes, and a video.
    static const QSize shapes[] = {{1080, 1350}, {1080, 1080}, {1920, 1080}, {1080, 1920}};
    for (const auto &c : clientSeeds()) {
        // Creates the list for the client if there is none yet, so each seeded client has a
        // library.
        auto &library = _media[c.id];
        const int count = 4 + pick(3);
        for (int i = 1; i <= count; ++i) {
            // The last item of each library is a video, except for the archived client, which has
            // photos only.
            const bool video = i == count && c.id != std::string("c7");
            const QSize size = video ? QSize(1080, 1920) : shapes[pick(4)];
            const QString base = QStringLiteral("seed/%1-%2").arg(QLatin1String(c.id)).arg(i, 2, 10, QLatin1Char('0'));
            const QString key = base + (video ? QStringLiteral(".mp4") : QStringLiteral(".png"));
            const QString thumb = base + QStringLiteral("-thumb.png");
            // Only sizes are noted here; the pictures are drawn when first asked for. Scaling
            // keeps the shape: 1080 by 1350 becomes 384 by 480 for the full view and 160 by 200
            // for the thumbnail.
            _drawable.insert(key, size.scaled(480, 480, Qt::KeepAspectRatio));
            _drawable.insert(thumb, size.scaled(200, 200, Qt::KeepAspectRatio));
            // New items go in front, the same order uploads follow, so a library reads newest
            // first.
            library.insert(library.begin(),
                           json{{"id", str(QStringLiteral("m-%1-%2").arg(QLatin1String(c.id)).arg(i))},
                                {"client_id", c.id},
                                {"kind", video ? "video" : "image"},
                                {"filename", str(QStringLiteral("%1_%2.%3")
                                                     .arg(video ? QStringLiteral("clip") : QStringLiteral("IMG"))
                                                     .arg(4100 + pick(900))
                                                     .arg(video ? QStringLiteral("mp4") : QStringLiteral("jpg")))},
                                {"storage_key", str(key)},
                                {"thumb_key", str(thumb)},
                                {"width", size.width()},
                                {"height", size.height()}});
        }
    }

    // Returns pointers into _accounts. They hold because that list has stopped growing by the time
    // posts are seeded.
    auto accountsOf = [&](const std::string &clientId) {
        std::vector<const json *> list;
        for (const auto &a : _accounts) {
            if (a["client_id"] == clientId)
                list.push_back(&a);
        }
        return list;
    };
    // Picks one of the client's posting times on a day counted from today in the client's own
    // zone. Around midnight that day can differ from the one on the test machine.
    auto atPostingTime = [&](const json &client, int dayOffset) {
        const QTimeZone zone(client["timezone"].get<std::string>().c_str());
        const QDate day = now.toDateTime().toTimeZone(zone).date().addDays(dayOffset);
        const auto &times = client["posting_times"];
        const QTime time =
            QTime::fromString(QString::fromStdString(times[pick(int(times.size()))]), QStringLiteral("HH:mm"));
        QDateTime at(day, time, zone);
        // A posting time can fall into the hour skipped when clocks go forward. It is then moved
        // an hour later instead of giving a post without a usable time.
        if (!at.isValid())
            at = QDateTime(day, time.addSecs(3600), zone);
        return Instant::fromDateTime(at);
    };

    // The plan: statuses in proportions an agency would see, past posts
    // published or failed, future ones scheduled, drafts undated.
    struct Slot {
        const char *status;
        int count;
    };
    // The counts add up to 60 posts when no other size is asked for. Drafts must stay last,
    // because the last row takes up what rounding leaves over.
    Slot plan[] = {{"published", 19}, {"failed", 5}, {"publishing", 2}, {"scheduled", 24}, {"draft", 10}};
    if (_options.posts > 0) {
        // A larger store keeps the proportions; the drafts take the rest.
        int planned = 0, placed = 0;
        for (const Slot &slot : plan)
            planned += slot.count;
        for (Slot &slot : plan) {
            // Shares are rounded down. For 100 posts the first four rows get 31, 8, 3 and 40,
            // which makes 82, and the drafts take the other 18. The total is then exactly the
            // number asked for.
            slot.count =
                &slot == &plan[std::size(plan) - 1] ? _options.posts - placed : slot.count * _options.posts / planned;
            placed += slot.count;
        }
    }
    // The number of clients before the archived one in the seed table, and so also the archived
    // client's index.
    const int activeClients = 6;
    for (const Slot &slot : plan) {
        const std::string status = slot.status;
        for (int n = 0; n < slot.count; ++n) {
            // The archived client only has old published posts.
            const bool archived = status == "published" && n < 2;
            const json &client = _clients[archived ? activeClients : size_t(pick(activeClients))];
            const std::string clientId = client["id"];
            auto accounts = accountsOf(clientId);

            Instant scheduled{}, created{}, published{};
            bool hasSchedule = true;
            if (status == "published") {
                // The archived client's two posts lie 34 and 28 days back. The others fall
                // somewhere from 34 days ago to yesterday.
                scheduled = atPostingTime(client, archived ? -34 + n * 6 : -34 + pick(34));
                if (!(scheduled < now))
                    scheduled = scheduled.plusSeconds(-86400);
                // Publishing is recorded 40 to 179 seconds after the planned time, as if a queue
                // had worked on it.
                published = scheduled.plusSeconds(40 + pick(140));
                created = scheduled.plusSeconds(-qint64(1 + pick(10)) * 86400 - pick(36000));
            } else if (status == "failed") {
                scheduled = atPostingTime(client, -20 + pick(20));
                if (!(scheduled < now))
                    scheduled = scheduled.plusSeconds(-86400);
                created = scheduled.plusSeconds(-qint64(1 + pick(6)) * 86400);
            } else if (status == "publishing") {
                // The planned time is 30 to 149 seconds ago, so the post looks as if it had just
                // come due.
                scheduled = now.plusSeconds(-30 - pick(120));
                created = scheduled.plusSeconds(-qint64(2 + pick(5)) * 86400);
            } else if (status == "scheduled") {
                // Denser in the coming weeks than in four months' time.
                const double u = rng.generateDouble();
                // Squaring a number between 0 and 1 pulls it towards 0. Half of the draws are
                // below 0.5 and land within the first 37 days, while the furthest reach 147.
                scheduled = atPostingTime(client, int(148 * u * u));
                // A posting time earlier today has already passed, so it moves to tomorrow. A
                // scheduled post in the past would be published as soon as the scheduler runs.
                if (!(now < scheduled))
                    scheduled = scheduled.plusSeconds(86400);
                created = now.plusSeconds(-qint64(pick(20)) * 86400 - pick(80000));
            } else {
                hasSchedule = false;
                // One forgotten draft lies well before the synced window.
                created = now.plusSeconds(n == 0 ? -50LL * 86400 : -qint64(pick(30)) * 86400 - pick(80000));
            }
            const Instant updated = status == "published" ? published
                                    : status == "failed"  ? scheduled.plusSeconds(60)
                                                          : created.plusSeconds(pick(7200));

            // Targets: every account of the client, or a random part of them.
            std::vector<const json *> chosen;
            // The first account is taken without a draw, so no post is left without a target. Each
            // further account joins with a chance of 70 percent.
            for (const json *a : accounts) {
                if (chosen.empty() || chance(70))
                    chosen.push_back(a);
            }
            json media = json::array();
            const auto &library = _media[clientId];
            if (chance(55) && !library.empty()) {
                // The count never exceeds the library, so walking round from a random start can't
                // pick an item twice. With five items, start 4 and count 3 it takes numbers 4, 0
                // and 1.
                const int count = 1 + pick(std::min<int>(3, int(library.size())));
                const int start = pick(int(library.size()));
                for (int i = 0; i < count; ++i) {
                    const json &item = library[size_t((start + i) % library.size())];
                    // The item's keys and size are copied into the post, so a reader needs no
                    // second request to show it.
                    media.push_back(json{{"media_id", item["id"]},
                                         {"position", i},
                                         {"crop", chance(30) ? json("4:5") : json(nullptr)},
                                         {"item",
                                          {{"kind", item["kind"]},
                                           {"storage_key", item["storage_key"]},
                                           {"thumb_key", item["thumb_key"]},
                                           {"width", item["width"]},
                                           {"height", item["height"]}}}});
                }
            }
            // Looked up before the targets are made, since one video among the media decides the
            // Instagram format.
            const bool hasVideo =
                std::any_of(media.begin(), media.end(), [](const json &m) { return m["item"]["kind"] == "video"; });

            const QString caption = QString::fromUtf8(captions()[size_t(pick(int(captions().size())))]);
            const QString lastError =
                status == "failed" ? QString::fromUtf8(failures()[size_t(pick(int(failures().size())))]) : QString();
            json targets = json::array();
            for (size_t t = 0; t < chosen.size(); ++t) {
                const json &a = *chosen[t];
                const bool insta = a["platform"] == "instagram";
                json options = json::object();
                if (insta)
                    options["ig_format"] = hasVideo ? "reel" : (chance(10) ? "story" : "feed");
                else if (chance(15))
                    options["thread"] =
                        json::array({str(caption.left(200)), "More on this below 👇", "Thanks for reading!"});
                // Long captions get a shortened text on X. The limit of 240 leaves some captions
                // long enough to show an override, and the original stays whole for Instagram.
                json override = nullptr;
                if (!insta && caption.size() > 240)
                    override = str(caption.left(200).trimmed() + QStringLiteral("… (full story on Instagram)"));
                std::string targetStatus = "pending";
                json postId = nullptr, permalink = nullptr, error = nullptr, at = nullptr;
                // In a failed post only the first target fails, and any others count as published.
                // This gives tests the partly published case, where a retry must leave finished
                // targets alone.
                if (status == "published" || (status == "failed" && t > 0)) {
                    targetStatus = "published";
                    const std::string pid = str(hex(insta ? 11 : 19));
                    postId = pid;
                    permalink = insta ? "https://www.instagram.com/p/" + pid + "/"
                                      : "https://x.com/" + a["handle"].get<std::string>() + "/status/" + pid;
                    at = iso(status == "published" ? published : scheduled.plusSeconds(50));
                } else if (status == "failed") {
                    targetStatus = "failed";
                    error = str(lastError);
                } else if (status == "publishing") {
                    // The first target is on its way while the rest still wait, so a post in
                    // progress shows both states.
                    targetStatus = t == 0 ? "publishing" : "pending";
                }
                targets.push_back(json{{"id", str(QStringLiteral("t") + hex(10))},
                                       {"account_id", a["id"]},
                                       {"caption_override", override},
                                       {"options", options},
                                       {"status", targetStatus},
                                       {"platform_post_id", postId},
                                       {"permalink", permalink},
                                       {"error_message", error},
                                       {"published_at", at}});
            }

            // A few upcoming posts went through the client's review.
            std::string approvalState = "none";
            json approvals = json::array();
            // The first three scheduled posts have been reviewed: one approved with a comment, one
            // approved without, and one sent back with a request. The answers came two, three and
            // four hours after creation.
            if (status == "scheduled" && n < 3) {
                const bool approved = n < 2;
                approvalState = approved ? "approved" : "changes_requested";
                approvals.push_back(
                    json{{"decision", approved ? "approved" : "changes_requested"},
                         {"comment", approved ? (n == 0 ? "Looks great!" : "") : "Can we use the blue photo instead?"},
                         {"at", iso(created.plusSeconds(3600 * (2 + n)))}});
            }

            const std::string id = str(hex(16));
            _posts[id] = json{{"id", id},
                              {"client_id", clientId},
                              {"status", status},
                              {"caption", str(caption)},
                              {"timezone", client["timezone"]},
                              {"version", 1 + pick(status == "published" ? 4 : 3)},
                              {"created_at", iso(created)},
                              {"updated_at", iso(updated)},
                              {"scheduled_at", hasSchedule ? json(iso(scheduled)) : json(nullptr)},
                              {"published_at", status == "published" ? json(iso(published)) : json(nullptr)},
                              {"last_error", str(lastError)},
                              {"targets", targets},
                              {"media", media},
                              {"approval_state", approvalState},
                              {"approvals", approvals}};
        }
    }
}

// ---- Routing ----

void SeededBackend::route(const QByteArray &method, const QString &pattern, bool authorised, Body body) {
    // The pattern is tied to both ends of the path. Without that, the route for the post list
    // would also match the path of a single post.
    const QRegularExpression re(QLatin1Char('^') + pattern + QLatin1Char('$'));
    // The expression is copied into the handler and matched a second time there, because the
    // handler needs the captured parts of the path. The backend is captured by pointer and so must
    // live as long as its routes.
    _server.onMatch(method, re, [this, re, authorised, body](const Request &request) {
        // The token check stands inside the try block, so a refused token takes the same way out
        // as an error thrown by the handler.
        try {
            if (authorised && !_sessionOf(request))
                throw HttpError{401, QStringLiteral("unauthorized"),
                                QStringLiteral("Your session has ended. Sign in again.")};
            return body(request, re.match(request.path));
        } catch (const HttpError &e) {
            return Response::error(e.status, e.code, e.message);
        } catch (const json::exception &) {
            // Wrong types and missing values in the request land here. This handler must stay
            // above the one for std::exception, which is the base class of JSON errors and would
            // turn them into a 500.
            return Response::error(400, QStringLiteral("bad_request"), QStringLiteral("The request is not valid."));
        } catch (const std::exception &) {
            return Response::error(500, QStringLiteral("internal"), QStringLiteral("Something broke on the server."));
        }
    });
}

void SeededBackend::_install() {
    using M = QRegularExpressionMatch;
    // Matches exactly one path segment, so an id never swallows the step or area that follows it.
    const QString id = QStringLiteral("([^/]+)");

    // Sign-in.
    route("GET", "/api/auth/status", false, [this](const Request &, const M &) {
        return Response::ofJson(200, json{{"setup_required", _setupRequired}, {"clerk", _options.clerk}});
    });
    route("POST", "/api/auth/login", false, [this](const Request &r, const M &) { return _login(r); });
    route("POST", "/api/auth/setup", false, [this](const Request &r, const M &) { return _setup(r); });
    route("POST", "/api/auth/refresh", false, [this](const Request &r, const M &) { return _refresh(r); });
    route("POST", "/api/auth/handoff", false, [this](const Request &r, const M &) { return _startHandoff(r); });
    route("POST", "/api/auth/handoff/" + id + "/claim", false,
          [this](const Request &r, const M &m) { return _claimHandoff(m.captured(1), r); });
    route("GET", "/handoff/" + id, false, [this](const Request &, const M &m) { return _handoffPage(m.captured(1)); });
    route("POST", "/handoff/" + id, false,
          [this](const Request &r, const M &m) { return _approveHandoff(m.captured(1), r); });
    route("POST", "/api/auth/logout", true, [this](const Request &r, const M &) {
        const Session *s = _sessionOf(r);
        // The id is copied first because the session pointer leads into the list being changed.
        // While erase_if moves the elements, the pointer could show another session.
        const QString sessionId = s->id;
        std::erase_if(_sessions, [&](const Session &x) { return x.id == sessionId; });
        return Response::empty(204);
    });
    route("GET", "/api/auth/me", true, [this](const Request &r, const M &) {
        const SessionRole role = _sessionOf(r)->role;
        return Response::ofJson(200,
                                json{{"role", str(role.role)},
                                     {"client_id", role.clientId.isEmpty() ? json(nullptr) : json(str(role.clientId))},
                                     {"name", str(role.name)},
                                     {"email", str(_sessionOf(r)->email)},
                                     {"workspace_name", "Northlight Social"},
                                     {"is_platform", true}});
    });

    // Clients, accounts, media.
    route("GET", "/api/clients", true, [this](const Request &r, const M &) {
        // Only the exact text "true" includes archived clients. Any other value counts as no.
        const bool all = r.queryValue(QStringLiteral("include_archived")) == QLatin1String("true");
        json list = json::array();
        // A client login sees only its own client.
        const QString own = _sessionOf(r)->role.clientId;
        for (const auto &c : _clients) {
            if ((all || !c["archived"].get<bool>()) && (own.isEmpty() || text(c["id"]) == own))
                list.push_back(_withAvatar(c));
        }
        return Response::ofJson(200, list);
    });
    route("GET", "/api/clients/-/accounts", true, [this](const Request &r, const M &) {
        const QString own = _sessionOf(r)->role.clientId;
        json list = json::array();
        for (const auto &a : accounts())
            if (own.isEmpty() || text(a["client_id"]) == own)
                list.push_back(a);
        return Response::ofJson(200, list);
    });
    route("GET", "/api/clients/" + id + "/media", true, [this](const Request &r, const M &m) {
        if (!_client(m.captured(1)))
            throw HttpError{404, QStringLiteral("not_found"), QStringLiteral("No such client.")};
        bool ok = true;
        // ok starts as true, so the default of 300 passes the check below without a number being
        // parsed.
        const int limit = r.hasQuery(QStringLiteral("limit")) ? r.queryValue(QStringLiteral("limit")).toInt(&ok) : 300;
        if (!ok || limit < 1)
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("limit must be a positive number.")};
        json list = mediaLibrary(m.captured(1));
        // Items are cut from the end. The library is newest first, so the oldest ones go.
        while (int(list.size()) > limit)
            list.erase(list.end() - 1);
        return Response::ofJson(200, list);
    });
    route("POST", "/api/clients/" + id + "/media", true,
          [this](const Request &r, const M &m) { return _upload(m.captured(1), r); });
    // The key may contain slashes, as in "seed/c1-01.png", so this pattern takes the whole rest of
    // the path. No token is asked for.
    route("GET", "/media/(.+)", false, [this](const Request &, const M &m) { return _mediaFile(m.captured(1)); });

    // Posts.
    route("GET", "/api/posts", true, [this](const Request &r, const M &) {
        // A client login sees only its own client's posts.
        return _listPosts(r, sessionRole(r).clientId);
    });
    route("POST", "/api/posts", true, [this](const Request &r, const M &) { return _createPost(r); });
    route("GET", "/api/posts/" + id, true, [this](const Request &r, const M &m) {
        const json post = _postFor(m.captured(1));
        const QString own = sessionRole(r).clientId;
        // A post of another client answers exactly like one that doesn't exist.
        if (!own.isEmpty() && post.value("client_id", json()) != str(own))
            throw HttpError{404, QStringLiteral("not_found"), QStringLiteral("This post no longer exists.")};
        return Response::ofJson(200, post);
    });
    route("PATCH", "/api/posts/" + id, true,
          [this](const Request &r, const M &m) { return _patchPost(m.captured(1), r); });
    route("DELETE", "/api/posts/" + id, true,
          [this](const Request &r, const M &m) { return _deletePost(m.captured(1), r); });
    // The four words in the pattern are the only steps _transition() can be given, and its last
    // branch relies on that.
    route("POST", "/api/posts/" + id + "/(schedule|unschedule|publish-now|retry)", true,
          [this](const Request &r, const M &m) { return _transition(m.captured(1), m.captured(2), r); });

    // Live events and presence.
    route("GET", "/api/events", true, [](const Request &, const M &) { return Response::stream(); });
    route("POST", "/api/presence/heartbeat", true, [this](const Request &r, const M &) {
        const json body = objectBody(r);
        const json state = body.value("state", json());
        // An unknown state is refused before anything is stored, so the last good state stays.
        if (!state.is_string() || (state != "active" && state != "idle" && state != "background"))
            throw HttpError{400, QStringLiteral("bad_request"),
                            QStringLiteral("state must be active, idle or background.")};
        _presence = text(state);
        return Response::ofJson(200, json{{"state", state}});
    });

    // Each area's own endpoints and data.
    installComposerRoutes(*this);
    // These install functions run once per backend, after the store is filled, and may read it
    // while they set up their own data.
    installInboxRoutes(*this);
    installActivityRoutes(*this);
    installClientsRoutes(*this);
    installSettingsRoutes(*this);
    installCostsRoutes(*this);
}

// ---- Sign-in ----

SeededBackend::Session *SeededBackend::_sessionOf(const Request &request) {
    // Reads the bearer token and finds the session it opens, or null when the header is missing,
    // the token unknown or its time over. The pointer leads into _sessions and is good only until
    // a session is added or removed.
    const QByteArray header = request.header("authorization");
    if (!header.startsWith("Bearer "))
        return nullptr;
    const QString token = QString::fromLatin1(header.mid(7).trimmed());
    const Instant now = Instant::now();
    for (auto &s : _sessions) {
        // The empty token is ruled out first, so a bare "Bearer " header can't match a session.
        // The expiry moment itself already counts as expired.
        if (!token.isEmpty() && sameSecret(s.accessToken, token) && now < s.accessExpires)
            return &s;
    }
    return nullptr;
}

json SeededBackend::_tokensOf(const Session &s) const {
    return json{{"access_token", str(s.accessToken)},
                {"access_expires_at", iso(s.accessExpires)},
                {"refresh_token", str(s.refreshToken)},
                {"session_id", str(s.id)}};
}

json SeededBackend::_newSession(const QString &email) {
    Session s;
    // The counter is shared with new targets and uploads, so session numbers can have gaps.
    s.id = QStringLiteral("s%1").arg(++_counter);
    s.email = email.isEmpty() ? QStringLiteral("owner@example.com") : email;
    s.accessToken = secureToken(32);
    s.refreshToken = secureToken(32);
    s.accessExpires = Instant::now().plusSeconds(_options.accessTokenSeconds);
    // roleForEmail is an optional hook. Without it, or when it knows no role for the address, the
    // session gets the default role.
    if (roleForEmail)
        s.role = roleForEmail(s.email).value_or(SessionRole());
    _sessions.push_back(s);
    return _tokensOf(s);
}

Response SeededBackend::_login(const Request &request) {
    const json body = objectBody(request);
    const json password = body.value("password", json());
    const json email = body.value("email", json(""));
    if (!password.is_string() || !email.is_string())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("Enter your email and password.")};
    // Checked before the password, so a server without an owner answers setup_required even to a
    // wrong password.
    if (_setupRequired)
        throw HttpError{409, QStringLiteral("setup_required"),
                        QStringLiteral("This server has no owner yet. Set it up first.")};
    // Only the password decides. The email is not compared with anything: it is kept in the
    // session and handed to roleForEmail, so a test can sign in as anyone by choosing the address.
    if (!sameSecret(text(password), _password))
        throw HttpError{401, QStringLiteral("invalid_credentials"), QStringLiteral("Wrong email or password.")};
    return Response::ofJson(200, _newSession(text(email).trimmed()));
}

Response SeededBackend::_setup(const Request &request) {
    const json body = objectBody(request);
    const json password = body.value("password", json());
    // Setup works once. The password it stores is the one that _login() and the handoff page
    // compare with afterwards, and the owner is signed in at once.
    if (!_setupRequired)
        throw HttpError{409, QStringLiteral("already_set_up"),
                        QStringLiteral("This server already has an owner. Sign in instead.")};
    if (!password.is_string() || password.get<std::string>().empty())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("Choose a password.")};
    _password = text(password);
    _setupRequired = false;
    return Response::ofJson(200, _newSession(QString()));
}

Response SeededBackend::_refresh(const Request &request) {
    const json body = objectBody(request);
    const json token = body.value("refresh_token", json());
    if (token.is_string()) {
        // The session is changed in place: its id, email and role stay, while both tokens are new.
        // The old refresh token matches nothing from then on and gets a 401. The access token may
        // have expired long before; only the refresh token counts here.
        for (auto &s : _sessions) {
            if (sameSecret(s.refreshToken, text(token))) {
                // Each refresh token buys one new pair.
                s.accessToken = secureToken(32);
                s.refreshToken = secureToken(32);
                s.accessExpires = Instant::now().plusSeconds(_options.accessTokenSeconds);
                return Response::ofJson(200, _tokensOf(s));
            }
        }
    }
    throw HttpError{401, QStringLiteral("invalid_refresh"), QStringLiteral("Your session has ended. Sign in again.")};
}

Response SeededBackend::_startHandoff(const Request &request) {
    const json body = objectBody(request);
    const json challenge = body.value("challenge", json());
    // Sixty-four lowercase hex digits are the form of a SHA-256 digest as toHex() writes it.
    // Capitals are refused here, since the later comparison with the verifier's digest is made on
    // the text.
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    if (!challenge.is_string() || !hex64.match(text(challenge)).hasMatch())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("challenge must be a SHA-256 digest.")};
    Handoff h;
    h.id =
        QString::fromLatin1(QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0'));
    // The letters I, L and O and the digits 0 and 1 are missing because they are easily mixed up
    // when read from a screen. Taking 1 from sizeof leaves out the closing zero byte, so 31
    // characters remain.
    static const char alphabet[] = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";
    for (int i = 0; i < 6; ++i)
        h.code += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    // Six characters become two groups of three, such as ABC-D23. The hyphen is part of the stored
    // code, so the app and the page show the same text.
    h.code.insert(3, QLatin1Char('-'));
    h.challenge = text(challenge);
    // A device of the wrong type is dropped without an error; only the challenge is required.
    h.device = body.value("device", json("")).is_string() ? text(body.value("device", json(""))) : QString();
    // Ten minutes for the whole exchange. The page, the approval and the claim each check this
    // time again.
    h.expires = Instant::now().plusSeconds(600);
    _handoffs[h.id] = h;
    return Response::ofJson(200, json{{"id", str(h.id)},
                                      {"code", str(h.code)},
                                      {"url", str(_server.url() + QStringLiteral("/handoff/") + h.id)}});
}

Response SeededBackend::_handoffPage(const QString &id) {
    const auto it = _handoffs.find(id);
    if (it == _handoffs.end() || !(Instant::now() < it->second.expires))
        return htmlPage(410, QStringLiteral("Sign-in expired"), QStringLiteral("<p>Start again from the app.</p>"));
    // Opening the page again after signing in shows the result, not a second form.
    if (it->second.approved)
        return htmlPage(200, QStringLiteral("Signed in"), QStringLiteral("<p>You can go back to the app.</p>"));
    return htmlPage(200, QStringLiteral("Sign in to Marrowby"),
                    QStringLiteral("<p>Check that the app shows this code:</p><p class=\"code\">%1</p>"
                                   "<form method=\"post\"><input name=\"email\" type=\"email\" placeholder=\"Email\">"
                                   "<input name=\"password\" type=\"password\" placeholder=\"Password\" required>"
                                   "<button>Sign in</button></form>")
                        .arg(it->second.code));
}

Response SeededBackend::_approveHandoff(const QString &id, const Request &request) {
    const auto it = _handoffs.find(id);
    if (it == _handoffs.end() || !(Instant::now() < it->second.expires))
        return htmlPage(410, QStringLiteral("Sign-in expired"), QStringLiteral("<p>Start again from the app.</p>"));
    const auto fields = formFields(request.body);
    // A wrong password leaves the handoff as it was, so the link can lead back to the same code
    // while the time lasts. Until the server has been set up, no password is accepted.
    if (_setupRequired || !sameSecret(fields.value(QStringLiteral("password")), _password))
        return htmlPage(401, QStringLiteral("Wrong email or password"),
                        QStringLiteral("<p><a href=\"/handoff/%1\">Try again</a></p>").arg(id));
    // Nothing is signed in here. The approval and the email wait in the handoff until the app
    // claims them, because only the app holds the verifier.
    it->second.approved = true;
    it->second.email = fields.value(QStringLiteral("email")).trimmed();
    return htmlPage(200, QStringLiteral("Signed in"), QStringLiteral("<p>You can go back to the app.</p>"));
}

Response SeededBackend::_claimHandoff(const QString &id, const Request &request) {
    const json body = objectBody(request);
    const auto it = _handoffs.find(id);
    // Unknown and expired handoffs get the same 410. The expired one is also removed here, on the
    // first claim that comes too late.
    if (it == _handoffs.end() || !(Instant::now() < it->second.expires)) {
        if (it != _handoffs.end())
            _handoffs.erase(it);
        throw HttpError{410, QStringLiteral("handoff"), QStringLiteral("Sign-in expired. Try again.")};
    }
    const json verifier = body.value("verifier", json());
    // The app sent the digest when it started and now shows the text it was made from. A verifier
    // that is missing or not text leaves the digest empty, and that can't equal a challenge of 64
    // digits.
    const QString digest =
        verifier.is_string()
            ? QString::fromLatin1(QCryptographicHash::hash(text(verifier).toUtf8(), QCryptographicHash::Sha256).toHex())
            : QString();
    if (!sameSecret(digest, it->second.challenge))
        throw HttpError{403, QStringLiteral("handoff_mismatch"),
                        QStringLiteral("This sign-in was started on another device.")};
    Handoff &h = it->second;
    // Answers 202 until the page has been approved, and in any case for the first
    // handoffPendingClaims tries, so a test can make the app poll. With 2 set, the third claim is
    // the earliest that can succeed, even after an instant approval.
    if (h.claims < _options.handoffPendingClaims || !h.approved) {
        ++h.claims;
        return Response::empty(202);
    }
    // The email is copied out before the entry goes, since h refers into it. With the entry
    // removed, one approval gives one session, and a second claim gets the 410.
    const QString email = h.email;
    _handoffs.erase(it);
    return Response::ofJson(200, _newSession(email));
}

void SeededBackend::expireAccessTokens() {
    // Puts the end one second back, so the next authorised request gets a 401. Refresh tokens are
    // untouched, so the app can still get a new pair.
    const Instant past = Instant::now().plusSeconds(-1);
    for (auto &s : _sessions)
        s.accessExpires = past;
}

// ---- Reads ----

const json *SeededBackend::_client(const QString &id) const {
    // Clients and accounts are few, so a plain search does. The pointer leads into the stored list
    // and must not be kept while the list changes.
    for (const auto &c : _clients) {
        if (c["id"] == str(id))
            return &c;
    }
    return nullptr;
}

const json *SeededBackend::_account(const QString &id) const {
    for (const auto &a : _accounts) {
        if (a["id"] == str(id))
            return &a;
    }
    return nullptr;
}

// Works on a copy, so the stored record keeps its null avatar_url. The address is put together on
// reading because it starts with the server's own.
json SeededBackend::_withAvatar(json object) const {
    const auto key = _avatarKeys.find(text(object["id"]));
    if (key != _avatarKeys.end())
        object["avatar_url"] = str(_server.url() + QStringLiteral("/media/") + QString::fromUtf8(*key));
    return object;
}

json SeededBackend::clients() const {
    json list = json::array();
    for (const auto &c : _clients)
        list.push_back(_withAvatar(c));
    return list;
}

json SeededBackend::accounts() const {
    json list = json::array();
    for (const auto &a : _accounts)
        list.push_back(_withAvatar(a));
    return list;
}

json SeededBackend::posts() const {
    // Pointers are sorted instead of whole posts, and each post is copied once at the end. The
    // stable sort keeps posts with equal times in the order of the store.
    std::vector<const json *> sorted;
    for (const auto &[id, p] : _posts)
        sorted.push_back(&p);
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const json *a, const json *b) { return sortTimeOf(*a) < sortTimeOf(*b); });
    json list = json::array();
    for (const json *p : sorted)
        list.push_back(*p);
    return list;
}

std::optional<json> SeededBackend::post(const QString &id) const {
    const auto it = _posts.find(str(id));
    if (it == _posts.end())
        return std::nullopt;
    return it->second;
}

json SeededBackend::mediaLibrary(const QString &clientId) const {
    // An unknown client gives an empty list, not an error. Callers that must tell the two apart
    // check _client() first.
    const auto it = _media.find(str(clientId));
    json list = json::array();
    if (it != _media.end()) {
        for (const auto &m : it->second)
            list.push_back(m);
    }
    return list;
}

// Filters, sorts and pages the posts. own is the client a login is tied to, empty for the others,
// and it applies on top of the requested client_id: asking for another client's posts gives an
// empty page.
Response SeededBackend::_listPosts(const Request &r, const QString &own) const {
    auto bad = [](const QString &message) { return HttpError{400, QStringLiteral("bad_request"), message}; };
    std::optional<Instant> from, to;
    if (r.hasQuery(QStringLiteral("from")))
        from = instantOf(json(str(r.queryValue(QStringLiteral("from")))), "from");
    if (r.hasQuery(QStringLiteral("to")))
        to = instantOf(json(str(r.queryValue(QStringLiteral("to")))), "to");
    QSet<QString> statuses;
    // Accepts both ways of naming several: status=draft&status=failed and status=draft,failed give
    // the same set. An empty set means any status.
    for (const QString &s : r.queryValues(QStringLiteral("status"))) {
        for (const QString &one : s.split(QLatin1Char(','), Qt::SkipEmptyParts))
            statuses.insert(one.trimmed());
    }
    const QString clientId = r.queryValue(QStringLiteral("client_id"));
    const QString order =
        r.hasQuery(QStringLiteral("order")) ? r.queryValue(QStringLiteral("order")) : QStringLiteral("asc");
    if (order != QLatin1String("asc") && order != QLatin1String("desc"))
        throw bad(QStringLiteral("order must be asc or desc."));
    const bool descending = order == QLatin1String("desc");
    int limit = 50;
    if (r.hasQuery(QStringLiteral("limit"))) {
        bool ok = false;
        limit = r.queryValue(QStringLiteral("limit")).toInt(&ok);
        if (!ok || limit < 1)
            throw bad(QStringLiteral("limit must be a positive number."));
        // Large limits are cut to 200 here, while zero and negative ones were refused above.
        limit = std::min(limit, 200);
    }
    // pageFloor comes after the cut, so a test can ask for pages larger than 200. A requested
    // limit of 10 with a floor of 500 gives 500.
    limit = std::max(limit, _options.pageFloor);

    // The cursor names the last post of the page before: its sort time and id.
    std::optional<std::pair<qint64, std::string>> after;
    if (r.hasQuery(QStringLiteral("cursor"))) {
        const QByteArray raw =
            QByteArray::fromBase64(r.queryValue(QStringLiteral("cursor")).toLatin1(),
                                   QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
        // The decoded text is the time in microseconds, a bar and the post id, such as
        // "1700000000000000|ab12". Broken base64 decodes to nothing here, and without a bar after
        // at least one character ok stays false, so both end as bad_cursor.
        const int bar = raw.indexOf('|');
        bool ok = false;
        const qint64 micros = bar > 0 ? raw.left(bar).toLongLong(&ok) : 0;
        if (!ok)
            throw HttpError{400, QStringLiteral("bad_cursor"),
                            QStringLiteral("This page of posts is no longer available.")};
        after = std::pair(micros, raw.mid(bar + 1).toStdString());
    }

    using Keyed = std::pair<std::pair<qint64, std::string>, const json *>;
    std::vector<Keyed> matches;
    for (const auto &[id, p] : _posts) {
        const Instant sort = sortTimeOf(p);
        // The start is included and the end is not, so two ranges that touch never both show the
        // same post.
        if ((from && sort < *from) || (to && !(sort < *to)))
            continue;
        if (!statuses.isEmpty() && !statuses.contains(text(p["status"])))
            continue;
        if (!clientId.isEmpty() && p["client_id"] != str(clientId))
            continue;
        if (!own.isEmpty() && p["client_id"] != str(own))
            continue;
        matches.push_back({{sort.micros(), id}, &p});
    }
    // Time comes first and the id settles ties. Without the id, posts of the same microsecond
    // would have no fixed order and a page break between them could lose one.
    std::sort(matches.begin(), matches.end(),
              [&](const Keyed &a, const Keyed &b) { return descending ? b.first < a.first : a.first < b.first; });
    json items = json::array();
    std::optional<std::pair<qint64, std::string>> last;
    bool more = false;
    for (const auto &[key, p] : matches) {
        // Skips up to and including the cursor's post in the chosen direction. The post need not
        // exist any more, because only its place in the order is compared.
        if (after && (descending ? !(key < *after) : !(*after < key)))
            continue;
        // A further match exists beyond the full page, so there is a next page. When the matches
        // end exactly at the limit, next_cursor stays null and the client makes no empty request.
        if (int(items.size()) == limit) {
            more = true;
            break;
        }
        items.push_back(*p);
        last = key;
    }
    json next = nullptr;
    // last is set whenever more is: the limit is at least 1, so an item was pushed before the page
    // could be full.
    if (more) {
        const QByteArray raw = QByteArray::number(last->first) + '|' + QByteArray::fromStdString(last->second);
        next = raw.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals).toStdString();
    }
    return Response::ofJson(200, json{{"items", items}, {"next_cursor", next}});
}

// ---- Changes ----

json &SeededBackend::_postFor(const QString &id) {
    // Returns the stored post itself, so callers change the store directly. They have to make all
    // their checks before the first write, and the reference ends when the post is erased.
    const auto it = _posts.find(str(id));
    if (it == _posts.end())
        throw HttpError{404, QStringLiteral("not_found"), QStringLiteral("This post no longer exists.")};
    return it->second;
}

void SeededBackend::_checkVersion(const json &post, const json &version) const {
    // A change without a version is taken as meant for the current one.
    if (version.is_null())
        return;
    if (!version.is_number_integer())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("version must be a number.")};
    // The caller names the version it last saw. If another change has raised the number since, the
    // request gets a 409 and nothing is overwritten.
    if (version.get<qint64>() != post["version"].get<qint64>())
        throw HttpError{409, QStringLiteral("version_conflict"),
                        QStringLiteral("This post was changed somewhere else. The latest version is shown.")};
}

// Turns the targets of a request into stored ones. The list replaces the old one: an account not
// named in it loses its target. An error in one entry throws before anything reaches the store.
json SeededBackend::_targetsFrom(const json &post, const json &list, const QString &clientId) {
    if (!list.is_array())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("targets must be a list.")};
    json targets = json::array();
    for (const json &t : list) {
        if (!t.is_object() || !t.value("account_id", json()).is_string())
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("Each target needs an account_id.")};
        const QString accountId = text(t["account_id"]);
        const json *account = _account(accountId);
        // An account has to exist and belong to the post's client. Both failures give the same
        // answer.
        if (!account || (*account)["client_id"] != str(clientId))
            throw HttpError{422, QStringLiteral("unknown_account"),
                            QStringLiteral("One of the accounts doesn't belong to this client.")};
        const json override = t.value("caption_override", json());
        const json options = t.value("options", json::object());
        if (!(override.is_null() || override.is_string()) || !(options.is_object() || options.is_null()))
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("A target is not valid.")};
        // An account that stays keeps its target and outcome.
        json target = nullptr;
        for (const json &old : post.value("targets", json::array())) {
            if (old["account_id"] == t["account_id"])
                target = old;
        }
        // An account new to the post starts as pending with empty results. The other fields match
        // the seeded targets, so readers find the same keys in both.
        if (target.is_null())
            target = json{{"id", str(QStringLiteral("t%1").arg(++_counter))},
                          {"account_id", t["account_id"]},
                          {"caption_override", nullptr},
                          {"options", json::object()},
                          {"status", "pending"},
                          {"platform_post_id", nullptr},
                          {"permalink", nullptr},
                          {"error_message", nullptr},
                          {"published_at", nullptr}};
        // The text and options come from the request even for a target that stays. Leaving them
        // out resets them to null and to an empty object, so a caller sends the full target each
        // time.
        target["caption_override"] = override;
        target["options"] = options.is_null() ? json::object() : options;
        targets.push_back(target);
    }
    return targets;
}

json SeededBackend::_mediaFrom(const json &list, const QString &clientId) const {
    if (!list.is_array())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("media must be a list.")};
    const auto library = _media.find(str(clientId));
    json media = json::array();
    for (const json &m : list) {
        if (!m.is_object() || !m.value("media_id", json()).is_string())
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("Each attachment needs a media_id.")};
        // Only the library of the post's own client is searched, so a media id of another client
        // counts as unknown.
        const json *item = nullptr;
        if (library != _media.end()) {
            for (const json &candidate : library->second) {
                if (candidate["id"] == m["media_id"])
                    item = &candidate;
            }
        }
        if (!item)
            throw HttpError{422, QStringLiteral("unknown_media"),
                            QStringLiteral("One of the attachments is not in this client's library.")};
        const json crop = m.value("crop", json());
        // Positions are counted anew from 0 in the order of the request, whatever position the
        // caller sent. The size is read before the item is added, so the first one gets 0. A crop
        // that isn't text is stored as null.
        media.push_back(json{{"media_id", m["media_id"]},
                             {"position", int(media.size())},
                             {"crop", crop.is_string() ? crop : json(nullptr)},
                             {"item",
                              {{"kind", (*item)["kind"]},
                               {"storage_key", (*item)["storage_key"]},
                               {"thumb_key", (*item)["thumb_key"]},
                               {"width", (*item)["width"]},
                               {"height", (*item)["height"]}}}});
    }
    return media;
}

void SeededBackend::_touch(json &post) {
    // Each visible change goes through here once. The number is what _checkVersion() compares, so
    // a change that skipped this would go unseen by other editors, and a second call would count
    // one change twice.
    post["version"] = post["version"].get<qint64>() + 1;
    post["updated_at"] = iso(Instant::now());
}

void SeededBackend::_announce(const QString &event, const QString &id) {
    // After the answer is on its way, as a server would.
    QTimer::singleShot(0, this, [this, event, id] { _server.pushEvent(event, json{{"id", str(id)}}); });
}

// Finds the next posting time from the clock and the client's own list of times, up to 90 days
// ahead. It gives nothing for an unknown client or one without posting times.
std::optional<Instant> SeededBackend::_nextSlot(const QString &clientId) const {
    const json *client = _client(clientId);
    if (!client)
        return std::nullopt;
    const QTimeZone zone((*client)["timezone"].get<std::string>().c_str());
    const Instant now = Instant::now();
    // Today is taken in the client's zone, because the posting times are local to the client.
    const QDate today = now.toDateTime().toTimeZone(zone).date();
    for (int day = 0; day < 90; ++day) {
        for (const json &t : (*client)["posting_times"]) {
            const QDateTime at(today.addDays(day), QTime::fromString(text(t), QStringLiteral("HH:mm")), zone);
            // Takes the first time strictly after now. With times of 09:00, 12:30 and 17:30, a
            // request at 13:00 gets 17:30 today, and one at 18:00 gets 09:00 tomorrow. Local times
            // that don't exist that day are passed over.
            if (at.isValid() && now < Instant::fromDateTime(at))
                return Instant::fromDateTime(at);
        }
    }
    return std::nullopt;
}

Response SeededBackend::_createPost(const Request &request) {
    const json body = objectBody(request);
    const json clientId = body.value("client_id", json());
    if (!clientId.is_string() || !_client(text(clientId)))
        throw HttpError{422, QStringLiteral("unknown_client"), QStringLiteral("Pick a client for this post.")};
    json id = body.value("id", json());
    // Callers may choose the id themselves. Otherwise 64 random bits are written as 16 hex digits,
    // padded so the length is constant.
    if (id.is_null())
        id = str(QString::fromLatin1(
            QByteArray::number(QRandomGenerator::system()->generate64(), 16).rightJustified(16, '0')));
    if (!id.is_string() || id.get<std::string>().empty())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("id must be text.")};
    // A create sent again after its answer was lost finds the post it made.
    if (const auto existing = _posts.find(id.get<std::string>()); existing != _posts.end()) {
        // The same id under another client is no repeat but a clash. A true repeat gets the stored
        // post with 200 instead of 201, and the rest of its body is ignored.
        if (existing->second["client_id"] != clientId)
            throw HttpError{409, QStringLiteral("id_taken"), QStringLiteral("A post with this id already exists.")};
        return Response::ofJson(200, existing->second);
    }
    const json action = body.value("action", json("draft"));
    if (action != "draft" && action != "schedule" && action != "publish_now")
        throw HttpError{400, QStringLiteral("bad_request"),
                        QStringLiteral("action must be draft, schedule or publish_now.")};
    const json caption = body.value("caption", json(""));
    // Without a zone of its own the post takes the client's.
    const json timezone = body.value("timezone", (*_client(text(clientId)))["timezone"]);
    if (!caption.is_string() || !timezone.is_string())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("caption and timezone must be text.")};

    const Instant now = Instant::now();
    json scheduled = body.value("scheduled_at", json());
    // The time is parsed and written back, so the store holds one format and a bad time is refused
    // here.
    if (!scheduled.is_null())
        scheduled = iso(instantOf(scheduled, "scheduled_at"));
    // A request to schedule without a time gets the next posting time. A draft without one stays
    // undated.
    if (action == "schedule" && scheduled.is_null()) {
        if (const auto slot = _nextSlot(text(clientId)))
            scheduled = iso(*slot);
        else
            throw HttpError{422, QStringLiteral("no_slot"),
                            QStringLiteral("This client has no free posting time. Pick a time.")};
    }
    // Publishing now replaces whatever time was sent.
    if (action == "publish_now")
        scheduled = iso(now);

    json post = json{{"id", id},
                     {"client_id", clientId},
                     {"status", action == "draft" ? "draft" : "scheduled"},
                     {"caption", caption},
                     {"timezone", timezone},
                     {"version", 1},
                     {"created_at", iso(now)},
                     {"updated_at", iso(now)},
                     {"scheduled_at", scheduled},
                     {"published_at", nullptr},
                     {"last_error", ""},
                     {"targets", json::array()},
                     {"media", json::array()},
                     {"approval_state", "none"},
                     {"approvals", json::array()}};
    // The new post has no targets yet, so each account gets a fresh one. Both helpers can throw,
    // which is why the post enters the store only after them.
    post["targets"] = _targetsFrom(post, body.value("targets", json::array()), text(clientId));
    post["media"] = _mediaFrom(body.value("media", json::array()), text(clientId));
    const QString postId = text(id);
    _posts[id.get<std::string>()] = post;
    if (action == "publish_now") {
        _startPublishing(postId, true);
        // Reads the post from the store again, because _startPublishing() changed it there and the
        // local copy still says scheduled.
        return Response::ofJson(201, _posts[id.get<std::string>()]);
    }
    _announce(QStringLiteral("post.updated"), postId);
    return Response::ofJson(201, post);
}

namespace {

// A published post, or one on its way out, can no longer be changed. A failed one can, so that it
// can be corrected and tried again.
bool editable(const json &post) {
    return post["status"] == "draft" || post["status"] == "scheduled" || post["status"] == "failed";
}

HttpError notEditable() {
    return HttpError{409, QStringLiteral("not_editable"),
                     QStringLiteral("This post is publishing or already published and can't be changed.")};
}

}  // namespace

Response SeededBackend::_patchPost(const QString &id, const Request &request) {
    const json body = objectBody(request);
    json &post = _postFor(id);
    _checkVersion(post, body.value("version", json()));
    if (!editable(post))
        throw notEditable();
    // Changes are collected in a copy. If the media list is bad after a good caption, the
    // exception leaves the stored post untouched.
    json changed = post;
    if (body.contains("caption")) {
        if (!body["caption"].is_string())
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("caption must be text.")};
        changed["caption"] = body["caption"];
    }
    // The client comes from the stored post and not from the body, so a patch can't move a post to
    // another client.
    const QString clientId = text(post["client_id"]);
    if (body.contains("targets"))
        changed["targets"] = _targetsFrom(post, body["targets"], clientId);
    if (body.contains("media"))
        changed["media"] = _mediaFrom(body["media"], clientId);
    // A null time is passed over: taking the date away is the job of the unschedule step. The
    // status stays as it is either way.
    if (body.contains("scheduled_at") && !body["scheduled_at"].is_null())
        changed["scheduled_at"] = iso(instantOf(body["scheduled_at"], "scheduled_at"));
    _touch(changed);
    post = changed;
    _announce(QStringLiteral("post.updated"), id);
    return Response::ofJson(200, post);
}

// Moves a post to its next state. Every check that can fail comes before the first write, because
// the post is changed in place. Schedule, unschedule and retry share the version bump and the
// announcement at the end.
Response SeededBackend::_transition(const QString &id, const QString &step, const Request &request) {
    const json body = objectBody(request);
    json &post = _postFor(id);
    _checkVersion(post, body.value("version", json()));
    if (!editable(post))
        throw notEditable();
    if (step == QLatin1String("schedule")) {
        const json at = body.value("scheduled_at", json());
        if (!at.is_null()) {
            post["scheduled_at"] = iso(instantOf(at, "scheduled_at"));
        } else if (const auto slot = _nextSlot(text(post["client_id"]))) {
            post["scheduled_at"] = iso(*slot);
        } else {
            throw HttpError{422, QStringLiteral("no_slot"),
                            QStringLiteral("This client has no free posting time. Pick a time.")};
        }
        post["status"] = "scheduled";
    } else if (step == QLatin1String("unschedule")) {
        post["status"] = "draft";
        post["scheduled_at"] = nullptr;
    } else if (step == QLatin1String("publish-now")) {
        post["scheduled_at"] = iso(Instant::now());
        // Returns early because _startPublishing() has raised the version and announced the change
        // itself. Running on to the end would do both twice.
        _startPublishing(id);
        return Response::ofJson(200, post);
    } else {  // retry
        if (post["status"] != "failed")
            throw HttpError{409, QStringLiteral("not_failed"), QStringLiteral("Only failed posts can be retried.")};
        post["status"] = "scheduled";
        post["last_error"] = "";
        const Instant now = Instant::now();
        // A time that has passed moves up to now, so the post is due the next time
        // publishDuePosts() runs. A time still ahead is kept.
        if (!post["scheduled_at"].is_string() || sortTimeOf(post) < now)
            post["scheduled_at"] = iso(now);
        // Only failed targets go back to pending. Those already published keep their status and
        // links, so a retry doesn't post to them again.
        for (json &t : post["targets"]) {
            if (t["status"] == "failed") {
                t["status"] = "pending";
                t["error_message"] = nullptr;
            }
        }
    }
    _touch(post);
    _announce(QStringLiteral("post.updated"), id);
    return Response::ofJson(200, post);
}

Response SeededBackend::_deletePost(const QString &id, const Request &request) {
    json &post = _postFor(id);
    // The version comes in the query here and not in the body. Without one the post is deleted in
    // whatever version it has.
    if (request.hasQuery(QStringLiteral("version"))) {
        bool ok = false;
        const qint64 version = request.queryValue(QStringLiteral("version")).toLongLong(&ok);
        if (!ok)
            throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("version must be a number.")};
        _checkVersion(post, json(version));
    }
    // A post on its way out can't be deleted, but a published one can, so this is narrower than
    // editable().
    if (post["status"] == "publishing")
        throw HttpError{409, QStringLiteral("publishing"), QStringLiteral("This post is being published right now.")};
    // The reference to the post is dead from here on, so only the id is used for the event.
    _posts.erase(str(id));
    _announce(QStringLiteral("post.deleted"), id);
    return Response::empty(204);
}

void SeededBackend::_startPublishing(const QString &id, bool created) {
    // First half of publishing: marks the post and its open targets, then leaves the rest to a
    // timer. Targets published in an earlier try are skipped.
    json &post = _postFor(id);
    post["status"] = "publishing";
    post["last_error"] = "";
    for (json &t : post["targets"]) {
        if (t["status"] != "published")
            t["status"] = "publishing";
    }
    // A post that is created and published in one request stays at version 1. For an existing post
    // this counts as a change.
    if (!created)
        _touch(post);
    _announce(QStringLiteral("post.updated"), id);
    // A negative delay sets no timer, so a test can look at a post that stays in publishing. The
    // timer takes the id, and _finishPublishing() looks the post up again.
    if (_options.publishDelayMs >= 0)
        QTimer::singleShot(_options.publishDelayMs, this, [this, id] { _finishPublishing(id); });
}

void SeededBackend::_finishPublishing(const QString &id) {
    const auto it = _posts.find(str(id));
    // The post may have been deleted or finished by another timer in the meantime. Either way
    // there is nothing left to do, and running on would publish it twice.
    if (it == _posts.end() || it->second["status"] != "publishing")
        return;
    json &post = it->second;
    const Instant now = Instant::now();
    QString failure;
    for (json &t : post["targets"]) {
        if (t["status"] == "published")
            continue;
        const json *account = _account(text(t["account_id"]));
        // The account's state now decides, not the one at scheduling time. For the disconnected
        // surf account the message reads "Reconnect @southerlysurf to publish to it." The loop
        // goes on, so one bad account doesn't stop the others.
        if (!account || (*account)["status"] == "reconnect_required" || (*account)["status"] == "disconnected") {
            const QString handle = account ? text((*account)["handle"]) : QStringLiteral("the account");
            failure = QStringLiteral("Reconnect @%1 to publish to it.").arg(handle);
            t["status"] = "failed";
            t["error_message"] = str(failure);
            continue;
        }
        // The post id and account id are hashed together, so each target gets its own number. Five
        // or fewer digits from the clock follow, which makes a later try differ.
        const std::string pid =
            str(QString::number(fnv1a(id + text(t["account_id"])), 16) + QString::number(now.millis() % 100000));
        t["status"] = "published";
        t["platform_post_id"] = pid;
        t["permalink"] = (*account)["platform"] == "instagram"
                             ? "https://www.instagram.com/p/" + pid + "/"
                             : "https://x.com/" + (*account)["handle"].get<std::string>() + "/status/" + pid;
        t["published_at"] = iso(now);
        t["error_message"] = nullptr;
    }
    // One failed target makes the whole post fail, even when others went out. With several
    // failures, last_error holds the message of the last one, while each target keeps its own.
    if (failure.isEmpty()) {
        post["status"] = "published";
        post["published_at"] = iso(now);
    } else {
        post["status"] = "failed";
        post["last_error"] = str(failure);
    }
    _touch(post);
    _announce(QStringLiteral("post.updated"), id);
}

void SeededBackend::publishDuePosts() {
    const Instant now = Instant::now();
    QStringList due;
    for (const auto &[id, p] : _posts) {
        // A post whose time is exactly now is due. The check for text keeps an undated post from
        // being judged by its creation time, which sortTimeOf() would fall back to.
        if (p["status"] == "scheduled" && p["scheduled_at"].is_string() && !(now < sortTimeOf(p)))
            due << QString::fromStdString(id);
    }
    // The ids are gathered first and the posts changed afterwards, so nothing is written while the
    // store is being walked.
    for (const QString &id : due)
        _startPublishing(id);
}

// ---- Media ----

Response SeededBackend::_upload(const QString &clientId, const Request &request) {
    if (!_client(clientId))
        throw HttpError{404, QStringLiteral("not_found"), QStringLiteral("No such client.")};
    const auto parts = request.multipart();
    // The part is found by its form name, so other fields may come before or after it. An empty
    // file is treated like a missing one.
    const auto file =
        std::find_if(parts.begin(), parts.end(), [](const FormPart &p) { return p.name == QLatin1String("file"); });
    if (file == parts.end() || file->data.isEmpty())
        throw HttpError{400, QStringLiteral("bad_request"), QStringLiteral("Attach one file as \"file\".")};
    static const QHash<QByteArray, QString> kinds = {{"image/jpeg", QStringLiteral("jpg")},
                                                     {"image/png", QStringLiteral("png")},
                                                     {"image/webp", QStringLiteral("webp")},
                                                     {"video/mp4", QStringLiteral("mp4")},
                                                     {"video/quicktime", QStringLiteral("mov")}};
    // Parameters after a semicolon are cut off and case is ignored, so "Image/JPEG; name=a" counts
    // as image/jpeg.
    const QByteArray type = file->contentType.split(';').value(0).trimmed().toLower();
    if (!kinds.contains(type))
        throw HttpError{415, QStringLiteral("unsupported_media"),
                        QStringLiteral("Only JPEG, PNG, WebP, MP4 and MOV files can be uploaded.")};
    constexpr qsizetype maxBytes = 64 * 1024 * 1024;
    // Exactly 64 MB, or 67,108,864 bytes, is still accepted. The size is checked before an image
    // is decoded.
    if (file->data.size() > maxBytes)
        throw HttpError{413, QStringLiteral("too_large"), QStringLiteral("This file is larger than 64 MB.")};

    const bool video = type.startsWith("video/");
    json width = nullptr, height = nullptr;
    const QString id = QStringLiteral("m-up-%1").arg(++_counter);
    const QString key = QStringLiteral("up/%1-%2.%3").arg(id, secureToken(8).left(8), kinds.value(type));
    json thumb = nullptr;
    if (video) {
        // Videos are not decoded, so their width and height stay null. The thumbnail is a drawn
        // picture in an upright 9:16 shape, made when it is first asked for.
        const QString thumbKey = QStringLiteral("up/%1-thumb.png").arg(id);
        _drawable.insert(thumbKey, QSize(113, 200));
        thumb = str(thumbKey);
    } else {
        // Decoding proves that the bytes are an image and gives the size. An image gets no
        // thumbnail key of its own.
        const QImage image = QImage::fromData(file->data);
        if (image.isNull())
            throw HttpError{422, QStringLiteral("unreadable"), QStringLiteral("This image can't be read.")};
        width = image.width();
        height = image.height();
    }
    // All checks are done by now, so a refused upload leaves no file and no library entry behind.
    _files.insert(key, StoredFile{file->data, type});
    const QString filename = file->filename.isEmpty() ? QStringLiteral("upload.") + kinds.value(type) : file->filename;
    const json item = json{{"id", str(id)},
                           {"client_id", str(clientId)},
                           {"kind", video ? "video" : "image"},
                           {"filename", str(filename)},
                           {"storage_key", str(key)},
                           {"thumb_key", thumb},
                           {"width", width},
                           {"height", height}};
    // Goes in front, since the library is newest first. If the client has no list yet, one is
    // made.
    auto &library = _media[str(clientId)];
    library.insert(library.begin(), item);
    return Response::ofJson(201, item);
}

Response SeededBackend::_mediaFile(const QString &key) {
    // Uploaded files are looked up first and sent back byte for byte with the type they came with.
    // What is left are the seeded keys, which have only a size.
    if (const auto file = _files.find(key); file != _files.end())
        return Response::ofText(200, file->bytes, file->contentType).header("Cache-Control", "max-age=3600");
    const auto size = _drawable.find(key);
    if (size == _drawable.end())
        throw HttpError{404, QStringLiteral("not_found"), QStringLiteral("No such file.")};
    auto drawn = _drawn.find(key);
    if (drawn == _drawn.end()) {
        // A little landscape in a colour of the key's own, so thumbnails and
        // full views of the same item match and differ from the others.
        QString item = key;
        item.remove(QStringLiteral("-thumb"));
        // The ending is cut off as well as the thumbnail mark, so "seed/c1-01.png" and
        // "seed/c1-01-thumb.png" both hash "seed/c1-01" and get the same colours.
        const quint32 h = fnv1a(item.section(QLatin1Char('.'), 0, 0));
        // Different parts of the hash set hue, saturation and brightness. Saturation stays between
        // 110 and 199 and brightness between 190 and 239, so no picture comes out grey or dark.
        const QColor base = QColor::fromHsv(int(h % 360), 110 + int((h >> 9) % 90), 190 + int((h >> 17) % 50));
        QImage image(*size, QImage::Format_RGB32);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient sky(0, 0, 0, size->height());
        sky.setColorAt(0, base.lighter(135));
        sky.setColorAt(1, base);
        // Paints over the whole picture first, since a new QImage starts with undefined pixels.
        p.fillRect(image.rect(), sky);
        const qreal w = size->width(), ht = size->height();
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 170));
        // The sun's size and place, like the hills, are fractions of the picture, so the thumbnail
        // is a small copy of the full view. Its centre lies between 25 and 74 percent of the
        // width, depending on the hash.
        const qreal r = std::min(w, ht) * 0.12;
        p.drawEllipse(QPointF(w * (0.25 + (h % 50) / 100.0), ht * 0.3), r, r);
        QPainterPath hills;
        hills.moveTo(0, ht);
        hills.lineTo(0, ht * 0.7);
        hills.cubicTo(w * 0.3, ht * 0.55, w * 0.6, ht * 0.85, w, ht * 0.62);
        hills.lineTo(w, ht);
        hills.closeSubpath();
        p.setBrush(base.darker(160));
        p.drawPath(hills);
        // Painting is finished before the image is encoded, so the file holds all of it.
        p.end();
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // The PNG is kept, so later requests for the key get the same bytes without drawing again.
        drawn = _drawn.insert(key, png);
    }
    return Response::ofText(200, *drawn, "image/png").header("Cache-Control", "max-age=86400");
}

}  // namespace fake
