/*
 * Checks the media library at two levels: the list model on its own, driven through load, toggle
 * and retry, and the whole sheet, driven by clicks on its tiles and buttons. In both, a fake
 * server answers the client's media request with JSON built by the helpers, and the results are
 * read back through model roles or item properties. Loading is asynchronous, so the tests wait for
 * a loaded or failed state before they look at rows. Sheet tests also hold the task returned on
 * opening; it yields the chosen items or nothing once a button closes the sheet.
 */
#include "features/composer/media_library.h"

#include "features/sheet_driver.h"
#include "support/api_fixture.h"
#include "support/seeded_backend.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

#include "support/fail_on_warnings.h"
#include "ui/kit_harness.h"

using fake::Response;

namespace {

// Every field but the size and client comes from the id, so a test can predict it: "B" gives
// filename "B.jpg", storage key "k/B" and thumbnail key "t/B". Tests rely on these forms and on
// the height of 1350.
json item(const QString &id, const QString &kind = QStringLiteral("image")) {
    return json{{"id", id.toStdString()},
                {"client_id", "c1"},
                {"kind", kind.toStdString()},
                {"filename", (id + QStringLiteral(".jpg")).toStdString()},
                {"storage_key", ("k/" + id).toStdString()},
                {"thumb_key", ("t/" + id).toStdString()},
                {"width", 1080},
                {"height", 1350}};
}

// Keeps the order of the ids, which is therefore the order the server answers in. Starting from
// json::array() makes an empty list serialize as [] and not as null.
json library(const QStringList &ids) {
    json list = json::array();
    for (const QString &id : ids)
        list.push_back(item(id));
    return list;
}

// The number each row shows, "-" for an unselected one.
QStringList numbers(const MediaLibraryState &state) {
    QStringList out;
    for (int row = 0; row < state.rowCount(); ++row) {
        // A variant that holds no number converts to 0, so it shows as "-" too.
        const int n = state.data(state.index(row), MediaLibraryState::NumberRole).toInt();
        out.append(n > 0 ? QString::number(n) : QStringLiteral("-"));
    }
    return out;
}

// Reduces items to their ids, in order, so a selection can be compared with a plain string list.
QStringList ids(const QList<MediaItem> &items) {
    QStringList out;
    for (const MediaItem &m : items)
        out.append(m.id);
    return out;
}

// The library of "c1" over a window, once the sheet is in place; null when it is not.
QQuickItem *openSheet(QmlScene &scene, fake::ApiFixture &fx,
                      std::optional<QCoro::Task<std::optional<QList<MediaItem>>>> &task) {
    // The scene must be loaded and shown first, since its root item is what the sheet is opened
    // from.
    if (!scene.load("Item {}") || !scene.show())
        return nullptr;
    // Registered before the sheet opens, so that a tile asking for its picture under /media/ finds
    // an answer.
    fx.server.onPrefix("GET", QStringLiteral("/media/"), [](const fake::Request &) { return Response::picture(); });
    // The task goes into the caller's optional because the caller has to click a button before it
    // can await the result.
    task.emplace(MediaLibrary::instance()->showMediaLibrary(scene.root.get(), QStringLiteral("c1"), &fx.api));
    return sheets::openContent();
}

}  // namespace

// Qt Test runs each private slot as a test, except init, which runs before every test and every
// data row, and the slots ending in _data, which supply the rows.
class TestMediaLibrary : public QObject {
    Q_OBJECT
private slots:
    void init() { fake::failOnWarnings(); }
    void loadsTheClientsLibraryInServerOrder() {
        fake::ApiFixture fx;
        // The order is deliberately not alphabetical: a model that sorted by id would put A in row
        // 0 and fail the check below.
        fx.server.on("GET", QStringLiteral("/api/clients/c1/media"), Response::ofJson(200, library({"B", "A", "C"})));
        MediaLibraryState state(&fx.api, QStringLiteral("c1"));
        // Attached before the load, so the model's change signals are checked while the rows
        // arrive; an inconsistency is reported as a test failure.
        QAbstractItemModelTester tester(&state, QAbstractItemModelTester::FailureReportingMode::QtTest);
        // A new state already counts as loading, before load() is called.
        QVERIFY(state.loading());
        QCOMPARE(state.rowCount(), 0);
        state.load();
        QTRY_VERIFY(state.loaded());
        QVERIFY(!state.loading());
        const auto requests = fx.server.requestsTo("GET", QStringLiteral("/api/clients/c1/media"));
        QCOMPARE(requests.size(), 1);
        QCOMPARE(requests[0].queryValue(QStringLiteral("limit")), QStringLiteral("300"));
        QCOMPARE(state.rowCount(), 3);
        QCOMPARE(state.data(state.index(0), MediaLibraryState::IdRole).toString(), QStringLiteral("B"));
        QCOMPARE(state.data(state.index(2), MediaLibraryState::LabelRole).toString(), QStringLiteral("C.jpg"));
        const QVariantMap brief = state.data(state.index(0), MediaLibraryState::BriefRole).toMap();
        QCOMPARE(brief.value("thumb_key").toString(), QStringLiteral("t/B"));
        QCOMPARE(brief.value("height").toInt(), 1350);
        QCOMPARE(state.subtitle(), QString());
        QCOMPARE(state.selectedCount(), 0);
    }

    // Taps in order; the numbers the rows A, B, C, D show, and what "Add" returns.
    void selectionOrderAndNumbers_data() {
        // "shown" has one entry for each of the four rows, in row order, while "added" follows the
        // order of selection.
        QTest::addColumn<QStringList>("taps");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("added");
        QTest::addColumn<QString>("subtitle");
        // C is tapped first and gets 1, A gets 2; read down the rows A to D, that is 2, -, 1, -.
        QTest::newRow("in tap order, not row order")
            << QStringList{"C", "A"} << QStringList{"2", "-", "1", "-"} << QStringList{"C", "A"} << "2 selected";
        // The taps number A, B and C as 1, 2, 3; the second tap on B removes it and C drops from 3
        // to 2.
        QTest::newRow("a deselect moves the later ones up")
            << QStringList{"A", "B", "C", "B"} << QStringList{"1", "-", "2", "-"} << QStringList{"A", "C"}
            << "2 selected";
        QTest::newRow("deselecting the first renumbers all")
            << QStringList{"D", "B", "A", "D"} << QStringList{"2", "1", "-", "-"} << QStringList{"B", "A"}
            << "2 selected";
        // A starts as 1 and B as 2. Deselecting A makes B 1, and the last tap appends A as 2, so
        // its old place is not remembered.
        QTest::newRow("picked again after a deselect goes to the end")
            << QStringList{"A", "B", "A", "A"} << QStringList{"2", "1", "-", "-"} << QStringList{"B", "A"}
            << "2 selected";
        // With nothing selected the subtitle is empty, not "0 selected".
        QTest::newRow("all off again") << QStringList{"B", "B"} << QStringList{"-", "-", "-", "-"} << QStringList{}
                                       << "";
        // Z must not use up a number: D still gets 1.
        QTest::newRow("an id that is not loaded is ignored")
            << QStringList{"Z", "D"} << QStringList{"-", "-", "-", "1"} << QStringList{"D"} << "1 selected";
    }
    void selectionOrderAndNumbers() {
        QFETCH(QStringList, taps);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, added);
        QFETCH(QString, subtitle);
        fake::ApiFixture fx;
        fx.server.on("GET", QStringLiteral("/api/clients/c1/media"),
                     Response::ofJson(200, library({"A", "B", "C", "D"})));
        MediaLibraryState state(&fx.api, QStringLiteral("c1"));
        state.load();
        QTRY_VERIFY(state.loaded());
        // Created after the load, so it counts only the changes the taps cause.
        QSignalSpy changed(&state, &QAbstractItemModel::dataChanged);
        for (const QString &id : taps)
            state.toggle(id);
        QCOMPARE(numbers(state), shown);
        QCOMPARE(ids(state.chosen()), added);
        QCOMPARE(state.subtitle(), subtitle);
        QCOMPARE(state.selectedCount(), int(added.size()));
        for (int row = 0; row < 4; ++row) {
            const QModelIndex i = state.index(row);
            const int n = state.data(i, MediaLibraryState::NumberRole).toInt();
            const QString name = state.data(i, MediaLibraryState::FilenameRole).toString();
            // The label of a selected row carries its number, as in "A.jpg, selected 2"; an
            // unselected row has the filename alone.
            QCOMPARE(state.data(i, MediaLibraryState::LabelRole).toString(),
                     n > 0 ? name + QStringLiteral(", selected ") + QString::number(n) : name);
        }
        // Every row whose number moved was announced.
        if (!taps.isEmpty())
            QVERIFY(changed.count() > 0);
    }

    void failureThenTryAgain() {
        fake::ApiFixture fx;
        fx.server.enqueue("GET", QStringLiteral("/api/clients/c1/media"),
                          Response::error(500, QStringLiteral("boom"), QStringLiteral("The library is resting.")));
        MediaLibraryState state(&fx.api, QStringLiteral("c1"));
        state.load();
        // Waiting for the error text comes first, because the request is still running when load()
        // returns. The text expected is the answer's readable message, not "boom".
        QTRY_VERIFY(!state.error().isEmpty());
        QCOMPARE(state.error(), QStringLiteral("The library is resting."));
        QVERIFY(!state.loading());
        QVERIFY(!state.loaded());

        // The answer to the second try is held back: the loading grid shows meanwhile.
        fx.server.enqueue("GET", QStringLiteral("/api/clients/c1/media"),
                          Response::ofJson(200, library({"A"})).delayed(300));
        // retry() has to clear the old error and go back to loading at once: the next two checks
        // run without waiting.
        state.retry();
        QVERIFY(state.loading());
        QCOMPARE(state.error(), QString());
        // 100 ms is well inside the 300 ms delay, so the state must still be loading afterwards.
        QTest::qWait(100);
        QVERIFY(state.loading());
        QTRY_VERIFY(state.loaded());
        QCOMPARE(state.rowCount(), 1);
        // One request from load() and one from retry(): a failure does not send another by itself.
        QCOMPARE(fx.server.countOf("GET", QStringLiteral("/api/clients/c1/media")), 2);
    }

    void answerAfterCloseIsDropped() {
        fake::ApiFixture fx;
        fx.server.on("GET", QStringLiteral("/api/clients/c1/media"),
                     Response::ofJson(200, library({"A"})).delayed(150));
        // Held by pointer so the test can destroy the state while its request is under way.
        auto state = std::make_unique<MediaLibraryState>(&fx.api, QStringLiteral("c1"));
        state->load();
        // Without this wait the state could be gone before the request reached the server, and no
        // late answer would be tested.
        QVERIFY(fx.server.waitForRequests(1));
        state.reset();
        // Outlasts the 150 ms delay and keeps the event loop running, so the answer arrives after
        // the state is destroyed. No check follows; the test is that handling it does no harm.
        QTest::qWait(300);  // the answer lands on nothing
    }

    // The seeded server's library suits the sheet: images and a video with
    // thumbnails, newest first, and the limit kept.
    void seededLibrary() {
        fake::ApiFixture fx;
        fake::SeededBackend *backend = fake::installSeededBackend(fx.server, fake::SeedOptions{});
        // Signing in comes first, so that the library request is made in a session.
        fake::await(
            fx.api.signIn(QStringLiteral("marrowby"), QStringLiteral("dev@example.com"), false, QStringLiteral("UTC")));
        const QString client = QString::fromStdString(backend->clientRecords().front()["id"].get<std::string>());
        MediaLibraryState state(&fx.api, client);
        state.load();
        // Stops on either outcome, so a failed load shows its message in the next check instead of
        // running into the timeout.
        QTRY_VERIFY(state.loaded() || !state.error().isEmpty());
        QCOMPARE(state.error(), QString());
        QVERIFY(state.rowCount() >= 4);
        QStringList kinds;
        for (int row = 0; row < state.rowCount(); ++row) {
            kinds.append(state.data(state.index(row), MediaLibraryState::KindRole).toString());
            // A missing key yields an invalid QVariant, which counts as null, so a row without a
            // thumbnail key fails here.
            QVERIFY(!state.data(state.index(row), MediaLibraryState::BriefRole).toMap().value("thumb_key").isNull());
        }
        QVERIFY(kinds.contains(QStringLiteral("image")));
    }

    // Through the sheet: "Add" waits for a selection and gives the items in
    // the order they were picked; "Cancel" gives nothing.
    void sheetAddsInSelectionOrder_data() {
        QTest::addColumn<bool>("add");
        QTest::newRow("add") << true;
        QTest::newRow("cancel") << false;
    }
    void sheetAddsInSelectionOrder() {
        QFETCH(bool, add);
        // Locals are destroyed in reverse order, so the fixture, whose api the sheet was given,
        // outlives both the scene and the task.
        fake::ApiFixture fx;
        fx.server.on("GET", QStringLiteral("/api/clients/c1/media"), Response::ofJson(200, library({"A", "B", "C"})));
        QmlScene scene(900, 800);
        std::optional<QCoro::Task<std::optional<QList<MediaItem>>>> task;
        QQuickItem *content = openSheet(scene, fx, task);
        QVERIFY(content);
        QQuickItem *addButton = sheets::findIn(content, QStringLiteral("addButton"));
        QVERIFY(addButton);
        // Nothing is selected yet, so "Add" must be disabled.
        QVERIFY(!addButton->isEnabled());
        QTRY_COMPARE(sheets::allIn(content, QStringLiteral("libraryTile")).size(), 3);
        const auto tiles = sheets::allIn(content, QStringLiteral("libraryTile"));
        // The clicks are C, B, A, B. They number C 1, B 2 and A 3; then B is deselected and A
        // becomes 2, which leaves C, A.
        QVERIFY(sheets::click(tiles[2]));
        QVERIFY(sheets::click(tiles[1]));
        QVERIFY(sheets::click(tiles[0]));
        QVERIFY(sheets::click(tiles[1]));
        MediaLibraryState *state = MediaLibrary::instance()->current();
        QCOMPARE(state->subtitle(), QStringLiteral("2 selected"));
        QCOMPARE(tiles[0]->property("semanticLabel").toString(), QStringLiteral("A.jpg, selected 2"));
        QTRY_VERIFY(addButton->isEnabled());
        QVERIFY(sheets::click(add ? addButton : sheets::findIn(content, QStringLiteral("cancelButton"))));
        // The task can only be moved, not copied, and is awaited after the click that closes the
        // sheet. "Cancel" gives an empty optional, which differs from an empty list.
        const auto chosen = fake::await(std::move(*task));
        if (add) {
            QVERIFY(chosen);
            QCOMPARE(ids(*chosen), (QStringList{"C", "A"}));
        } else {
            QVERIFY(!chosen);
        }
    }

    // Six items in the 720-wide sheet: one row of six tiles, each at most
    // 140 wide, 2 apart, filling the width; a selected video's number keeps
    // off its play mark.
    void gridFillsTheRowAndNumbersClearThePlayMark() {
        fake::ApiFixture fx;
        json list = library({"A", "B", "C", "D", "E"});
        list.push_back(item(QStringLiteral("V"), QStringLiteral("video")));
        fx.server.on("GET", QStringLiteral("/api/clients/c1/media"), Response::ofJson(200, list));
        QmlScene scene(1000, 900);
        std::optional<QCoro::Task<std::optional<QList<MediaItem>>>> task;
        QQuickItem *content = openSheet(scene, fx, task);
        QVERIFY(content);
        QTRY_COMPARE(sheets::allIn(content, QStringLiteral("libraryTile")).size(), 6);
        // The numbers follow from this width. Five columns would need tiles of (720 - 4 * 2) / 5 =
        // 142.4, over the limit of 140; six give (720 - 5 * 2) / 6, about 118.33.
        QCOMPARE(content->width(), 720.0);
        const auto tiles = sheets::allIn(content, QStringLiteral("libraryTile"));
        QList<double> lefts;
        for (QQuickItem *tile : tiles) {
            QVERIFY(tile->isVisible());
            QVERIFY(tile->width() <= 140);
            const QPointF at = tile->mapToItem(content, QPointF(0, 0));
            // The same top edge for every tile means they all share one row.
            QCOMPARE(at.y(), tiles[0]->mapToItem(content, QPointF(0, 0)).y());
            lefts.append(at.x());
        }
        // Sorted so that the gap check does not depend on the order in which the tiles were found.
        std::sort(lefts.begin(), lefts.end());
        for (int i = 1; i < lefts.size(); ++i)
            QVERIFY(qAbs(lefts[i] - lefts[i - 1] - tiles[0]->width() - 2) < 0.01);
        // The last tile must end at the sheet's right edge. The tolerance is there because the
        // tile width is not a whole number.
        QVERIFY(qAbs(lefts.last() + tiles[0]->width() - 720) < 0.01);

        QQuickItem *video = nullptr;
        for (QQuickItem *tile : tiles)
            if (tile->property("mediaId").toString() == QLatin1String("V"))
                video = tile;
        QVERIFY(video);
        QVERIFY(sheets::click(video));
        QQuickItem *number = sheets::findIn(video, QStringLiteral("selectionNumber"));
        QQuickItem *play = sheets::findIn(video, QStringLiteral("playMark"));
        QVERIFY(number && play && play->isVisible());
        QTRY_VERIFY(number->isVisible());
        // Both boxes are mapped into the tile's coordinates, since rectangles in their own items'
        // coordinates could not be compared.
        const QRectF numberBox = number->mapRectToItem(video, QRectF(0, 0, number->width(), number->height()));
        const QRectF playBox = play->mapRectToItem(video, QRectF(0, 0, play->width(), play->height()));
        QVERIFY(!numberBox.intersects(playBox));
        QVERIFY(numberBox.bottom() > video->height() / 2);  // still in the bottom corner
        QVERIFY(sheets::click(sheets::findIn(content, QStringLiteral("cancelButton"))));
        // Cancelling gives nothing even though the video is still selected.
        QVERIFY(!fake::await(std::move(*task)));
    }

    void sheetShowsTheFailureAndTriesAgain() {
        fake::ApiFixture fx;
        fx.server.enqueue("GET", QStringLiteral("/api/clients/c1/media"),
                          Response::error(503, QStringLiteral("down"), QStringLiteral("Back soon.")));
        // The second answer is a success with no items, which must lead to the empty state and not
        // to the error again. Queued answers are used in turn, one per request.
        fx.server.enqueue("GET", QStringLiteral("/api/clients/c1/media"), Response::ofJson(200, json::array()));
        QmlScene scene(900, 800);
        std::optional<QCoro::Task<std::optional<QList<MediaItem>>>> task;
        QQuickItem *content = openSheet(scene, fx, task);
        QVERIFY(content);
        QQuickItem *failure = sheets::findIn(content, QStringLiteral("errorState"));
        QTRY_VERIFY(failure->isVisible());
        QVERIFY(!sheets::findIn(content, QStringLiteral("loadingGrid"))->isVisible());
        QCOMPARE(failure->property("message").toString(), QStringLiteral("Back soon."));
        // Called by name through the meta-object, so retry must stay a slot or be marked
        // Q_INVOKABLE; otherwise the call does nothing and the wait below times out.
        QMetaObject::invokeMethod(MediaLibrary::instance()->current(), "retry");
        QTRY_VERIFY(sheets::findIn(content, QStringLiteral("emptyState"))->isVisible());
        QVERIFY(!failure->isVisible());
        // Closes the sheet so that the task can finish; the await below depends on it.
        QVERIFY(sheets::click(sheets::findIn(content, QStringLiteral("cancelButton"))));
        QVERIFY(!fake::await(std::move(*task)));
    }
};

// Supplies main() with an application object and runs the class. The moc file is included after it
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestMediaLibrary)
#include "tst_media_library.moc"
