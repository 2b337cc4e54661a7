/*
 * Checks the models that feed QML lists, from bare row diffs up to delegates in a shown view. The
 * model tests pass whole lists to setItems() and count the row signals that come out. The cache
 * tests write JSON records through a fixture, start the app state on them, show a small QML view
 * and wait until a later write reaches its delegates. They then check that untouched rows kept
 * their delegate objects. Others cover the conversion between JSON and QML values, and how entries
 * nobody holds let go and read again. Static settings that a test changes are put back by a scope
 * guard.
 */
#include "state/state_fixture.h"
#include "support/fail_on_warnings.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>
#include <cmath>

using namespace fake;

namespace {

// The same arguments give an equal record each time, so two lists built from the same ids differ
// only where a test edits them. Without a name the id in capitals is used: "a" becomes "A".
Client client(const QString &id, const QString &name = {}) {
    Client c;
    c.id = id;
    c.name = name.isEmpty() ? id.toUpper() : name;
    c.color = QStringLiteral("#FF5A36");
    c.timezone = QStringLiteral("Europe/Berlin");
    return c;
}

QList<Client> clientsOf(const QStringList &ids) {
    QList<Client> list;
    for (const QString &id : ids)
        list.append(client(id));
    return list;
}

// A post of client c1 with one target, created and scheduled at `at`.
json postJson(const QString &id, const QString &caption, const Instant &at) {
    json p = serverPost(id, QStringLiteral("c1"), QStringLiteral("scheduled"), 1, at, at, caption);
    // Replaces the targets with an array of one object. Its id derives from the post's, so "p1"
    // gets "t-p1" and a delegate's text shows whose target it reads.
    p["targets"] = json::array({{{"id", "t-" + id.toStdString()}, {"account_id", "a1"}, {"status", "pending"}}});
    return p;
}

// Shows the QML `source` in `view`: its root object, or null with the reason in `error`.
std::unique_ptr<QObject> showQml(QQuickView &view, const char *source, QString &error) {
    // Lets the engine find the QML module that the sources import, which is built into the
    // resources under this prefix.
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    // Parented to the view, so the component lives as long as the window that shows its content.
    auto *component = new QQmlComponent(view.engine(), &view);
    component->setData(source, QUrl(QStringLiteral("qrc:/state_test.qml")));
    std::unique_ptr<QObject> root(component->create());
    if (!root) {
        error = component->errorString();
        return nullptr;
    }
    // The URL is empty because the source came as text. The caller keeps the root object and has
    // to declare the view before it, so that the root is destroyed first, while its engine still
    // exists.
    view.setContent(QUrl(), component, root.get());
    view.show();
    return root;
}

// Null when the list has no delegate for the row yet, or when the call fails. A row can be counted
// before its delegate is made, so callers wait for the item, not just for the count.
QQuickItem *delegateAt(QQuickItem *list, int row) {
    QQuickItem *item = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, item), Q_ARG(int, row));
    return item;
}

QStringList idsOf(const RecordListModel &model) {
    QStringList ids;
    for (int i = 0; i < model.count(); ++i)
        ids << model.idAt(i);
    return ids;
}

}  // namespace

class TestListModels : public QObject {
    Q_OBJECT

private slots:
    // QTest calls this before each test function, and before each row of one that is driven by
    // data.
    void init() { fake::failOnWarnings(); }
    void rowDiffsReachEveryOrder_data();
    void rowDiffsReachEveryOrder();
    void aChangedRecordChangesOnlyItsRow();
    void rolesStartAfterUserRole();
    void aCachedClientInsertsOneDelegateInQml();
    void jsonReadsAsQmlReadsIt_data();
    void jsonReadsAsQmlReadsIt();
    void qmlValuesBecomeTheJsonQtWouldWrite_data();
    void qmlValuesBecomeTheJsonQtWouldWrite();
    void aCachedPostListRedeliveredChangesOnlyChangedRows();
    void aRedeliveredClientListChangesOnlyChangedRows_data();
    void aRedeliveredClientListChangesOnlyChangedRows();
    void aPostListNoViewShowsIsReleasedUntilShownAgain();
    void calendarDaysLetGoKeepTheirDaysUntilHeldAgain();
};

void TestListModels::rowDiffsReachEveryOrder_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    // `inserted` and `removed` count rows, while `moved` counts move signals.
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("moved");
    QTest::newRow("first value") << QStringList{} << QStringList{"a", "b", "c"} << 3 << 0 << 0;
    QTest::newRow("insert in the middle") << QStringList{"a", "c"} << QStringList{"a", "b", "c"} << 1 << 0 << 0;
    QTest::newRow("remove two apart") << QStringList{"a", "b", "c", "d"} << QStringList{"b", "d"} << 0 << 2 << 0;
    QTest::newRow("remove all") << QStringList{"a", "b"} << QStringList{} << 0 << 2 << 0;
    QTest::newRow("move last to front") << QStringList{"a", "b", "c"} << QStringList{"c", "a", "b"} << 0 << 0 << 1;
    // d, c and b each move up in turn, and a is then in place without a move of its own.
    QTest::newRow("reverse") << QStringList{"a", "b", "c", "d"} << QStringList{"d", "c", "b", "a"} << 0 << 0 << 3;
    // a and c go, which leaves b, d. Then e and f come in and d moves ahead of b, which makes the
    // single move.
    QTest::newRow("mixed") << QStringList{"a", "b", "c", "d"} << QStringList{"e", "d", "b", "f"} << 2 << 2 << 1;
    QTest::newRow("repeated id") << QStringList{"a"} << QStringList{"a", "b", "a"} << 2 << 0 << 0;
    // Three moves are expected: b, c and d each go ahead of a. Moving a once to the end would give
    // the same order but a different count.
    QTest::newRow("move first to last") << QStringList{"a", "b", "c", "d"} << QStringList{"b", "c", "d", "a"} << 0 << 0
                                        << 3;
    // Ids may repeat. Moving b ahead of the first a is enough, and neither a is removed or
    // inserted again.
    QTest::newRow("repeat moved up") << QStringList{"a", "b", "a"} << QStringList{"b", "a", "a"} << 0 << 0 << 1;
    // d moves ahead of b, giving a, d, b, c, e, and then c moves ahead of b. The two ends stay
    // where they are.
    QTest::newRow("swap between kept ends")
        << QStringList{"a", "b", "c", "d", "e"} << QStringList{"a", "d", "c", "b", "e"} << 0 << 0 << 2;
    QTest::newRow("repeat dropped") << QStringList{"a", "b", "a"} << QStringList{"a", "b"} << 0 << 1 << 0;
}

void TestListModels::rowDiffsReachEveryOrder() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, moved);
    ClientListModel model;
    // Watches the model through every change and fails the test when its signals and its row
    // counts don't agree.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // For the "first value" row the model is left as constructed, so its list really is the first
    // one it gets.
    if (!before.isEmpty())
        model.setItems(clientsOf(before));
    QCOMPARE(idsOf(model), before);

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy ins(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy rem(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy mov(&model, &QAbstractItemModel::rowsMoved);
    model.setItems(clientsOf(after));
    QCOMPARE(idsOf(model), after);
    // A reset would also reach the right order, but it would make views throw away all their
    // delegates.
    QCOMPARE(reset.count(), 0);
    // The arguments are parent, first and last row, both ends included. One signal for rows 0 to 2
    // counts as 2 - 0 + 1 = 3, so it doesn't matter whether neighbouring rows are reported
    // together or one by one.
    auto rows = [](const QSignalSpy &spy) {
        int n = 0;
        for (const auto &args : spy)
            n += args.at(2).toInt() - args.at(1).toInt() + 1;
        return n;
    };
    QCOMPARE(rows(ins), inserted);
    QCOMPARE(rows(rem), removed);
    QCOMPARE(mov.count(), moved);
    // Reads the id through its role as well, so that data() and idAt() agree after the change.
    for (int i = 0; i < after.size(); ++i)
        QCOMPARE(model.data(model.index(i), Qt::UserRole + 1).toString(), after[i]);
}

void TestListModels::aChangedRecordChangesOnlyItsRow() {
    ClientListModel model;
    model.setItems(clientsOf({"a", "b", "c"}));
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy ins(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy rem(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy count(&model, &RecordListModel::countChanged);
    QList<Client> next = clientsOf({"a", "b", "c"});
    // The id stays the same, so the row has to be updated in place and not removed and inserted
    // again.
    next[1].name = QStringLiteral("Renamed");
    model.setItems(next);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(model.get(1).value(QStringLiteral("name")).toString(), QStringLiteral("Renamed"));
    // None of the counts can be negative, so a sum of 0 means that each is 0.
    QCOMPARE(ins.count() + rem.count() + count.count(), 0);
    // The same list again changes nothing.
    model.setItems(next);
    // The spy has counted since the first change, so still 1 means that the equal list added no
    // signal.
    QCOMPARE(changed.count(), 1);
}

void TestListModels::rolesStartAfterUserRole() {
    PostListModel posts;
    const QHash<int, QByteArray> roles = posts.roleNames();
    QCOMPARE(roles.value(Qt::UserRole + 1), QByteArray("id"));
    // The first role is one above Qt::UserRole, and the bare value stays unused. Other tests here
    // rely on this when they read the id as UserRole + 1.
    QVERIFY(!roles.contains(Qt::UserRole));
    const Instant at = Instant::fromUtc(2030, 5, 1, 8, 30);
    posts.setItems({Post::fromJson(serverPost("p1", "c1", "scheduled", 3, at, at))});
    const QVariantMap row = posts.get(0);
    QCOMPARE(row.value(QStringLiteral("status")).toString(), QStringLiteral("scheduled"));
    QCOMPARE(row.value(QStringLiteral("version")).toInt(), 3);
    QCOMPARE(row.value(QStringLiteral("scheduledAt")).toDateTime(), at.toDateTime());
    // A post that is not published yet has an invalid date here, which is how a missing time
    // reads.
    QVERIFY(!row.value(QStringLiteral("publishedAt")).toDateTime().isValid());
    // Besides its single fields a row offers the whole record as one nested map.
    QCOMPARE(row.value(QStringLiteral("record")).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("p1"));
    QCOMPARE(posts.indexOf(QStringLiteral("p1")), 0);
    QCOMPARE(posts.indexOf(QStringLiteral("p2")), -1);
}

void TestListModels::aCachedClientInsertsOneDelegateInQml() {
    StateFixture f;
    // Written before start(), so the app finds both clients in its cache. The gap between c1 and
    // c3 is there for the client added later.
    f.cacheClients({serverClient("c1", "Acme"), serverClient("c3", "Zeta")});
    AppState &s = f.start(f.server.url());

    QQuickView view;
    QString error;
    // Required properties are filled from the roles of the same name, so the delegates depend on
    // the model's role names.
    std::unique_ptr<QObject> root = showQml(view, R"(
        import QtQuick
        import Marrowby.State
        ListView {
            width: 200; height: 400
            model: AppState.clientsProvider
            delegate: Text {
                required property string name
                required property string id
                width: 200; height: 20
                text: name
            }
        }
    )",
                                            error);
    QVERIFY2(root, qPrintable(error));
    auto *list = qobject_cast<QQuickItem *>(root.get());

    ClientListModel *model = s.clientsProvider();
    // Waits on the count that the view itself reports, so the rows have passed through the model
    // into QML.
    QVERIFY(waitUntil([&] { return list->property("count").toInt() == 2; }));
    QQuickItem *firstItem = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, firstItem), Q_ARG(int, 0));
    // Turns null when the delegate is destroyed. A bare pointer could not show that, and a new
    // item might even get the same address.
    QPointer<QQuickItem> first(firstItem);
    QVERIFY(first);
    QCOMPARE(first->property("text").toString(), QStringLiteral("Acme"));

    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    // Adds to the cache and does not replace it: the list grows from 2 to 3. Beta lies between
    // Acme and Zeta by name and by id alike, so it belongs in row 1.
    f.cacheClients({serverClient("c2", "Beta")});
    QVERIFY(waitUntil([&] { return list->property("count").toInt() == 3; }));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(inserted.count(), 1);
    // First and last row are both 1, so exactly one row came in, between the two that were there.
    QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    QCOMPARE(inserted.at(0).at(2).toInt(), 1);
    QQuickItem *again = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, again), Q_ARG(int, 0));
    // The delegate of the row that was there stays the same object.
    QVERIFY(first);
    QCOMPARE(again, first.data());
    // The count can already be 3 while the new row has no delegate yet, hence the null check
    // inside a second wait.
    QVERIFY(waitUntil([&] {
        QQuickItem *middle = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, middle), Q_ARG(int, 1));
        return middle && middle->property("text").toString() == QLatin1String("Beta");
    }));
    QCOMPARE(first->property("text").toString(), QStringLiteral("Acme"));
}

void TestListModels::jsonReadsAsQmlReadsIt_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("expected");
    // A null at the top becomes an invalid variant, but a null inside an object stays a value
    // holding nullptr, so its key isn't lost.
    QTest::newRow("null record") << "null" << QVariant();
    QTest::newRow("null inside") << R"({"a":null})" << QVariant(QVariantMap{{"a", QVariant::fromValue(nullptr)}});
    QTest::newRow("integer") << "42" << QVariant::fromValue(qint64(42));
    // This is 2^53 + 1, which a double can't hold; by way of a double it would come back as
    // 9007199254740992.
    QTest::newRow("large integer") << "9007199254740993" << QVariant::fromValue(qint64(9007199254740993LL));
    QTest::newRow("fraction") << "1.5" << QVariant(1.5);
    QTest::newRow("text") << R"("grüße")" << QVariant(QStringLiteral("grüße"));
    QTest::newRow("nested") << R"({"b":[true,{"c":"x"}],"a":[]})"
                            << QVariant(
                                   QVariantMap{{"a", QVariantList{}},
                                               {"b", QVariantList{true, QVariantMap{{"c", QStringLiteral("x")}}}}});
}

void TestListModels::jsonReadsAsQmlReadsIt() {
    QFETCH(QString, text);
    QFETCH(QVariant, expected);
    const QVariant value = state_detail::jsonToVariant(json::parse(text.toStdString()));
    QCOMPARE(value, expected);
    // Variants of different number types can compare equal, such as 42 as a double and as a
    // qint64, so the type is checked on its own.
    QCOMPARE(value.metaType(), expected.metaType());
}

// Values from QML turn into the JSON that Qt's own text for them parses to:
// whole doubles are integers, others stay doubles, what JSON can't hold is null.
void TestListModels::qmlValuesBecomeTheJsonQtWouldWrite_data() {
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<QString>("expected");
    QTest::newRow("whole double") << QVariant(2.0) << "2";
    QTest::newRow("fraction") << QVariant(1.5) << "1.5";
    // Whole, but beyond the largest 64-bit integer of about 9.22e18, so it has to stay a double.
    QTest::newRow("huge double") << QVariant(1e20) << "1e+20";
    QTest::newRow("large integer") << QVariant::fromValue(qint64(9007199254740993LL)) << "9007199254740993";
    // JSON has no way to write a NaN.
    QTest::newRow("not a number") << QVariant(std::nan("")) << "null";
    QTest::newRow("nested") << QVariant(QVariantMap{{"b", QVariantList{true, QVariant::fromValue(nullptr)}},
                                                    {"a", QStringLiteral("grüße")}})
                            << R"({"a":"grüße","b":[true,null]})";
    QTest::newRow("no value") << QVariant() << "null";
}

void TestListModels::qmlValuesBecomeTheJsonQtWouldWrite() {
    QFETCH(QVariant, value);
    QFETCH(QString, expected);
    const json converted = state_detail::variantToJson(value);
    const json wanted = json::parse(expected.toStdString());
    // The expected text is parsed and written out again, so only the content counts and not how
    // the row spells it.
    QCOMPARE(QString::fromStdString(converted.dump()), QString::fromStdString(wanted.dump()));
    // Compared apart from the text, so that an integer and a double can't pass for each other.
    QCOMPARE(converted.is_number_float(), wanted.is_number_float());
    QCOMPARE(converted.is_number_integer(), wanted.is_number_integer());
}

void TestListModels::aCachedPostListRedeliveredChangesOnlyChangedRows() {
    StateFixture f;
    const Instant at = Instant::fromUtc(2030, 5, 1, 8, 30);
    // The posts are a minute apart, which gives them a definite order by time: p1, p2, p3.
    f.cachePosts({postJson("p1", "one", at), postJson("p2", "two", at.plusSeconds(60)),
                  postJson("p3", "three", at.plusSeconds(120))});
    AppState &s = f.start(f.server.url());

    QQuickView view;
    QString error;
    // The text joins fields from several roles and from inside the record. For p1 it reads
    // "one|1|a1|0|true|t-p1": caption, number of targets, account, number of media, whether
    // published_at is null, and target id.
    std::unique_ptr<QObject> root = showQml(view, R"(
        import QtQuick
        import Marrowby.State
        ListView {
            width: 300; height: 400
            model: AppState.postsProvider({limit: 10})
            delegate: Text {
                required property var record
                required property var targets
                required property var media
                width: 300; height: 20
                text: record.caption + "|" + targets.length + "|" + targets[0].account_id + "|" + media.length
                      + "|" + (record.published_at === null) + "|" + record.targets[0].id
            }
        }
    )",
                                            error);
    QVERIFY2(root, qPrintable(error));
    auto *list = qobject_cast<QQuickItem *>(root.get());

    // Must ask for the same query as the QML source. The spies below then watch the very model
    // that the view shows.
    PostListModel *model = s.postsProvider(PostQuery{.limit = 10});
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Row 2 is the last one, so once it has a delegate the view is filled and the first state can
    // be read.
    QVERIFY(waitUntil([&] { return list->property("count").toInt() == 3 && delegateAt(list, 2); }));
    QCOMPARE(delegateAt(list, 0)->property("text").toString(), QStringLiteral("one|1|a1|0|true|t-p1"));
    QCOMPARE(delegateAt(list, 2)->property("text").toString(), QStringLiteral("three|1|a1|0|true|t-p3"));
    QCOMPARE(model->items().value(1).caption, QStringLiteral("two"));
    QPointer<QQuickItem> first(delegateAt(list, 0)), third(delegateAt(list, 2));

    // Attached only after the first rows have arrived, so that filling the list is not counted.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy structure(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
    // One batch: two posts written again as they were, one with a new caption.
    f.cachePosts({postJson("p1", "one", at), postJson("p2", "two again", at.plusSeconds(60)),
                  postJson("p3", "three", at.plusSeconds(120))});
    // Waits for the text on screen. By then the model has taken in the whole batch, and the counts
    // below cover all three posts.
    QVERIFY(waitUntil([&] { return delegateAt(list, 1)->property("text").toString().startsWith("two again|"); }));
    // The two posts written back unchanged must not be reported, although they came in the same
    // batch.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(structure.count() + inserted.count() + removed.count() + moved.count(), 0);
    QCOMPARE(model->items().value(1).caption, QStringLiteral("two again"));
    // The rows that did not change kept their delegates and what they show.
    QVERIFY(first && third);
    QCOMPARE(delegateAt(list, 0), first.data());
    QCOMPARE(first->property("text").toString(), QStringLiteral("one|1|a1|0|true|t-p1"));
    QCOMPARE(third->property("text").toString(), QStringLiteral("three|1|a1|0|true|t-p3"));
    // The nested record has to follow the change too, not only the items and the delegate.
    QCOMPARE(model->get(1).value(QStringLiteral("record")).toMap().value(QStringLiteral("caption")).toString(),
             QStringLiteral("two again"));
}

void TestListModels::aRedeliveredClientListChangesOnlyChangedRows_data() {
    QTest::addColumn<qsizetype>("offThreadRows");
    // Keeps the threshold as it is, for which four clients are a short list.
    QTest::newRow("short list, decoded here") << Repository::offThreadDecodeRows;
    // With a threshold of 1 the same four clients count as a long list. Both rows run the same
    // checks, so the result can't depend on where the decoding happens.
    QTest::newRow("long list, decoded on the pool") << qsizetype(1);
}

void TestListModels::aRedeliveredClientListChangesOnlyChangedRows() {
    QFETCH(qsizetype, offThreadRows);
    const qsizetype offThreadBefore = Repository::offThreadDecodeRows;
    Repository::offThreadDecodeRows = offThreadRows;
    // The threshold is static and would leak into later tests. The guard also runs when a failed
    // check returns early, and since it is declared before the fixture, it runs after the fixture
    // is gone.
    auto restore = qScopeGuard([&] { Repository::offThreadDecodeRows = offThreadBefore; });
    StateFixture f;
    // Only Beta is archived, so one list has four rows and the other three. Cove is row 2 in the
    // first and row 1 in the second, which shows that each model reports its own row numbers.
    const QList<json> clients{serverClient("c1", "Acme"), serverClient("c2", "Beta", true), serverClient("c3", "Cove"),
                              serverClient("c4", "Dune")};
    f.cacheClients(clients);
    AppState &s = f.start(f.server.url());

    QQuickView view;
    QString error;
    // Two lists over two models fed from the same cached clients. The aliases let the test reach
    // both from the root object.
    std::unique_ptr<QObject> root = showQml(view, R"(
        import QtQuick
        import Marrowby.State
        Column {
            property alias all: all
            property alias active: active
            ListView {
                id: all
                width: 200; height: 200
                model: AppState.clientsProvider
                delegate: Text {
                    required property var record
                    required property string initials
                    width: 200; height: 20
                    text: record.name + "|" + initials + "|" + record.archived
                }
            }
            ListView {
                id: active
                width: 200; height: 200
                model: AppState.activeClientsProvider
                delegate: Text {
                    required property string name
                    width: 200; height: 20
                    text: name
                }
            }
        }
    )",
                                            error);
    QVERIFY2(root, qPrintable(error));
    auto *all = root->property("all").value<QQuickItem *>();
    auto *active = root->property("active").value<QQuickItem *>();
    QVERIFY(all && active);
    // The highest row of each list: 3 for all clients, 2 for the active ones.
    QVERIFY(waitUntil([&] { return delegateAt(all, 3) && delegateAt(active, 2); }));
    QCOMPARE(delegateAt(all, 1)->property("text").toString(), QStringLiteral("Beta|BE|true"));
    QCOMPARE(delegateAt(active, 1)->property("text").toString(), QStringLiteral("Cove"));
    QPointer<QQuickItem> first(delegateAt(all, 0)), last(delegateAt(all, 3));

    ClientListModel *model = s.clientsProvider();
    ClientListModel *activeModel = s.activeClientsProvider();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy activeChanged(activeModel, &QAbstractItemModel::dataChanged);
    QSignalSpy structure(model, &QAbstractItemModel::layoutChanged);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy moved(model, &QAbstractItemModel::rowsMoved);
    QSignalSpy activeInserted(activeModel, &QAbstractItemModel::rowsInserted);
    // The list written again as it was, then once more with one name changed.
    f.cacheClients(clients);
    QList<json> renamed = clients;
    // Only the name changes; id and position stay, so no row has to move.
    renamed[2] = serverClient("c3", "Cove Two");
    f.cacheClients(renamed);
    QVERIFY(waitUntil([&] { return delegateAt(active, 1)->property("text").toString() == "Cove Two"; }));
    // Two whole lists were written, but the first equalled what was cached, so the one signal
    // belongs to the new name.
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 2);
    QCOMPARE(activeChanged.count(), 1);
    QCOMPARE(activeChanged.at(0).at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(structure.count() + inserted.count() + removed.count() + moved.count() + activeInserted.count(), 0);
    // The initials are worked out afresh from the new name: "Cove Two" gives CT, while a single
    // word such as "Beta" gives its first two letters, BE.
    QCOMPARE(delegateAt(all, 2)->property("text").toString(), QStringLiteral("Cove Two|CT|false"));
    QVERIFY(first && last);
    QCOMPARE(delegateAt(all, 0), first.data());
    QCOMPARE(first->property("text").toString(), QStringLiteral("Acme|AC|false"));
    QCOMPARE(last->property("text").toString(), QStringLiteral("Dune|DU|false"));
    QCOMPARE(model->get(2).value(QStringLiteral("record")).toMap().value(QStringLiteral("name")).toString(),
             QStringLiteral("Cove Two"));
}

void TestListModels::aPostListNoViewShowsIsReleasedUntilShownAgain() {
    const int grace = AppState::unheldListMs;
    // The delay before an unheld list lets go. At 0 the test needn't sit out the usual one; the
    // guard restores it for the tests that follow.
    AppState::unheldListMs = 0;
    auto restore = qScopeGuard([grace] { AppState::unheldListMs = grace; });
    StateFixture f;
    const Instant at = Instant::fromUtc(2030, 5, 1, 8, 30);
    f.cachePosts({postJson("p1", "one", at), postJson("p2", "two", at.plusSeconds(60))});
    AppState &s = f.start(f.server.url());

    QQuickView view;
    QString error;
    // Switching the Loader off destroys the ListView and switching it on makes a new one, which is
    // how the test hides and shows the list.
    std::unique_ptr<QObject> root = showQml(view, R"(
        import QtQuick
        import Marrowby.State
        Item {
            width: 300; height: 400
            property alias shown: loader.active
            Loader {
                id: loader
                anchors.fill: parent
                sourceComponent: ListView {
                    objectName: "list"
                    model: AppState.postsProvider({limit: 10})
                    delegate: Text { required property string caption; width: 300; height: 20; text: caption }
                }
            }
        }
    )",
                                            error);
    QVERIFY2(root, qPrintable(error));
    // Asking for the model does not hold it. Only the view does, or the release below would never
    // come.
    PostListModel *model = s.postsProvider(PostQuery{.limit = 10});
    auto shownCount = [&] {
        auto *list = root->findChild<QQuickItem *>(QStringLiteral("list"));
        // -1 stands for no list at all, which keeps it apart from a list that has 0 rows.
        return list ? list->property("count").toInt() : -1;
    };
    QVERIFY(waitUntil([&] { return shownCount() == 2; }));
    QVERIFY(model->isHeld());

    // Nothing shows it: its rows go, the entry stays.
    root->setProperty("shown", false);
    QVERIFY(waitUntil([&] { return model->isReleased(); }));
    QCOMPARE(model->count(), 0);
    // Null, not an empty list: a released model has no answer, which differs from an answer
    // without posts.
    QVERIFY(!model->current());

    // Shown again: it reads the cache afresh, with what changed meanwhile.
    f.cachePosts({postJson("p3", "three", at.plusSeconds(120))});
    root->setProperty("shown", true);
    // The third post was written while the model was released, so a count of 3 shows a new read
    // and not the old rows brought back.
    QVERIFY(waitUntil([&] { return shownCount() == 3; }));
    QVERIFY(!model->isReleased());
    QCOMPARE(model->items().value(2).caption, QStringLiteral("three"));
    // The entry outlives its rows, so pointers to the model stay good across a release.
    QCOMPARE(s.postsProvider(PostQuery{.limit = 10}), model);
}

// A calendar page's days that nobody holds stop following the cache but
// keep what they read, so a page shown again draws at once and then reads
// what changed meanwhile.
void TestListModels::calendarDaysLetGoKeepTheirDaysUntilHeldAgain() {
    const int grace = AppState::unheldListMs;
    AppState::unheldListMs = 0;
    auto restore = qScopeGuard([grace] { AppState::unheldListMs = grace; });
    StateFixture f;
    const Instant day = Instant::fromUtc(2030, 5, 1);
    f.cachePosts({postJson("p1", "one", day.plusSeconds(3600))});
    AppState &s = f.start(f.server.url());
    // The two bounds are 86400 seconds apart, a single day, so the result is read at index 0
    // throughout.
    const PostDaysFilter filter{.bounds = {day, day.plusSeconds(86400)}, .firstPosts = 3};
    PostDaysEntry *days = s.postDaysProvider(filter);
    // Asking for the entry reads nothing yet; the first hold() sets that off.
    QVERIFY(!days->current());
    days->hold();
    QVERIFY(waitUntil([&] { return days->current() && days->current()->value(0).count == 1; }));
    QCOMPARE(days->current()->value(0).first.value(0).caption, QStringLiteral("one"));

    days->unhold();
    // Letting go happens later, from the event loop. Writing p2 before that could still reach the
    // entry and spoil the check on its old count.
    QVERIFY(waitUntil([&] { return !days->isWatching(); }));
    f.cachePosts({postJson("p2", "two", day.plusSeconds(7200))});
    // A read asked for after the write has seen it; one of the entry let
    // go would have come before.
    PostDaysFilter other = filter;
    // A different limit makes a different filter, and so an entry of its own. The limit bounds the
    // posts handed over, not the count, which still reaches 2 below.
    other.firstPosts = 1;
    PostDaysEntry *later = s.postDaysProvider(other);
    later->hold();
    QVERIFY(waitUntil([&] { return later->current() && later->current()->value(0).count == 2; }));
    later->unhold();
    // The cache holds two posts by now, but the entry that was let go still shows the one it had
    // read.
    QCOMPARE(days->current()->value(0).count, 1);

    QCOMPARE(s.postDaysProvider(filter), days);
    // The same entry is held again. Its old days are there from the start, so the wait can read
    // current() without a null check.
    days->hold();
    QVERIFY(waitUntil([&] { return days->current()->value(0).count == 2; }));
    // Pairs with the second hold(), as each hold in this test has its own unhold.
    days->unhold();
}

QTEST_MAIN(TestListModels)
#include "tst_list_models.moc"
