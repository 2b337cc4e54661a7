// The inbox and the team list at scale, in the real views offscreen: a server
// that answers 100,000 threads to the inbox (a faulty one: the list asks for
// 200) and a workspace of 100,000 members, each beside the same step with 40.
// For each: the longest stall of the event loop (the longest gap between two
// turns of a 0 ms timer) from making the view until its rows are shown, the
// longest while the wheel scrolls through the list, and the resident memory
// the view added.

#include "base/view_urls.h"
#include "bench_support.h"
#include "core/theme/theme.h"
#include "features/inbox/inbox_screen_state.h"
#include "state/state_fixture.h"
#include "support/seeded_backend.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTimer>
#include <QWheelEvent>

#include <cstdio>
#include <functional>
#include <memory>

using fake::Response;

namespace {

// main may replace it with the first argument; text that is no number reads as 0 and is raised to
// 40.
int bigCount = 100000;
constexpr int smallCount = 40;

// Threads alternate between two clients and every third is a dm: t0 is a dm of c2, t1 a comment of
// c1.
QByteArray threadsAnswer(int count) {
    json items = json::array();
    for (int i = 0; i < count; ++i)
        items.push_back(json{{"id", "t" + std::to_string(i)},
                             {"client_id", i % 2 ? "c1" : "c2"},
                             {"platform", "instagram"},
                             {"status", "open"},
                             {"label", "question"},
                             {"account_handle", "bluefernstudio"},
                             {"kind", i % 3 ? "comment" : "dm"},
                             {"author_handle", "reader" + std::to_string(i)},
                             {"last_inbound_text", "Do you ship the linen prints to Austria? Asking for my sister."},
                             {"last_message_at", "2025-03-02T10:00:00Z"}});
    return QByteArray::fromStdString(json{{"items", items}}.dump());
}

// Member 0 is the owner and every fifth member is invited, so 40 members give 8 invited and 32
// active.
QByteArray workspaceAnswer(int count) {
    json members = json::array();
    for (int i = 0; i < count; ++i)
        members.push_back(json{{"id", "m" + std::to_string(i)},
                               {"name", "Member " + std::to_string(i)},
                               {"email", "member" + std::to_string(i) + "@northlight.example"},
                               {"role", i == 0 ? "owner" : "member"},
                               {"status", i % 5 ? "active" : "invited"}});
    return QByteArray::fromStdString(
        json{{"name", "Northlight Social"}, {"your_role", "owner"}, {"members", members}}.dump());
}

// The two stalls are in milliseconds; the memory is in kB and becomes MB only when printed.
struct Figures {
    double shown = 0;
    double scrolled = 0;
    long memoryKb = 0;
};

// Makes the view, waits until `ready`, then turns the wheel through it.
Figures measure(const QString &area, const QString &view, const std::function<bool(QQuickItem *)> &ready) {
    Figures out;
    bench::Stalls stalls;
    // Read before the window exists, so the QML engine it brings counts as memory of the view.
    const long before = bench::residentKb();
    // Started before the window is made, so loading the QML and building the items count towards
    // the stall.
    stalls.start();
    auto window = std::make_unique<QQuickView>();
    window->engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    window->setResizeMode(QQuickView::SizeRootObjectToView);
    window->resize(1000, 800);
    window->setSource(views::url(area, view));
    window->show();
    // rootObject() is null until the source has loaded, so it is tested before `ready` gets it.
    fake::waitUntil([&] { return window->rootObject() && ready(window->rootObject()); }, 120000);
    // Keeps the event loop turning a little longer, so that work which follows the first visible
    // row still falls into the figure.
    QTest::qWait(200);
    out.shown = stalls.stop();
    // Taken while the window is alive; after the reset below its memory may already be given back.
    out.memoryKb = bench::residentKb() - before;

    stalls.start();
    // Each event turns the wheel down by 240, two notches of 120, so the 60 events make 120
    // notches. The wait after each one lets the event loop turn, so a slow step shows up as a gap
    // of its own.
    for (int i = 0; i < 60; ++i) {
        // The point (500, 400) is the middle of the 1000 by 800 window. The pixel delta stays
        // empty and there is no scroll phase, as with a plain mouse wheel.
        QWheelEvent wheel(QPointF(500, 400), window->mapToGlobal(QPointF(500, 400)), {}, QPoint(0, -240), Qt::NoButton,
                          {}, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(window.get(), &wheel);
        QTest::qWait(5);
    }
    // Lets movement still under way after the last event count as scrolling too.
    QTest::qWait(100);
    out.scrolled = stalls.stop();
    // The window goes before the function returns, and the event loop turns once more for deferred
    // deletions, so that the next measurement starts without this view.
    window.reset();
    QTest::qWait(50);
    return out;
}

// Walks the visual tree depth first and stops at the first match. It follows childItems() because
// an item's QObject parent can differ from its visual one. isVisible() is also false under a
// hidden ancestor, so a row on a hidden page does not count.
bool hasItemNamed(QQuickItem *item, const QString &name) {
    if (item->objectName() == name && item->isVisible())
        return true;
    for (QQuickItem *child : item->childItems())
        if (hasItemNamed(child, name))
            return true;
    return false;
}

void print(const char *what, const Figures &big, const Figures &small) {
    std::printf("%s\n", what);
    std::printf("  longest stall until shown:    %8.1f ms   (40: %6.1f ms)\n", big.shown, small.shown);
    std::printf("  longest stall while scrolled: %8.1f ms   (40: %6.1f ms)\n", big.scrolled, small.scrolled);
    std::printf("  memory the view added:        %8.1f MB   (40: %6.1f MB)\n", double(big.memoryKb) / 1024,
                double(small.memoryKb) / 1024);
}

}  // namespace

int main(int argc, char **argv) {
    // Has to be set before the application object is made, since its constructor picks the
    // platform plugin.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // A smaller count from the command line, for a quick look.
    if (argc > 1)
        bigCount = std::max(smallCount, QByteArray(argv[1]).toInt());
    theme::loadFonts();
    fake::StateFixture f;
    fake::installSeededBackend(f.server);
    AppState *state = &f.start(f.server.url());
    // Signing in, syncing and loading the user all end before the first measurement, so none of it
    // is counted against a view.
    fake::await(state->apiProvider()->signIn(QStringLiteral("marrowby"), QStringLiteral("robin@northlight.example"),
                                             false, QStringLiteral("Europe/Berlin")));
    fake::await(state->repoProvider()->syncAll());
    fake::waitUntil([&] { return state->meProvider()->hasValue() && !state->meProvider()->loading(); });

    // Both tests are needed: the phase shows that the screen has reached its thread list, the
    // visible slot that a row has really been made for it.
    const auto inboxShown = [](QQuickItem *root) {
        auto *screen = root->findChild<InboxScreenState *>();
        return screen && screen->phase() == QLatin1String("threads") &&
               hasItemNamed(root, QStringLiteral("threadSlot"));
    };
    const auto teamShown = [](QQuickItem *root) { return hasItemNamed(root, QStringLiteral("memberRow")); };

    Figures inbox[2];
    Figures team[2];
    // Index 0 is the 40 side and index 1 the big one, in the inbox and team arrays as well.
    const int counts[2] = {smallCount, bigCount};
    // Progress goes to stderr, which leaves stdout with the results alone.
    std::fprintf(stderr, "signed in, %ld kB\n", bench::residentKb());
    for (int i = 0; i < 2; ++i) {
        // Both answers are built as text here, before measure() starts its clock, so making the
        // JSON is not part of a stall.
        f.server.on("GET", QStringLiteral("/api/inbox"),
                    Response::ofText(200, threadsAnswer(counts[i]), "application/json"));
        f.server.on("GET", QStringLiteral("/api/workspace"),
                    Response::ofText(200, workspaceAnswer(counts[i]), "application/json"));
        // Every list and the workspace are asked for again.
        InboxStore::of(state)->refreshInbox();
        inbox[i] = measure(QStringLiteral("Inbox"), QStringLiteral("InboxScreen"), inboxShown);
        std::fprintf(stderr, "inbox %d: %.0f ms, %ld kB\n", counts[i], inbox[i].shown, bench::residentKb());
        team[i] = measure(QStringLiteral("Settings"), QStringLiteral("SettingsScreen"), teamShown);
        std::fprintf(stderr, "team %d: %.0f ms, %ld kB\n", counts[i], team[i].shown, bench::residentKb());
    }
    print("inbox, a faulty server's 100,000 threads (200 listed)", inbox[1], inbox[0]);
    print("team, 100,000 members", team[1], team[0]);
    // The largest of four stalls, so one slow step is enough to miss the goal. The goal is only
    // printed: the exit code is 0 either way.
    const double worst = std::max({inbox[1].shown, inbox[1].scrolled, team[1].shown, team[1].scrolled});
    std::printf("worst stall at 100,000: %.1f ms (goal: at most 100 ms)\n", worst);
    // The 100,000 side's worst stall over the same step's with 40.
    const double base = std::max({inbox[0].shown, inbox[0].scrolled, team[0].shown, team[0].scrolled});
    // A worst stall of 30 ms against 20 ms prints 1.500; a base of zero prints 0 instead of
    // dividing by it.
    std::printf("ratio %.3f\n", base > 0 ? worst / base : 0.0);
    return 0;
}
