#include "state/state_fixture.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickView>
#include <QtTest>

using namespace fake;

namespace {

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
    void rowDiffsReachEveryOrder_data();
    void rowDiffsReachEveryOrder();
    void aChangedRecordChangesOnlyItsRow();
    void rolesStartAfterUserRole();
    void aCachedClientInsertsOneDelegateInQml();
};

void TestListModels::rowDiffsReachEveryOrder_data() {
    QTest::addColumn<QStringList>("before");
    QTest::addColumn<QStringList>("after");
    QTest::addColumn<int>("inserted");
    QTest::addColumn<int>("removed");
    QTest::addColumn<int>("moved");
    QTest::newRow("first value") << QStringList{} << QStringList{"a", "b", "c"} << 3 << 0 << 0;
    QTest::newRow("insert in the middle") << QStringList{"a", "c"} << QStringList{"a", "b", "c"} << 1 << 0 << 0;
    QTest::newRow("remove two apart") << QStringList{"a", "b", "c", "d"} << QStringList{"b", "d"} << 0 << 2 << 0;
    QTest::newRow("remove all") << QStringList{"a", "b"} << QStringList{} << 0 << 2 << 0;
    QTest::newRow("move last to front") << QStringList{"a", "b", "c"} << QStringList{"c", "a", "b"} << 0 << 0 << 1;
    QTest::newRow("reverse") << QStringList{"a", "b", "c", "d"} << QStringList{"d", "c", "b", "a"} << 0 << 0 << 3;
    QTest::newRow("mixed") << QStringList{"a", "b", "c", "d"} << QStringList{"e", "d", "b", "f"} << 2 << 2 << 1;
    QTest::newRow("repeated id") << QStringList{"a"} << QStringList{"a", "b", "a"} << 2 << 0 << 0;
    QTest::newRow("repeat dropped") << QStringList{"a", "b", "a"} << QStringList{"a", "b"} << 0 << 1 << 0;
}

void TestListModels::rowDiffsReachEveryOrder() {
    QFETCH(QStringList, before);
    QFETCH(QStringList, after);
    QFETCH(int, inserted);
    QFETCH(int, removed);
    QFETCH(int, moved);
    ClientListModel model;
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
    if (!before.isEmpty())
        model.setItems(clientsOf(before));
    QCOMPARE(idsOf(model), before);

    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    QSignalSpy ins(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy rem(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy mov(&model, &QAbstractItemModel::rowsMoved);
    model.setItems(clientsOf(after));
    QCOMPARE(idsOf(model), after);
    QCOMPARE(reset.count(), 0);
    auto rows = [](const QSignalSpy &spy) {
        int n = 0;
        for (const auto &args : spy)
            n += args.at(2).toInt() - args.at(1).toInt() + 1;
        return n;
    };
    QCOMPARE(rows(ins), inserted);
    QCOMPARE(rows(rem), removed);
    QCOMPARE(mov.count(), moved);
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
    next[1].name = QStringLiteral("Renamed");
    model.setItems(next);
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QModelIndex>().row(), 1);
    QCOMPARE(model.get(1).value(QStringLiteral("name")).toString(), QStringLiteral("Renamed"));
    QCOMPARE(ins.count() + rem.count() + count.count(), 0);
    // The same list again changes nothing.
    model.setItems(next);
    QCOMPARE(changed.count(), 1);
}

void TestListModels::rolesStartAfterUserRole() {
    PostListModel posts;
    const QHash<int, QByteArray> roles = posts.roleNames();
    QCOMPARE(roles.value(Qt::UserRole + 1), QByteArray("id"));
    QVERIFY(!roles.contains(Qt::UserRole));
    const Instant at = Instant::fromUtc(2030, 5, 1, 8, 30);
    posts.setItems({Post::fromJson(serverPost("p1", "c1", "scheduled", 3, at, at))});
    const QVariantMap row = posts.get(0);
    QCOMPARE(row.value(QStringLiteral("status")).toString(), QStringLiteral("scheduled"));
    QCOMPARE(row.value(QStringLiteral("version")).toInt(), 3);
    QCOMPARE(row.value(QStringLiteral("scheduledAt")).toDateTime(), at.toDateTime());
    QVERIFY(!row.value(QStringLiteral("publishedAt")).toDateTime().isValid());
    QCOMPARE(row.value(QStringLiteral("record")).toMap().value(QStringLiteral("id")).toString(), QStringLiteral("p1"));
    QCOMPARE(posts.indexOf(QStringLiteral("p1")), 0);
    QCOMPARE(posts.indexOf(QStringLiteral("p2")), -1);
}

void TestListModels::aCachedClientInsertsOneDelegateInQml() {
    StateFixture f;
    f.cacheClients({serverClient("c1", "Acme"), serverClient("c3", "Zeta")});
    AppState &s = f.start(f.server.url());

    QQuickView view;
    view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));
    QQmlComponent component(view.engine());
    component.setData(R"(
        import QtQuick
        import Marrowby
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
                      QUrl(QStringLiteral("qrc:/state_test.qml")));
    QScopedPointer<QObject> root(component.create());
    QVERIFY2(root, qPrintable(component.errorString()));
    auto *list = qobject_cast<QQuickItem *>(root.get());
    view.setContent(QUrl(), &component, root.get());
    view.show();

    ClientListModel *model = s.clientsProvider();
    QVERIFY(waitUntil([&] { return list->property("count").toInt() == 2; }));
    QQuickItem *firstItem = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, firstItem), Q_ARG(int, 0));
    QPointer<QQuickItem> first(firstItem);
    QVERIFY(first);
    QCOMPARE(first->property("text").toString(), QStringLiteral("Acme"));

    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);
    f.cacheClients({serverClient("c2", "Beta")});
    QVERIFY(waitUntil([&] { return list->property("count").toInt() == 3; }));
    QCOMPARE(reset.count(), 0);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    QCOMPARE(inserted.at(0).at(2).toInt(), 1);
    QQuickItem *again = nullptr;
    QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, again), Q_ARG(int, 0));
    // The delegate of the row that was there stays the same object.
    QVERIFY(first);
    QCOMPARE(again, first.data());
    QVERIFY(waitUntil([&] {
        QQuickItem *middle = nullptr;
        QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, middle), Q_ARG(int, 1));
        return middle && middle->property("text").toString() == QLatin1String("Beta");
    }));
    QCOMPARE(first->property("text").toString(), QStringLiteral("Acme"));
}

QTEST_MAIN(TestListModels)
#include "tst_list_models.moc"
