#include "data/version_table.h"

#include <QHash>
#include <QRandomGenerator>
#include <QTest>

class TestVersionTable : public QObject {
    Q_OBJECT

private slots:
    void insertOverwriteRemove() {
        VersionTable t;
        QVERIFY(!t.contains("p1"));
        QVERIFY(!t.remove(u"p1"));
        t.insert(u"p1", 3);
        t.insert(u"", 7);  // an empty id is an id like any other
        t.insert(u"p1", 5);
        QCOMPARE(t.size(), 2);
        QCOMPARE(t.value("p1"), 5);
        QCOMPARE(t.value(""), 7);
        QCOMPARE(t.value("p2", -1), -1);
        QVERIFY(t.remove(u"p1"));
        QVERIFY(!t.contains("p1"));
        QCOMPARE(t.value(""), 7);
        QVERIFY(!t.remove(u"p1"));
    }

    // Random inserts, overwrites and removals, checked against QHash after
    // every step's batch: this walks the table through growth, removals in
    // the middle of probe runs (including runs that wrap past the last slot)
    // and the text buffer's compaction.
    void matchesAHashUnderChurn_data() {
        QTest::addColumn<int>("idRange");
        QTest::addColumn<int>("removePercent");
        QTest::newRow("few ids, many collisions of runs") << 40 << 45;
        QTest::newRow("growth with some removals") << 20000 << 20;
        QTest::newRow("mostly removals") << 3000 << 70;
    }
    void matchesAHashUnderChurn() {
        QFETCH(int, idRange);
        QFETCH(int, removePercent);
        QRandomGenerator random(idRange);
        VersionTable table;
        QHash<QString, int> expected;
        for (int step = 0; step < 40000; ++step) {
            const QString id = QStringLiteral("post-%1").arg(random.bounded(idRange));
            if (int(random.bounded(100)) < removePercent) {
                QCOMPARE(table.remove(id), expected.remove(id));
            } else {
                const int version = int(random.bounded(1000));
                table.insert(id, version);
                expected.insert(id, version);
            }
            if (step % 4000 == 3999 || step < 200) {
                QCOMPARE(table.size(), expected.size());
                for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                    QCOMPARE(table.find(it.key()), std::optional<int>(it.value()));
                for (int n = 0; n < idRange; n += 1 + idRange / 500) {
                    const QString probe = QStringLiteral("post-%1").arg(n);
                    QCOMPARE(table.contains(probe), expected.contains(probe));
                }
            }
        }
    }
};

QTEST_GUILESS_MAIN(TestVersionTable)
#include "tst_version_table.moc"
