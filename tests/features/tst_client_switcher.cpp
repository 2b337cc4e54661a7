/*
 * Checks the client switcher at three depths: its list model alone, the call that records a
 * choice, and the real sheets in a window. Rig supplies an application state over a fresh cache
 * file whose client rows are stored before the state exists, so these tests need no server. The
 * sheet tests start a coroutine that waits for a sheet's result, find the open sheet through
 * Pages, act on its content and then wait for the coroutine to finish. The zone picker of the
 * clients screen is tested in the same way.
 */
#include "core/theme/theme.h"
#include "core/widgets/pages.h"
#include "data/api/token_store.h"
#include "data/cache/app_db.h"
#include "features/clients/client_switcher.h"
#include "features/clients/clients_screen.h"
#include "state/providers.h"
#include "support/await.h"
#include "support/fail_on_warnings.h"
#include "support/memory_messenger.h"
#include "ui/kit_harness.h"

#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

json clientJson(int n, const QString &name, bool archived = false) {
    return json{{"id", QStringLiteral("c%1").arg(n).toStdString()},
                {"name", name.toStdString()},
                {"color", "#E4572E"},
                {"timezone", "America/New_York"},
                {"archived", archived}};
}

// The application state over a cache in a temporary folder, with clients.
struct Rig {
    QTemporaryDir dir;
    fake::MemoryMessenger messenger;
    // Members are destroyed in reverse order, and tokens holds the address of messenger while the
    // state holds the address of tokens, so the order of these declarations matters.
    TokenStore tokens{&messenger};
    std::unique_ptr<AppDb> db;
    std::unique_ptr<AppState> state;

    explicit Rig(const QStringList &names, const QStringList &archived = {}) {
        db = std::make_unique<AppDb>(dir.filePath(QStringLiteral("cache.sqlite")));
        QList<CachedEntity> rows;
        int n = 0;
        // Numbering runs on through both lists, so a row is archived when its number exceeds the
        // count of active names: with six active names and one archived, c7 is the archived one.
        for (const QString &name : names + archived) {
            ++n;
            const json c = clientJson(n, name, n > names.size());
            rows.append(CachedEntity{QStringLiteral("client"), QStringLiteral("c%1").arg(n), std::nullopt, std::nullopt,
                                     std::nullopt, c});
        }
        // The rows are stored before the state opens on the cache, and the wait below ends once
        // the provider counts the active clients alone.
        fake::await(db->upsertAll(rows));
        state = std::make_unique<AppState>(db.get(), &tokens, AppSettings{}, &messenger);
        ClientListModel *active = state->activeClientsProvider();
        QTRY_COMPARE(active->count(), int(names.size()));
    }
    // The state holds a raw pointer to the database, so it goes first. The turn of the event loop
    // lets what it left queued run while the database still exists.
    ~Rig() {
        state.reset();
        QCoreApplication::processEvents();
        db.reset();
    }

    std::optional<QString> kv(const QString &key) { return fake::await(db->getKv(key)); }
};

QStringList names(const ClientSwitcherState &model) {
    QStringList out;
    // An unknown role name would not fail here: key() would give 0, which is Qt::DisplayRole.
    const int role = model.roleNames().key("name");
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.data(model.index(row, 0), role).toString());
    return out;
}

// Items by object name through the visual tree (delegates have no QObject parent).
QList<QQuickItem *> itemsNamed(QQuickItem *root, const QString &name) {
    QList<QQuickItem *> found;
    if (!root)
        return found;
    if (root->objectName() == name)
        found.append(root);
    for (QQuickItem *child : root->childItems())
        found += itemsNamed(child, name);
    return found;
}

QStringList clientNames(int count) {
    QStringList out;
    // Letters count up from A, so the second client, c2 in Rig, is "Client B", which the tests
    // below look for.
    for (int i = 0; i < count; ++i)
        out.append(QStringLiteral("Client %1").arg(QChar(u'A' + i)));
    return out;
}

}  // namespace

class TestClientSwitcher : public QObject {
    Q_OBJECT
private slots:
    void init() { fake::failOnWarnings(); }
    void searchOnlyWithMoreThanSixClients_data() {
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("search");
        // Six and seven lie on either side of the limit: the search field appears from the seventh
        // client on.
        QTest::newRow("6") << 6 << false;
        QTest::newRow("7") << 7 << true;
    }
    void searchOnlyWithMoreThanSixClients() {
        QFETCH(int, count);
        QFETCH(bool, search);
        // The archived client must not count towards the limit: six active ones make seven rows in
        // the cache, yet the search stays hidden.
        Rig rig(clientNames(count), {QStringLiteral("Archived Client")});
        ClientSwitcherState model;
        model.setClients(rig.state->activeClientsProvider());
        QCOMPARE(model.searchVisible(), search);
        QCOMPARE(model.count(), count);  // the archived client is not offered

        // Without a search field a query changes nothing.
        model.setQuery(QStringLiteral("client b"));
        QCOMPARE(model.count(), search ? 1 : count);
        QCOMPARE(model.showsAllClients(), !search);
    }

    void filter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("empty") << "" << QStringList{"alpha bakery", "Beta", "Gamma Co",  "delta",
                                                    "Epsilon",      "Zeta", "ETA studio"};
        QTest::newRow("capitals find lower case") << "ALPHA" << QStringList{"alpha bakery"};
        QTest::newRow("lower case finds capitals") << "eta" << QStringList{"Beta", "Zeta", "ETA studio"};
        // The trailing space belongs to the query: "eta " occurs in "ETA studio" but not in "Beta"
        // or "Zeta", which end there.
        QTest::newRow("untrimmed") << "eta " << QStringList{"ETA studio"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
    }
    void filter() {
        QFETCH(QString, query);
        QFETCH(QStringList, shown);
        // Seven names, because a query has no effect with six clients or fewer.
        const QStringList all{"alpha bakery", "Beta", "Gamma Co", "delta", "Epsilon", "Zeta", "ETA studio"};
        Rig rig(all);
        ClientSwitcherState model;
        model.setClients(rig.state->activeClientsProvider());
        model.setQuery(query);
        // The source keeps its own order (by name); the filter keeps it too.
        QStringList expected;
        // expected is taken from the model's own rows, so the first comparison shows that no name
        // outside shown appears, and the size comparison that none is missing.
        for (const QString &name : names(model))
            if (shown.contains(name))
                expected.append(name);
        QCOMPARE(names(model), expected);
        QCOMPARE(names(model).size(), shown.size());
        QCOMPARE(model.showsAllClients(), query.isEmpty());
    }

    void pickStoresTheChoiceAndClearsThePost() {
        Rig rig(clientNames(2));
        rig.state->selectedPostIdProvider()->setState(QStringLiteral("p1"));
        // The state has changed by the time pick returns, but the write to the store ends later,
        // so only the stored value is waited for.
        ClientSwitcher::pick(QStringLiteral("c2"), rig.state.get());
        QCOMPARE(rig.state->selectedClientIdProvider()->state(), std::optional<QString>(QStringLiteral("c2")));
        QCOMPARE(rig.state->selectedPostIdProvider()->state(), std::nullopt);
        QTRY_COMPARE(rig.kv(QStringLiteral("selected_client")), std::optional<QString>(QStringLiteral("c2")));

        // The same client again stores it again and clears the post again.
        rig.state->selectedPostIdProvider()->setState(QStringLiteral("p2"));
        ClientSwitcher::pick(QStringLiteral("c2"), rig.state.get());
        QCOMPARE(rig.state->selectedPostIdProvider()->state(), std::nullopt);

        // An empty id clears the selection: the state then holds nullopt, while the store keeps an
        // empty string under the key.
        ClientSwitcher::pick(QString(), rig.state.get());
        QCOMPARE(rig.state->selectedClientIdProvider()->state(), std::nullopt);
        QTRY_COMPARE(rig.kv(QStringLiteral("selected_client")), std::optional<QString>(QString()));
    }

    // The sheet in a window: the search field (focused) only with more than
    // six clients; a tap on a row picks it and closes the sheet.
    void sheetShowsAndPicks_data() {
        QTest::addColumn<int>("count");
        QTest::newRow("6") << 6;
        QTest::newRow("7") << 7;
    }
    void sheetShowsAndPicks() {
        QFETCH(int, count);
        Rig rig(clientNames(count));
        QmlScene scene(900, 700);
        QVERIFY(scene.load("Item {}"));
        QVERIFY(scene.show());

        bool closed = false;
        // A coroutine reads its captures from the lambda object, so the lambda is kept in a named
        // variable that outlives the wait.
        auto shown = [&]() -> QCoro::Task<> {
            co_await ClientSwitcher::instance()->showClientSwitcherTask(scene.root.get());
            closed = true;
        };
        QCoro::Task<> running = shown();
        QTRY_VERIFY(Pages::instance()->currentSheet());
        auto *sheet = Pages::instance()->currentSheet();
        auto *content = sheet->property("contentView").value<QQuickItem *>();
        QVERIFY(content);
        auto *search = content->findChild<QQuickItem *>(QStringLiteral("searchField"));
        QVERIFY(search);
        // The field exists with six clients too and is merely hidden, so findChild succeeds in
        // both rows.
        QCOMPARE(search->isVisible(), count > 6);
        if (count > 6)
            QTRY_VERIFY(search->hasActiveFocus());
        QTRY_COMPARE(int(itemsNamed(content, QStringLiteral("clientRow")).size()), count);
        auto *all = content->findChild<QQuickItem *>(QStringLiteral("allClientsRow"));
        QVERIFY(all && all->isVisible());
        QCOMPARE(sheet->property("kind").toString(), QStringLiteral("card"));

        QQuickItem *second = nullptr;
        for (QQuickItem *row : itemsNamed(content, QStringLiteral("clientRow")))
            if (row->property("name").toString() == QLatin1String("Client B"))
                second = row;
        QVERIFY(second);
        // tap is a JavaScript function held in a property. Calling it runs the row's action
        // without a mouse event, so the row's position does not matter.
        second->property("tap").value<QJSValue>().call();
        QTRY_VERIFY(closed);
        QCOMPARE(rig.state->selectedClientIdProvider()->clientIdText(), QStringLiteral("c2"));
        QTRY_COMPARE(rig.kv(QStringLiteral("selected_client")), std::optional<QString>(QStringLiteral("c2")));
    }

    // The zone picker's sheet completes with the chosen stored name, or with
    // none when it is cancelled.
    void zoneSheetResult_data() {
        QTest::addColumn<bool>("choose");
        QTest::newRow("chosen") << true;
        QTest::newRow("cancelled") << false;
    }
    void zoneSheetResult() {
        QFETCH(bool, choose);
        QmlScene scene(900, 700);
        QVERIFY(scene.load("Item {}"));
        QVERIFY(scene.show());

        // The outer optional tells whether the task has ended, the inner one whether a zone was
        // chosen. Cancelling gives a set outer value that holds nullopt, which a single optional
        // could not tell from still waiting.
        std::optional<std::optional<QString>> result;
        auto pick = [&]() -> QCoro::Task<> {
            result =
                co_await ClientsScreen::instance()->pickZoneTask(scene.root.get(), QStringLiteral("Europe/Berlin"));
        };
        QCoro::Task<> running = pick();
        QTRY_VERIFY(Pages::instance()->currentSheet());
        auto *content = Pages::instance()->currentSheet()->property("contentView").value<QQuickItem *>();
        QVERIFY(content);
        QCOMPARE(content->property("zone").toString(), QStringLiteral("Europe/Berlin"));
        if (choose)
            QMetaObject::invokeMethod(content, "picked", Q_ARG(QString, QStringLiteral("America/New_York")));
        else
            QMetaObject::invokeMethod(content, "cancelled");
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, choose ? std::optional<QString>(QStringLiteral("America/New_York")) : std::nullopt);
    }
};

QTEST_MAIN(TestClientSwitcher)
#include "tst_client_switcher.moc"
