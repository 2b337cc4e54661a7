/*
 * Checks the light and dark theme values, the type styles, the fonts and icon glyphs, the spring
 * curve and the status labels against literal expected values. Most tests are data driven: a slot
 * ending in _data fills a table, and the slot of the same name runs once for each row. Colours and
 * text styles are found by position: the index of a name in tokenNames() or styleNames() is used
 * in the matching values() list, so both lists must keep one order. The theme instance used by
 * themeFollowsMode is shared state that outlives the slot.
 */
#include <QColor>
#include <QFontDatabase>
#include <QFontInfo>
#include <QSignalSpy>
#include <QTest>

#include "core/motion/spring_curve.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/widgets/feedback.h"

class TestTheme : public QObject {
    Q_OBJECT

private slots:
    void colorTokens_data() {
        QTest::addColumn<QString>("token");
        QTest::addColumn<quint32>("dark");
        QTest::addColumn<quint32>("light");
        // Colours are 0xAARRGGBB, dark before light. Most are opaque; hairline, fill and bar carry
        // their own alpha, so hairline is 0x33 = 51 of 255, or 20 percent, in dark and 0x24 = 36,
        // about 14 percent, in light.
        const struct {
            const char *name;
            quint32 dark, light;
        } rows[] = {
            {"surface", 0xFF16140F, 0xFFF7F6F2},  {"background", 0xFF16140F, 0xFFF2EEE7},
            {"card", 0xFF221F19, 0xFFFFFFFF},     {"raised", 0xFF2A2620, 0xFFFFFFFF},
            {"ink", 0xFFF2EEE7, 0xFF16140F},      {"inkMuted", 0xFFA9A297, 0xFF5E584E},
            {"inkFaint", 0xFF6C665C, 0xFFA29C91}, {"hairline", 0x33F2EEE7, 0x2416140F},
            {"fill", 0x1FF2EEE7, 0x1216140F},     {"accent", 0xFFFF5A36, 0xFFC93512},
            {"onAccent", 0xFF16140F, 0xFFFFFFFF}, {"success", 0xFF3FC266, 0xFF1E7B3B},
            {"info", 0xFF4DA3FF, 0xFF0A5FC2},     {"danger", 0xFFFF6A5E, 0xFFC4261B},
            {"neutral", 0xFFA9A297, 0xFF6E6A62},  {"bar", 0xE616140F, 0xE6F2EEE7},
        };
        for (const auto &r : rows)
            QTest::newRow(r.name) << QString::fromLatin1(r.name) << r.dark << r.light;
    }

    void colorTokens() {
        QFETCH(QString, token);
        QFETCH(quint32, dark);
        QFETCH(quint32, light);
        const int i = TamberColors::tokenNames().indexOf(token);
        // indexOf gives -1 for an unknown name. QVERIFY leaves the slot then, before at(i) is
        // called with an index out of range.
        QVERIFY(i >= 0);
        QCOMPARE(TamberColors::dark().values().at(i).rgba(), dark);
        QCOMPARE(TamberColors::light().values().at(i).rgba(), light);
        // The same value through the property the views read.
        const QMetaObject &mo = TamberColors::staticMetaObject;
        // The token doubles as the property name. A name without a property would read back as an
        // invalid colour, whose rgba() is opaque black; no light value in the table is that, so
        // the compare would fail.
        const QMetaProperty p = mo.property(mo.indexOfProperty(token.toLatin1()));
        QCOMPARE(p.readOnGadget(&TamberColors::light()).value<QColor>().rgba(), light);
    }

    // Names and values are separate lists joined only by index, so a token added to one must go
    // into the other at the same place. The bar is the background at alpha 0xE6: light 0xFFF2EEE7
    // gives 0xE6F2EEE7, not a tint of surface.
    void tokenOrderAndBar() {
        QCOMPARE(TamberColors::tokenNames().size(), 16);
        QCOMPARE(TamberColors::dark().values().size(), 16);
        for (const auto *set : {&TamberColors::dark(), &TamberColors::light()}) {
            QColor bg = set->background;
            bg.setAlpha(0xE6);
            QCOMPARE(set->bar, bg);
        }
    }

    // A status with no colour of its own falls back to neutral, and the match is case sensitive:
    // "published" is success while "Published" is neutral.
    void forStatus_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("token");
        QTest::newRow("published") << "published"
                                   << "success";
        QTest::newRow("scheduled") << "scheduled"
                                   << "info";
        QTest::newRow("publishing") << "publishing"
                                    << "info";
        QTest::newRow("failed") << "failed"
                                << "danger";
        QTest::newRow("draft") << "draft"
                               << "neutral";
        QTest::newRow("pending") << "pending"
                                 << "neutral";
        QTest::newRow("empty") << ""
                               << "neutral";
        QTest::newRow("capitalised") << "Published"
                                     << "neutral";
    }

    void forStatus() {
        QFETCH(QString, status);
        QFETCH(QString, token);
        for (const auto *set : {&TamberColors::dark(), &TamberColors::light()}) {
            const int i = TamberColors::tokenNames().indexOf(token);
            QCOMPARE(set->forStatus(status), set->values().at(i));
        }
    }

    // A null target gives the start set back whatever the fraction, and the fractions 0 and 1 must
    // give the end sets exactly, with no rounding drift.
    void colorLerp() {
        const auto &d = TamberColors::dark();
        const auto &l = TamberColors::light();
        QVERIFY(d.lerp(nullptr, 0.7) == d);
        QVERIFY(d.lerp(&l, 0) == d);
        QVERIFY(d.lerp(&l, 1) == l);
        // Worked for the background: red (0x16 + 0xF2) / 2 = (22 + 242) / 2 = 132 = 0x84, green
        // (20 + 238) / 2 = 129 = 0x81, blue (15 + 231) / 2 = 123 = 0x7B.
        const TamberColors mid = d.lerp(&l, 0.5);
        // FF16140F and FFF2EEE7 meet halfway on every channel.
        QCOMPARE(mid.background.rgba(), 0xFF84817Bu);
        // Alpha is blended too: 33 and 24 meet at 2B or 2C (0x33 + 0x24 is odd).
        QVERIFY(std::abs(mid.hairline.alpha() - (0x33 + 0x24) / 2.0) <= 0.5);
        // Half a step is allowed because an odd sum has no whole midpoint. The red of danger goes
        // from 0xFF to 0xC4: (255 + 196) / 2 = 225.5, so 225 and 226 both pass.
        for (int i = 0; i < 16; ++i) {
            const QColor a = d.values()[i], b = l.values()[i], m = mid.values()[i];
            QVERIFY(std::abs(m.red() - (a.red() + b.red()) / 2.0) <= 0.5);
            QVERIFY(std::abs(m.alpha() - (a.alpha() + b.alpha()) / 2.0) <= 0.5);
        }
    }

    // Sizes, line heights and letter spacing are absolute, not factors: mono is 12 high on a 15.6
    // line, a ratio of 1.3, and display has -1.6 at size 40, which is -0.04 of its size.
    void textStyles_data() {
        QTest::addColumn<QString>("style");
        QTest::addColumn<double>("size");
        QTest::addColumn<double>("lineHeight");
        QTest::addColumn<int>("weight");
        QTest::addColumn<QString>("family");
        QTest::addColumn<double>("spacing");
        QTest::addColumn<QString>("colorToken");
        QTest::newRow("display") << "display" << 40.0 << 40.0 << 800 << "SchibstedGrotesk" << -1.6 << "ink";
        QTest::newRow("mono") << "mono" << 12.0 << 15.6 << 500 << "IBMPlexMono" << 0.0 << "inkMuted";
        QTest::newRow("largeTitle") << "largeTitle" << 30.0 << 34.0 << 800 << "SchibstedGrotesk" << -1.2 << "ink";
        QTest::newRow("title1") << "title1" << 24.0 << 28.0 << 800 << "SchibstedGrotesk" << -0.96 << "ink";
        QTest::newRow("title2") << "title2" << 20.0 << 24.0 << 700 << "SchibstedGrotesk" << -0.8 << "ink";
        QTest::newRow("headline") << "headline" << 17.0 << 22.0 << 600 << "" << -0.43 << "ink";
        QTest::newRow("bodyStrong") << "bodyStrong" << 14.0 << 19.0 << 600 << "" << -0.08 << "ink";
        QTest::newRow("body") << "body" << 14.0 << 19.0 << 400 << "" << -0.08 << "ink";
        QTest::newRow("callout") << "callout" << 13.0 << 18.0 << 400 << "" << -0.08 << "inkMuted";
        QTest::newRow("caption") << "caption" << 12.0 << 16.0 << 400 << "" << 0.0 << "inkMuted";
        QTest::newRow("footnote") << "footnote" << 11.0 << 14.0 << 400 << "" << 0.0 << "inkMuted";
    }

    void textStyles() {
        QFETCH(QString, style);
        QFETCH(double, size);
        QFETCH(double, lineHeight);
        QFETCH(int, weight);
        QFETCH(QString, family);
        QFETCH(double, spacing);
        QFETCH(QString, colorToken);
        const int i = TamberText::styleNames().indexOf(style);
        QVERIFY(i >= 0);
        // Both brightnesses are held to the same row, so only the colour may differ between them.
        for (bool dark : {false, true}) {
            const TamberTheme t = theme::buildTheme(dark);
            const TamberTextStyle s = t.text.values().at(i);
            QCOMPARE(s.size, size);
            QVERIFY(qFuzzyCompare(s.lineHeight(), lineHeight));
            QCOMPARE(s.weight, weight);
            QCOMPARE(s.family, family);
            // qFuzzyCompare is relative and does not work against 0, which is the spacing of mono,
            // caption and footnote. Adding 1 to both sides keeps the compare meaningful.
            QVERIFY(qFuzzyCompare(1 + s.letterSpacing, 1 + spacing));
            QCOMPARE(s.tabularFigures, style == "mono");
            // The colour is looked up in the theme just built, so one token name covers both its
            // dark and its light value.
            QCOMPARE(s.color, t.colors.values().at(TamberColors::tokenNames().indexOf(colorToken)));
            // QFont holds pixel sizes as whole numbers. The sizes in the table are whole, so the
            // cast loses nothing; a fractional size would be cut here.
            QCOMPARE(s.font().pixelSize(), int(size));
            QCOMPARE(s.font().weight(), QFont::Weight(weight));
        }
    }

    // Text styles are not blended as colours are. The whole set switches at the halfway point:
    // 0.49 still gives the start and 0.5 already gives the target.
    void textLerp() {
        const TamberText d = theme::buildTheme(true).text;
        const TamberText l = theme::buildTheme(false).text;
        // The sets must differ first, or the checks below could not tell which of the two lerp
        // returned.
        QVERIFY(d != l);
        QVERIFY(d.lerp(&l, 0.49) == d);
        QVERIFY(d.lerp(&l, 0.5) == l);
        QVERIFY(d.lerp(nullptr, 0.9) == d);
        // The two sets differ only in colour.
        for (int i = 0; i < 11; ++i)
            QVERIFY(d.values()[i].withColor(Qt::red) == l.values()[i].withColor(Qt::red));
    }

    void builtTheme() {
        const TamberTheme dark = theme::buildTheme(true);
        const TamberTheme light = theme::buildTheme(false);
        QCOMPARE(dark.colors.onAccent.rgba(), 0xFF16140Fu);
        QCOMPARE(light.colors.onAccent.rgba(), 0xFFFFFFFFu);
        // The focus colour is the dark accent in both brightnesses.
        QCOMPARE(light.focusColor.rgb(), QColor(0xFF, 0x5A, 0x36).rgb());
        // 0.35 * 255 = 89.25, which rounds to an alpha of 89.
        QCOMPARE(light.focusColor.alpha(), qRound(0.35 * 255));
        QCOMPARE(light.noticeText.color, light.colors.surface);
        QCOMPARE(light.tabLabel.size, 10.0);
        QCOMPARE(light.tabLabel.weight, 500);
    }

    void themeFollowsMode() {
        auto *x = TamberThemeX::instance();
        // The spy is connected before the first setMode, since it counts only what is emitted
        // after it is made.
        QSignalSpy spy(x, &TamberThemeX::themeChanged);
        x->setMode("dark");
        QVERIFY(x->dark());
        QCOMPARE(x->colors().background.rgba(), 0xFF16140Fu);
        x->setMode("light");
        QVERIFY(!x->dark());
        QCOMPARE(x->colors().background.rgba(), 0xFFF2EEE7u);
        // One signal for dark and one for light. The count is read before the mode goes to system,
        // so that change has no part in it.
        QCOMPARE(spy.count(), 2);
        // An unknown mode is stored as system. It is not ignored, or the mode would still be light
        // from the step above.
        x->setMode("nonsense");
        QCOMPARE(x->mode(), QStringLiteral("system"));
        // The instance is shared with the slots that run later, so it is left in a fixed mode and
        // not in system.
        x->setMode("light");
    }

    // Loading comes first because a style only names its family. QFontInfo reports the family
    // really matched, so a font that failed to load would show up as its substitute. The styles
    // say "SchibstedGrotesk" while the resolved family has a space.
    void fontsLoad() {
        QCOMPARE(theme::loadFonts(), 5);
        const TamberText t = theme::buildTheme(false).text;
        QCOMPARE(QFontInfo(t.display.font()).family(), QStringLiteral("Schibsted Grotesk"));
        QCOMPARE(QFontInfo(t.mono.font()).family(), QStringLiteral("IBM Plex Mono"));
        // No text style is checked with the icon font, so it is looked for in the font database.
        QVERIFY(QFontDatabase::families().contains(QStringLiteral("Material Icons")));
    }

    // Only a full name may match: "check_circ" is the start of "check_circle" and still has no
    // glyph.
    void iconGlyphs_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<uint>("codepoint");  // 0: no glyph
        QTest::newRow("first line") << "10k" << 0xe951u;
        QTest::newRow("middle") << "check_circle" << 0xe86cu;
        QTest::newRow("last line") << "zoom_out_map" << 0xe56bu;
        QTest::newRow("unknown") << "no_such_icon" << 0u;
        QTest::newRow("empty") << "" << 0u;
        QTest::newRow("a name's prefix") << "check_circ" << 0u;
    }

    void iconGlyphs() {
        QFETCH(QString, name);
        QFETCH(uint, codepoint);
        MaterialIcons *icons = MaterialIcons::instance();
        // has() and glyph() must agree: a name that is not there gives false from one and an empty
        // string from the other.
        QCOMPARE(icons->has(name), codepoint != 0);
        const char32_t cp = codepoint;
        QCOMPARE(icons->glyph(name), codepoint ? QString::fromUcs4(&cp, 1) : QString());
    }

    // The curve may pass its target before it ends: standard reaches 1.0028 at 0.75 and success
    // 1.0438 at 0.5, so callers must not expect values within 0 to 1.
    void spring_data() {
        QTest::addColumn<bool>("success");
        QTest::addColumn<double>("t");
        QTest::addColumn<double>("value");
        QTest::newRow("standard 0") << false << 0.0 << 0.0;
        QTest::newRow("standard 0.1") << false << 0.1 << 0.2846;
        QTest::newRow("standard 0.25") << false << 0.25 << 0.7812;
        QTest::newRow("standard 0.5") << false << 0.5 << 0.9989;
        QTest::newRow("standard 0.75") << false << 0.75 << 1.0028;
        QTest::newRow("standard 1") << false << 1.0 << 1.0;
        QTest::newRow("success 0.5") << true << 0.5 << 1.0438;
        QTest::newRow("success 1") << true << 1.0 << 1.0;
    }

    void spring() {
        QFETCH(bool, success);
        QFETCH(double, t);
        QFETCH(double, value);
        const SpringCurve &c = success ? SpringCurve::success : SpringCurve::standard;
        // The table has four decimals, so the tolerance is half a unit of the last one. The
        // message shows the computed value when a row fails.
        QVERIFY2(std::abs(c.transform(t) - value) < 5e-5, qPrintable(QString::number(c.transform(t))));
        // The QML easing curve has the same shape.
        QVERIFY(std::abs(c.toEasingCurve().valueForProgress(t) - value) < 5e-5);
    }

    void springEndsExactly() {
        // The spring is still a hair above 1 at the end of its time; the curve is not.
        const auto &c = SpringCurve::standard;
        QVERIFY(c.transform(0.999) != 1.0);
        QCOMPARE(c.transform(1.0), 1.0);
        QCOMPARE(c.transform(0.0), 0.0);
    }

    // An unknown status is shown as it came, so "archived" stays in lower case, unlike forStatus,
    // which sends unknown ones to neutral. "pending" is the one whose label is another word.
    void statusLabel_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("label");
        QTest::newRow("draft") << "draft"
                               << "Draft";
        QTest::newRow("scheduled") << "scheduled"
                                   << "Scheduled";
        QTest::newRow("publishing") << "publishing"
                                    << "Publishing";
        QTest::newRow("published") << "published"
                                   << "Published";
        QTest::newRow("failed") << "failed"
                                << "Failed";
        QTest::newRow("pending") << "pending"
                                 << "Waiting";
        QTest::newRow("other") << "archived"
                               << "archived";
        QTest::newRow("capitalised") << "Draft"
                                     << "Draft";
        QTest::newRow("empty") << ""
                               << "";
    }

    void statusLabel() {
        QFETCH(QString, status);
        QFETCH(QString, label);
        QCOMPARE(Feedback::statusLabel(status), label);
    }
};

// Makes the application object before the slots run, which the font checks need. The moc file is
// included after it because the Q_OBJECT class is defined in this source and not in a header.
QTEST_MAIN(TestTheme)
#include "tst_theme.moc"
