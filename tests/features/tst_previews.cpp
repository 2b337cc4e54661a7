/*
 * Checks the text and size rules behind the post mock-ups by calling them directly, without a
 * scene. Sizes go in as a crop and a media map and come out as width divided by height, once for
 * the general shape and once for a single picture on X. Captions are split into plain and link
 * runs, whose texts must join up to the caption again. The rich text built from captions, handles
 * and names is read back through a QTextDocument, which shows whether typed markup stayed literal.
 */
#include "features/composer/previews.h"

#include <QTest>
#include <QTextDocument>

namespace {

// Runs written as "text" for plain runs and "[text]" for links.
QStringList shown(const QList<previews::LinkRun> &runs) {
    QStringList out;
    for (const auto &run : runs)
        out.append(run.link ? QLatin1Char('[') + run.text + QLatin1Char(']') : run.text);
    return out;
}

// A negative number leaves its key out of the map, while 0 is stored as a value. That keeps
// "height missing" and "height zero" two separate cases, although both must end at 1.0.
QVariantMap brief(int width, int height) {
    QVariantMap b{{"kind", "image"}, {"storage_key", "k.png"}};
    if (width >= 0)
        b.insert("width", width);
    if (height >= 0)
        b.insert("height", height);
    return b;
}

}  // namespace

class TestPreviews : public QObject {
    Q_OBJECT
private slots:
    // width/height -1: missing; -2 for both: no brief at all.
    void aspectFor_data() {
        QTest::addColumn<QVariant>("crop");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("shape");
        QTest::addColumn<double>("xSingle");
        QTest::newRow("1:1") << QVariant("1:1") << 1920 << 1080 << 1.0 << 1.0;
        QTest::newRow("4:5") << QVariant("4:5") << 1920 << 1080 << 0.8 << 0.8;
        // 9 / 16 = 0.5625 is below the 0.8 limit that photos without a crop get, yet the general
        // shape keeps it because the crop was chosen. The X shape is raised to 0.75.
        QTest::newRow("9:16 kept below the size clamp") << QVariant("9:16") << 1920 << 1080 << 0.5625 << 0.75;
        QTest::newRow("no crop, wide photo") << QVariant() << 1920 << 1080 << 1920.0 / 1080 << 1920.0 / 1080;
        // 3000 / 1000 = 3.0 is too wide for both shapes, and each has its own upper limit: 1.91 in
        // general and 1.78 on X. At the other end 600 / 1200 = 0.5 is raised to 0.8 in both.
        QTest::newRow("no crop, panorama clamped") << QVariant() << 3000 << 1000 << 1.91 << 1.78;
        QTest::newRow("no crop, tall photo clamped") << QVariant() << 600 << 1200 << 0.8 << 0.8;
        QTest::newRow("no crop, size missing") << QVariant() << -1 << -1 << 1.0 << 1.0;
        QTest::newRow("no crop, height missing") << QVariant() << 1920 << -1 << 1.0 << 1.0;
        QTest::newRow("no crop, height zero") << QVariant() << 1920 << 0 << 1.0 << 1.0;
        QTest::newRow("no brief") << QVariant() << -2 << -2 << 1.0 << 1.0;
        // A crop text that is not known counts as no crop, so the size decides: 1080 / 1350 = 0.8,
        // just on the lower limit. A square default would give 1.0 and fail here.
        QTest::newRow("unknown crop reads the size") << QVariant("16:9") << 1080 << 1350 << 0.8 << 0.8;
        QTest::newRow("crop that is not text") << QVariant(5) << 1080 << 1080 << 1.0 << 1.0;
    }
    void aspectFor() {
        QFETCH(QVariant, crop);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, shape);
        QFETCH(double, xSingle);
        const QVariantMap b = width == -2 ? QVariantMap() : brief(width, height);
        // For doubles QCOMPARE allows a tiny relative difference, so ratios such as 1920 / 1080
        // need not match to the last bit.
        QCOMPARE(Previews::aspectFor(crop, b), shape);
        QCOMPARE(Previews::xSingleAspect(crop, b), xSingle);
    }

    void linkRuns_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QStringList>("runs");
        QTest::newRow("mention, hashtag and address up to the space")
            << "Hi @ann_b #launch see https://ex.com/a?b=1&c=2 now"
            << QStringList{"Hi ", "[@ann_b]", " ", "[#launch]", " see ", "[https://ex.com/a?b=1&c=2]", " now"};
        QTest::newRow("a sign followed by a space is plain") << "# and @ alone" << QStringList{"# and @ alone"};
        QTest::newRow("markup-looking text stays one plain run")
            << "<b>bold</b> &amp; @x" << QStringList{"<b>bold</b> &amp; ", "[@x]"};
        QTest::newRow("a scheme alone, other schemes and upper case are plain")
            << "http:// ftp://a.b HTTPS://A.B" << QStringList{"http:// ftp://a.b HTTPS://A.B"};
        // The apostrophe and the é both end a link, but the characters after the link must not be
        // lost: they start the next plain run.
        QTest::newRow("word characters are ASCII") << "@ann's #café" << QStringList{"[@ann]", "'s ", "[#caf]", "é"};
        // The no-break space U+00A0 ends an address just as a normal space does, and it stays in
        // the plain run that follows.
        QTest::newRow("an address ends at any white space")
            << QStringLiteral("go http://a.b/x\u00a0next\nline")
            << QStringList{"go ", "[http://a.b/x]", QStringLiteral("\u00a0next\nline")};
        QTest::newRow("links back to back") << "@a#b" << QStringList{"[@a]", "[#b]"};
        QTest::newRow("empty") << "" << QStringList{};
    }
    void linkRuns() {
        QFETCH(QString, caption);
        QFETCH(QStringList, runs);
        const auto got = previews::linkRuns(caption);
        QCOMPARE(shown(got), runs);
        // Joining the runs shows that splitting drops, doubles or reorders no character, whatever
        // the row's expected list says.
        QString joined;
        for (const auto &run : got)
            joined += run.text;
        QCOMPARE(joined, caption);
    }

    // What the user typed comes back as the same text; only link runs carry colour.
    void richTextShowsCaptionsLiterally_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("links");
        QTest::newRow("tags and entities") << "<b>not bold</b> &amp; &lt;i&gt; @x" << 1;
        // The address runs up to the space, so the tag, the ampersand and both quotes are inside
        // the link and must be escaped there too.
        QTest::newRow("a link holding markup") << "https://a.b/<script>&x=1\"' done" << 1;
        QTest::newRow("line breaks and runs of spaces") << "one\ntwo   three #tag" << 1;
        QTest::newRow("no links") << "plain <font color=red>text</font>" << 0;
    }
    void richTextShowsCaptionsLiterally() {
        QFETCH(QString, caption);
        QFETCH(int, links);
        const QString rich = previews::richText(caption, QColor("#ff5a36"));
        QTextDocument doc;
        doc.setHtml(rich);
        QString plain = doc.toPlainText();
        // No-break spaces count as spaces here, so the rich text may use them to keep "two
        // three" from collapsing to one space.
        plain.replace(QChar(QChar::Nbsp), QLatin1Char(' '));
        QCOMPARE(plain, caption);
        // The first count wants one coloured tag for each link. The second counts font tags of any
        // kind, so a typed "<font color=red>" that got through unescaped would make it 1 where 0
        // is expected.
        QCOMPARE(int(rich.count(QStringLiteral("<font color=\"#ff5a36\">"))), links);
        QCOMPARE(int(rich.count(QStringLiteral("<font"))), links);
    }

    void handleAndCaption() {
        const QString rich = previews::captionWithHandle("a<b>", "x & <i>y</i>");
        QTextDocument doc;
        doc.setHtml(rich);
        QCOMPARE(doc.toPlainText(), QStringLiteral("a<b> x & <i>y</i>"));
        QVERIFY(rich.startsWith(QStringLiteral("<b>a&lt;b&gt;</b> ")));
        // The space after the bold handle remains when the caption is empty, so the result is not
        // trimmed.
        QCOMPARE(previews::captionWithHandle("ann", ""), QStringLiteral("<b>ann</b> "));
    }

    void xHeader_data() {
        QTest::addColumn<QString>("displayName");
        QTest::addColumn<QString>("handle");
        QTest::addColumn<QString>("plain");
        // Two spaces part the name from the handle. They must survive HTML's collapsing of white
        // space, which is why the test maps no-break spaces back before comparing.
        QTest::newRow("name and handle") << "Harbor & Vine"
                                         << "harbor"
                                         << "Harbor & Vine  @harbor · now";
        QTest::newRow("no name: the handle in bold") << ""
                                                     << "bluefern"
                                                     << "bluefern  @bluefern · now";
        QTest::newRow("markup in a name") << "<i>Ann</i>"
                                          << "a"
                                          << "<i>Ann</i>  @a · now";
    }
    void xHeader() {
        QFETCH(QString, displayName);
        QFETCH(QString, handle);
        QFETCH(QString, plain);
        const QString rich = previews::xHeader(displayName, handle, QColor("#777777"));
        QTextDocument doc;
        doc.setHtml(rich);
        QCOMPARE(doc.toPlainText().replace(QChar(QChar::Nbsp), QLatin1Char(' ')), plain);
        // The document's plain text carries no weight, so the bold start has to be checked on the
        // markup itself.
        QVERIFY(rich.startsWith(QStringLiteral("<b>")));
    }
};

QTEST_MAIN(TestPreviews)
#include "tst_previews.moc"
