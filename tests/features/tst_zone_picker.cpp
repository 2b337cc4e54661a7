/*
 * Tests the time zone picker from its list rules up to its view. The static functions decide which
 * zone names are offered and whether a name matches a query; the model applies them to the
 * system's zone database and marks the row of the current zone. The last test loads the QML view,
 * types a search key by key, clicks the remaining row and checks the signals sent out. Names are
 * stored with underscores but shown and searched with spaces, a difference many of the checks turn
 * on. What the database holds varies between systems, so most checks against it test properties or
 * single well-known names.
 */
#include "base/view_urls.h"
#include "features/clients/zone_picker.h"
#include "support/fail_on_warnings.h"
#include "ui/user_input.h"

#include <QAbstractItemModelTester>
#include <QQmlApplicationEngine>
#include <QQmlEngine>
#include <QQmlIncubationController>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

namespace {

// Reads the stored names in row order, so comparing two results also compares the order.
QStringList rows(const ZonePickerState &model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.nameAt(row));
    return out;
}

// Goes through the role a delegate would read. It returns a list so that a second marked row, or
// none, shows up in the comparison.
QStringList currentRows(const ZonePickerState &model) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        if (model.data(model.index(row), ZonePickerState::CurrentRole).toBool())
            out.append(model.nameAt(row));
    return out;
}

}  // namespace

class TestZonePicker : public QObject {
    Q_OBJECT
private slots:
    void init() { fake::failOnWarnings(); }
    void offeredFrom_data() {
        QTest::addColumn<QStringList>("ids");
        QTest::addColumn<QStringList>("offered");
        // Of the eight ids, "EST" and "UTC+01:00" have no region part, and "Etc/UTC" and
        // "Etc/GMT+5" lie in Etc. The three regional names remain, sorted, with a single "UTC" at
        // its sorted place.
        QTest::newRow("aliases and Etc zones left out, UTC added once")
            << QStringList{"Europe/Berlin",
                           "EST",
                           "Etc/UTC",
                           "UTC",
                           "Etc/GMT+5",
                           "America/New_York",
                           "America/Argentina/Buenos_Aires",
                           "UTC+01:00"}
            << QStringList{"America/Argentina/Buenos_Aires", "America/New_York", "Europe/Berlin", "UTC"};
        // Plain code order puts '-' before '_' before letters, hence Port-au-Prince,
        // Port_of_Spain, Porto_Velho. '/' also sorts before letters, so Indiana/Knox precedes
        // Indianapolis. A locale-aware sort could order these differently.
        QTest::newRow("character-code order")
            << QStringList{"America/Porto_Velho", "America/Port_of_Spain", "America/Port-au-Prince",
                           "America/Indianapolis", "America/Indiana/Knox"}
            << QStringList{"America/Indiana/Knox",  "America/Indianapolis", "America/Port-au-Prince",
                           "America/Port_of_Spain", "America/Porto_Velho",  "UTC"};
        // UTC does not depend on the input: it is offered even when no ids are given.
        QTest::newRow("empty database") << QStringList{} << QStringList{"UTC"};
    }
    void offeredFrom() {
        QFETCH(QStringList, ids);
        QFETCH(QStringList, offered);
        // Zone ids are passed as byte arrays, the form in which QTimeZone lists them.
        QList<QByteArray> raw;
        for (const QString &id : ids)
            raw.append(id.toUtf8());
        QCOMPARE(ZonePickerState::offeredFrom(raw), offered);
    }

    // Checks rules rather than a fixed list, because the installed zone database differs between
    // systems.
    void offeredFromTheDatabase() {
        const QStringList &all = ZonePickerState::offeredZones();
        QVERIFY(all.contains(QStringLiteral("America/New_York")));
        QVERIFY(all.contains(QStringLiteral("UTC")));
        for (const QString &name : all) {
            QVERIFY2(name.contains(u'/') || name == QStringLiteral("UTC"), qPrintable(name));
            QVERIFY2(!name.startsWith(QStringLiteral("Etc/")), qPrintable(name));
        }
        // Strictly ascending, which rules out duplicates as well as disorder.
        for (qsizetype i = 1; i < all.size(); ++i)
            QVERIFY(all[i - 1] < all[i]);
    }

    void filter_data() {
        QTest::addColumn<QString>("query");
        QTest::addColumn<QStringList>("included");
        QTest::addColumn<QStringList>("excluded");
        QTest::addColumn<int>("count");  // -1: not checked
        // The cast is needed: the column is declared as int, and Qt Test rejects a value of
        // another type such as qsizetype.
        QTest::newRow("empty lists every zone") << "" << QStringList{"UTC", "America/New_York"} << QStringList{}
                                                << int(ZonePickerState::offeredZones().size());
        QTest::newRow("space finds the underscore name")
            << "new york" << QStringList{"America/New_York"} << QStringList{} << -1;
        QTest::newRow("case does not matter") << "NEW York" << QStringList{"America/New_York"} << QStringList{} << -1;
        // Matching runs against the shown text "America/New York", which has no underscore left in
        // it.
        QTest::newRow("underscore finds nothing") << "new_york" << QStringList{} << QStringList{} << 0;
        // "America/New York" ends right after the k, so a query with a space after "york" cannot
        // match it unless the query were trimmed.
        QTest::newRow("trailing space is kept") << "york " << QStringList{} << QStringList{"America/New_York"} << -1;
        QTest::newRow("region part") << "america/" << QStringList{"America/New_York"}
                                     << QStringList{"Europe/Berlin", "UTC"} << -1;
        QTest::newRow("utc") << "utc" << QStringList{"UTC"} << QStringList{} << -1;
        QTest::newRow("nothing") << "zzzz" << QStringList{} << QStringList{} << 0;
    }
    void filter() {
        QFETCH(QString, query);
        QFETCH(QStringList, included);
        QFETCH(QStringList, excluded);
        QFETCH(int, count);
        ZonePickerState model;
        model.setQuery(query);
        const QStringList shown = rows(model);
        for (const QString &name : included)
            QVERIFY2(shown.contains(name), qPrintable(name));
        for (const QString &name : excluded)
            QVERIFY2(!shown.contains(name), qPrintable(name));
        if (count >= 0)
            QCOMPARE(shown.size(), count);
        // The count property has to agree with the rows after a query change.
        QCOMPARE(model.property("count").toInt(), shown.size());
    }

    // Typing and deleting changes the rows by inserts and removals that keep
    // the model consistent and always equal to a fresh filter.
    void typingKeepsRowsConsistent() {
        ZonePickerState model;
        // Watches the insert and remove signals and turns any inconsistency in the model into a
        // test failure.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // The steps cover narrowing ("am" to "ame"), widening ("amer" to "am"), switching to
        // another set ("am" to "e") and dropping to no rows ("zzzz").
        for (const char *query :
             {"a", "am", "ame", "amer", "am", "e", "eu", "europe/b", "", "s", "sa", "zzzz", "", "u"}) {
            model.setQuery(query);
            QStringList expected;
            for (const QString &name : ZonePickerState::offeredZones())
                if (ZonePickerState::matches(name, query))
                    expected.append(name);
            QCOMPARE(rows(model), expected);
        }
        // A reset would also give the right rows, but an attached list would then rebuild its
        // delegates and lose its position.
        QCOMPARE(resets.count(), 0);
    }

    void rowsShowSpacesAndKeepStoredNames() {
        ZonePickerState model;
        model.setQuery(QStringLiteral("new york"));
        // indexOf() gives -1 for a missing name, so the row is checked before it is used as an
        // index.
        const int row = int(rows(model).indexOf(QStringLiteral("America/New_York")));
        QVERIFY(row >= 0);
        const QModelIndex at = model.index(row);
        QCOMPARE(model.data(at, ZonePickerState::LabelRole).toString(), QStringLiteral("America/New York"));
        QCOMPARE(model.data(at, ZonePickerState::NameRole).toString(), QStringLiteral("America/New_York"));
        // QML delegates find a role by this name, so renaming it breaks them without a compile
        // error.
        QCOMPARE(model.roleNames().value(ZonePickerState::NameRole), QByteArray("name"));
    }

    // A zone that is not offered marks no row. Moving to Lisbon then reports one changed row, and
    // moving on to UTC reports two more, the unmarked and the marked one, which makes three.
    void checkMark() {
        ZonePickerState model;
        model.setZone(QStringLiteral("Etc/UTC"));  // not offered
        QCOMPARE(currentRows(model), QStringList{});

        // Created after the first setZone(), so its count starts with the change to Lisbon.
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setZone(QStringLiteral("Europe/Lisbon"));
        QCOMPARE(currentRows(model), QStringList{"Europe/Lisbon"});
        QCOMPARE(changed.count(), 1);
        model.setZone(QStringLiteral("UTC"));
        QCOMPARE(currentRows(model), QStringList{"UTC"});
        QCOMPARE(changed.count(), 3);  // the old row and the new one
    }

    void viewPicksAndCancels() {
        QQuickView view;
        view.engine()->addImportPath(QStringLiteral("qrc:/qt/qml"));  // the kit's QML types
        // Initial properties take effect when the root object is created, so they must be set
        // before setSource().
        view.setInitialProperties({{QStringLiteral("zone"), QStringLiteral("America/New_York")}});
        view.setSource(views::url(QStringLiteral("Clients"), QStringLiteral("ZonePicker")));
        QVERIFY2(view.status() == QQuickView::Ready, qPrintable(QDebug::toString(view.errors())));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QQuickItem *root = view.rootObject();
        // These signals are declared in QML and have no C++ member to point to, so the string form
        // is used.
        QSignalSpy picked(root, SIGNAL(picked(QString)));
        QSignalSpy cancelled(root, SIGNAL(cancelled()));

        auto *search = root->findChild<QObject *>(QStringLiteral("searchField"));
        QVERIFY(search);
        // The field has to take the focus by itself, as the test types without clicking into it.
        QVERIFY(search->property("activeFocus").toBool());
        // Typed as a person types: the list is drawn, and the rows below the
        // window made, between two keys.
        int frames = 0;
        // With a threaded render loop this signal comes from the render thread. Naming this as the
        // context makes the lambda run on the test's thread, where frames is read.
        connect(&view, &QQuickWindow::frameSwapped, this, [&] { ++frames; });
        // Settled means that a newer frame than the given one was shown and no delegate is still
        // being created in the background.
        auto settledAfter = [&](int before) {
            return QTest::qWaitFor(
                [&] { return frames > before && view.engine()->incubationController()->incubatingObjectCount() == 0; });
        };
        // The count is taken before the update is requested, or a quick frame could be counted as
        // an old one and the wait would time out.
        int before = frames;
        view.update();
        QVERIFY(settledAfter(before));
        for (const QChar c : QStringLiteral("new york")) {
            before = frames;
            input::type(&view, c);
            QVERIFY(settledAfter(before));
        }
        QCOMPARE(search->property("text").toString(), QStringLiteral("new york"));
        auto *list = root->findChild<QQuickItem *>(QStringLiteral("zoneList"));
        QVERIFY(list);
        QTRY_COMPARE(list->property("count").toInt(), 1);

        // The list lays its rows out again on its next polish.
        QQuickItem *row = nullptr;
        // Called by name, as the list is known here just as a QQuickItem. Until the delegate
        // exists the result is null and the text empty, so the check below retries; row keeps the
        // item found for the lines after it.
        const auto firstRow = [&] {
            QMetaObject::invokeMethod(list, "itemAtIndex", Q_RETURN_ARG(QQuickItem *, row), Q_ARG(int, 0));
            return row ? row->property("text").toString() : QString();
        };
        QTRY_COMPARE(firstRow(), QStringLiteral("America/New York"));
        // The current zone came in through the view's initial properties.
        QVERIFY(row->property("current").toBool());
        // Sends the row's signal directly, without depending on its position in the window. The
        // picked value is the stored name with its underscore, not the text shown.
        QMetaObject::invokeMethod(row, "clicked");
        QCOMPARE(picked.count(), 1);
        QCOMPARE(picked[0][0].toString(), QStringLiteral("America/New_York"));

        auto *cancel = root->findChild<QObject *>(QStringLiteral("cancelButton"));
        QVERIFY(cancel);
        QMetaObject::invokeMethod(cancel, "clicked");
        QCOMPARE(cancelled.count(), 1);
        QCOMPARE(picked.count(), 1);
    }
};

// Provides the GUI application object that QQuickView needs. The included moc output belongs to
// the class declared above.
QTEST_MAIN(TestZonePicker)
#include "tst_zone_picker.moc"
