// What a screenful of post rows costs the interface thread, beside a bare
// row that shows the same texts (a card, a square and four texts bound to
// the record): making eight rows and drawing them, giving eight rows other
// posts (what a reused row does) and drawing them, and a change of the
// selected post, which every row hears. Each figure is the processor time of
// the interface thread from the step to the frame that shows it, the median
// of many batches; the posts mix the statuses, photos, accounts, pending
// marks and failures the real lists hold.
//
//   QT_QPA_PLATFORM=offscreen ./bench/bench_post_rows [batches]
//   BENCH_POST_ROWS_SHOT=rows.png ./bench/bench_post_rows   (also saves eight rows, for a look)

#include "bench_support.h"
#include "core/theme/theme.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "data/models.h"
#include "state/json_variant.h"
#include "state/providers.h"
#include "state/state_fixture.h"
#include "support/await.h"
#include "support/memory_messenger.h"
#include "support/repository_fixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <ctime>
#include <memory>
#include <vector>

namespace {

constexpr int rowsPerBatch = 8;
constexpr int recordCount = 64;

double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Posts of every kind a list shows: the four statuses, none, one or three
// photos, one or two accounts, now and then a pending mark.
QVariantList makeRecords(QList<CachedEntity> &rows) {
    QVariantList records;
    const Instant now = Instant::now();
    static const char *statuses[] = {"scheduled", "draft", "published", "failed"};
    for (int i = 0; i < recordCount; ++i) {
        const QString status = QString::fromLatin1(statuses[i % 4]);
        json p = fake::serverPost(
            QStringLiteral("p%1").arg(i), QStringLiteral("c1"), status, 1,
            status == QLatin1String("draft") ? std::nullopt : std::optional<Instant>(now.plusSeconds(i * 3600)), now,
            QStringLiteral("Post number %1 with a caption long enough to wrap onto its second "
                           "line in a list of the usual width")
                .arg(i));
        if (status == QLatin1String("failed"))
            p["last_error"] = "The account needs to be reconnected before it can publish.";
        if (i % 5 == 0)
            p["_pending"] = true;
        for (int t = 0; t < 1 + i % 2; ++t) {
            json target = json::object();
            target["id"] = "t" + std::to_string(t);
            target["account_id"] = t == 0 ? "a1" : "a2";
            target["options"] = json::object();
            target["status"] = "pending";
            p["targets"].push_back(target);
        }
        const int photos = i % 3 == 0 ? 0 : i % 3 == 1 ? 1 : 3;
        for (int m = 0; m < photos; ++m) {
            json item = json::object();
            item["kind"] = m == 2 ? "video" : "image";
            item["storage_key"] = "media/" + std::to_string(i) + "-" + std::to_string(m) + ".jpg";
            item["thumb_key"] = "thumbs/" + std::to_string(i) + "-" + std::to_string(m) + ".jpg";
            item["width"] = 1080;
            item["height"] = 1350;
            json media = json::object();
            media["media_id"] = "m" + std::to_string(m);
            media["position"] = m;
            media["crop"] = nullptr;
            media["item"] = item;
            p["media"].push_back(media);
        }
        const Post post = Post::fromJson(p);
        rows.append(CachedEntity{QStringLiteral("post"), post.id, post.clientId, post.status,
                                 post.scheduledAt.value_or(post.createdAt), post.toJson()});
        records.append(state_detail::jsonToVariant(post.toJson()));
    }
    return records;
}

// Runs the event loop until the next frame has been drawn.
void untilFrame(QQuickWindow &window) {
    QEventLoop loop;
    const QMetaObject::Connection c = QObject::connect(&window, &QQuickWindow::frameSwapped, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    window.update();
    loop.exec();
    QObject::disconnect(c);
}

// The three figures of one kind of row: make, rebind, selection (ms).
struct Figures {
    double make = 0, rebind = 0, select = 0;
};

Figures measure(QQmlEngine &engine, QQuickWindow &window, AppState &state, const QByteArray &qml,
                const QVariantList &records, int batches) {
    QQmlComponent component(&engine);
    component.setData(qml, QUrl(QStringLiteral("qrc:/bench/row.qml")));
    if (!component.isReady())
        qFatal("%s", qPrintable(component.errorString()));
    QQuickItem container;
    container.setParentItem(window.contentItem());
    container.setSize(QSizeF(window.width(), window.height()));
    std::vector<double> makes, rebinds, selects;
    int next = 0;
    for (int b = 0; b < batches + 2; ++b) {
        std::vector<std::unique_ptr<QQuickItem>> rows;
        double at = threadCpuMs();
        for (int i = 0; i < rowsPerBatch; ++i) {
            QVariantMap props;
            props.insert(QStringLiteral("post"), records[next++ % records.size()]);
            props.insert(QStringLiteral("index"), i);
            props.insert(QStringLiteral("showClient"), true);
            auto *row = qobject_cast<QQuickItem *>(component.createWithInitialProperties(props));
            if (!row)
                qFatal("%s", qPrintable(component.errorString()));
            row->setParentItem(&container);
            row->setY(i * 100);
            rows.emplace_back(row);
        }
        untilFrame(window);
        const double make = threadCpuMs() - at;

        at = threadCpuMs();
        for (auto &row : rows)
            row->setProperty("post", records[next++ % records.size()]);
        untilFrame(window);
        const double rebind = threadCpuMs() - at;

        at = threadCpuMs();
        state.selectedPostIdProvider()->setState(rows.front()->property("post").toMap().value("id").toString());
        untilFrame(window);
        const double select = threadCpuMs() - at;
        state.selectedPostIdProvider()->setState(std::nullopt);
        untilFrame(window);

        // The first batches compile and warm the caches.
        if (b >= 2) {
            makes.push_back(make);
            rebinds.push_back(rebind);
            selects.push_back(select);
        }
        rows.clear();
        untilFrame(window);
    }
    return {bench::median(makes), bench::median(rebinds), bench::median(selects)};
}

// A row at its barest: the card, the thumbnail's square, the time, the
// caption, the handles and the status, bound straight to the record.
const QByteArray bareRow = R"(
import QtQuick
Item {
    required property var post
    required property int index
    property bool showClient
    width: parent ? parent.width : 0
    height: 92
    Rectangle { anchors.fill: parent; color: "white" }
    Rectangle { x: 16; y: 12; width: 56; height: 56; radius: 10; color: "#eee" }
    Text { x: 84; y: 12; text: post.scheduled_at || "No time set" }
    Text { x: 84; y: 30; width: parent.width - 100; text: post.caption; wrapMode: Text.Wrap; maximumLineCount: 2; elide: Text.ElideRight }
    Text { x: 84; y: 70; text: "@" + post.targets.length }
    Text { anchors.right: parent.right; y: 70; text: post.status }
}
)";

const QByteArray postRow = "import Marrowby.Posts\nPostRow {}\n";

}  // namespace

int main(int argc, char **argv) {
    QGuiApplication application(argc, argv);
    const int batches = argc > 1 ? std::max(3, QByteArray(argv[1]).toInt()) : 41;
    theme::loadFonts();
    QTemporaryDir dir;
    fake::MemoryMessenger messenger;
    TokenStore tokens(&messenger);
    AppDb db(dir.filePath(QStringLiteral("cache.sqlite")));
    QList<CachedEntity> rows;
    rows.append(CachedEntity{QStringLiteral("client"), QStringLiteral("c1"), std::nullopt, std::nullopt, std::nullopt,
                             fake::serverClient(QStringLiteral("c1"), QStringLiteral("Acme"))});
    rows.append(CachedEntity{QStringLiteral("account"), QStringLiteral("a1"), QStringLiteral("c1"), std::nullopt,
                             std::nullopt,
                             fake::account(QStringLiteral("a1"), QStringLiteral("c1"), QStringLiteral("instagram"),
                                           QStringLiteral("acme.bakery"))});
    rows.append(CachedEntity{
        QStringLiteral("account"), QStringLiteral("a2"), QStringLiteral("c1"), std::nullopt, std::nullopt,
        fake::account(QStringLiteral("a2"), QStringLiteral("c1"), QStringLiteral("x"), QStringLiteral("acmebakes"))});
    const QVariantList records = makeRecords(rows);
    fake::await(db.upsertAll(rows), 60000);
    AppState state(&db, &tokens, AppSettings{}, &messenger);
    // The client and the accounts the rows follow are read once, up front.
    state.clientByIdProvider(QStringLiteral("c1"));
    state.accountByIdProvider(QStringLiteral("a1"));
    state.accountByIdProvider(QStringLiteral("a2"));
    {
        QEventLoop loop;
        QTimer::singleShot(300, &loop, &QEventLoop::quit);
        loop.exec();
    }

    QQmlEngine engine;
    engine.addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQuickWindow window;
    window.resize(700, 900);
    window.show();
    untilFrame(window);

    const QString shot = qEnvironmentVariable("BENCH_POST_ROWS_SHOT");
    if (!shot.isEmpty()) {
        QQmlComponent component(&engine);
        component.setData(postRow, QUrl(QStringLiteral("qrc:/bench/row.qml")));
        std::vector<std::unique_ptr<QQuickItem>> shown;
        window.resize(700, rowsPerBatch * 135);
        for (int i = 0; i < rowsPerBatch; ++i) {
            QVariantMap props;
            props.insert(QStringLiteral("post"), records[i]);
            props.insert(QStringLiteral("index"), i);
            props.insert(QStringLiteral("showClient"), i % 2 == 0);
            auto *row = qobject_cast<QQuickItem *>(component.createWithInitialProperties(props));
            row->setParentItem(window.contentItem());
            row->setY(i * 135);
            shown.emplace_back(row);
        }
        // Past the entrance.
        QEventLoop loop;
        QTimer::singleShot(1000, &loop, &QEventLoop::quit);
        loop.exec();
        window.grabWindow().save(shot);
        shown.clear();
        window.resize(700, 900);
        untilFrame(window);
    }

    const Figures bare = measure(engine, window, state, bareRow, records, batches);
    const Figures row = measure(engine, window, state, postRow, records, batches);
    std::printf("post rows, %d rows a batch, median of %d batches (interface thread cpu, ms)\n", rowsPerBatch, batches);
    std::printf("  %-34s %10s %16s %7s\n", "", "PostRow", "bare row (base)", "ratio");
    const double pairs[][2] = {{row.make, bare.make}, {row.rebind, bare.rebind}, {row.select, bare.select}};
    static const char *names[] = {"make and draw", "give other posts and draw", "select a post and draw"};
    double worst = 0;
    for (int k = 0; k < 3; ++k) {
        const double ratio = pairs[k][0] / std::max(pairs[k][1], 0.01);
        worst = std::max(worst, ratio);
        std::printf("  %-34s %10.2f %16.2f %7.2f\n", names[k], pairs[k][0], pairs[k][1], ratio);
    }
    std::printf("  ratio %.2f\n", worst);
    return 0;
}
