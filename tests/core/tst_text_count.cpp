/*
 * Checks how long a text counts on X and on Instagram, what limits apply and what a batch of posts
 * costs on X. A row of count_data() holds a text with its two expected lengths, and count()
 * compares them with countFor() and, for X, with xWeightedLength() too. On X a character weighs 1
 * or 2 and a link 23, whatever its length; Instagram counts code points. Sums in the link rows are
 * written in the order of the text, so 6 + 23 + 4 is the text before, the link and the text after.
 */
#include "base/text_count.h"

#include <QTest>

class TestTextCount : public QObject {
    Q_OBJECT

private slots:
    void patternSource() { QCOMPARE(std::size(text_count::urlSource) - 1, std::size_t(87)); }

    void count_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("x");
        QTest::addColumn<int>("instagram");
        const QString wave = QString::fromUcs4(U"\U0001F44B");
        QTest::newRow("empty") << "" << 0 << 0;
        QTest::newRow("ascii") << "hello world" << 11 << 11;
        QTest::newRow("cjk") << QString::fromUtf8("日本語") << 6 << 3;
        QTest::newRow("emoji outside the basic plane") << wave << 2 << 1;
        QTest::newRow("latin-1 letter") << QString::fromUtf8("café") << 4 << 4;
        QTest::newRow("em dash weighs 1") << QString::fromUtf8("word—") << 5 << 5;
        QTest::newRow("ellipsis weighs 2") << QString::fromUtf8("word…") << 6 << 5;
        // The characters straddle the edges of the ranges that weigh 1: U+10FF weighs 1 and U+1100
        // weighs 2, U+200D 1 and U+200E 2, U+2037 1 and U+2038 2.
        QTest::newRow("range bounds") << QString::fromUtf8("\u10FF\u1100\u200D\u200E\u2010\u201F\u2032\u2037\u2038")
                                      << 1 + 2 + 1 + 2 + 1 + 1 + 1 + 1 + 2 << 9;
        QTest::newRow("link counts 23") << "Hello https://example.com/a/very/long/path?q=1 now" << 6 + 23 + 4 << 50;
        QTest::newRow("link in capitals") << "Hello HTTPS://EXAMPLE.COM/X now" << 6 + 23 + 4 << 31;
        QTest::newRow("bare domain") << "see tamber.app/p/1 ok" << 4 + 23 + 3 << 21;
        QTest::newRow("bare domain in capitals") << "SEE WWW.EXAMPLE.ORG" << 4 + 23 << 19;
        QTest::newRow("e-mail domain is no link") << "mail me@example.com" << 19 << 19;
        QTest::newRow("domain after an underscore is no link") << "snake_example.com" << 17 << 17;
        QTest::newRow("ending only begins the label") << "visit example.comxxxx" << 6 + 23 + 4 << 21;
        QTest::newRow("full stop after a domain") << "Go to example.io." << 6 + 23 + 1 << 17;
        QTest::newRow("two links") << "a.co b.me" << 23 + 1 + 23 << 9;
        QTest::newRow("no-break space ends a link") << QString::fromUtf8("https://a.b\u00A0x") << 23 + 1 + 1 << 13;
        QTest::newRow("ideographic space ends a link") << QString::fromUtf8("https://a.b\u3000x") << 23 + 2 + 1 << 13;
        // The sign folds to k when case is ignored, which would make one link of 23. It has to
        // stay outside the link with its weight of 2.
        QTest::newRow("Kelvin sign is not a letter k") << QString::fromUtf8("\u212Aa.com") << 2 + 23 << 6;
        QTest::newRow("lone surrogate") << QString(QChar(0xD83D)) + " https://a.io" << 2 + 1 + 23 << 14;
        QTest::newRow("lone surrogate inside a link")
            << QStringLiteral("https://a.io/") + QChar(0xDC00) + QStringLiteral(" x") << 23 + 1 + 1 << 16;
    }

    void count() {
        QFETCH(QString, text);
        QFETCH(int, x);
        QFETCH(int, instagram);
        QCOMPARE(text_count::countFor("x", text), x);
        QCOMPARE(text_count::xWeightedLength(text), x);
        QCOMPARE(text_count::countFor("instagram", text), instagram);
    }

    void limits() {
        QCOMPARE(text_count::limitFor("x"), 280);
        QCOMPARE(text_count::limitFor("instagram"), 2200);
        QCOMPARE(text_count::limitFor("X"), 2200);
        QCOMPARE(text_count::limitFor(""), 2200);
    }

    void cost() {
        // One post with a link at 0.20 and two without at 0.015 each.
        QVERIFY(qFuzzyCompare(text_count::estimateXCost({"read https://a.io", "plain", "also plain"}), 0.23));
        QVERIFY(qFuzzyCompare(text_count::estimateXCost({"EXAMPLE.NET"}), 0.20));
        QVERIFY(qFuzzyCompare(text_count::estimateXCost({"me@example.net"}), 0.015));
        QCOMPARE(text_count::estimateXCost({}), 0.0);
    }
};

QTEST_GUILESS_MAIN(TestTextCount)
#include "tst_text_count.moc"
