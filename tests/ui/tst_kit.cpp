#include <algorithm>
#include <functional>
// Behaviour of the kit's views, loaded in a window on the offscreen platform.

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include "core/instant.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/feedback.h"
#include "core/widgets/marks.h"
#include "core/widgets/pages.h"
#include "features/shell/cache_notice.h"
#include "kit_harness.h"

namespace {

// Runs a task to completion on the event loop.
template <typename T>
T await(QCoro::Task<T> task, int timeoutMs = 3000) {
    std::optional<T> out;
    auto runner = [&]() -> QCoro::Task<> { out = co_await std::move(task); };
    auto t = runner();
    QElapsedTimer clock;
    clock.start();
    while (!out.has_value() && clock.elapsed() < timeoutMs)
        QTest::qWait(5);
    return out.value_or(T{});
}

// Items by object name through the visual tree (delegates have no QObject parent).
void walk(QQuickItem *item, const QString &name, bool visibleOnly, QList<QQuickItem *> &out) {
    if (item->objectName() == name && (!visibleOnly || item->isVisible()))
        out << item;
    for (QQuickItem *c : item->childItems())
        walk(c, name, visibleOnly, out);
}

QList<QQuickItem *> named(QQuickItem *root, const QString &name, bool visibleOnly = true) {
    QList<QQuickItem *> out;
    walk(root, name, visibleOnly, out);
    return out;
}

}  // namespace

class TestKit : public QObject {
    Q_OBJECT

private slots:
    void init() {
        DesktopAppearance::instance()->setReducedMotion(false);
        TamberThemeX::instance()->setMode("light");
    }

    void wideWidth() {
        QVERIFY(Pages::isWideWidth(700));
        QVERIFY(!Pages::isWideWidth(699.5));
        QVERIFY(Pages::isWideWidth(1400));
    }

    void adaptiveSheet_data() {
        QTest::addColumn<int>("windowWidth");
        QTest::addColumn<bool>("fullHeight");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<double>("width");
        QTest::newRow("wide card") << 1000 << false << "card" << 440.0;
        QTest::newRow("exactly wide") << 700 << false << "card" << 440.0;
        QTest::newRow("narrow bottom sheet") << 420 << false << "bottom" << 420.0;
        QTest::newRow("narrow page sheet") << 420 << true << "page" << 420.0;
    }

    void adaptiveSheet() {
        QFETCH(int, windowWidth);
        QFETCH(bool, fullHeight);
        QFETCH(QString, kind);
        QFETCH(double, width);
        DesktopAppearance::instance()->setReducedMotion(true);  // no transitions to wait for
        QmlScene s(windowWidth, 800);
        QQuickItem *root = s.load(R"(
Item {
    property Component body: Component {
        Item {
            property var sheet
            implicitHeight: 200
            TextAction { objectName: "pickSeven"; label: "Seven"; action: () => parent.sheet.done(7) }
        }
    }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        auto *body = root->property("body").value<QQmlComponent *>();
        QVERIFY(body);

        std::optional<QVariant> result;
        auto run = [&]() -> QCoro::Task<> {
            result = co_await Pages::instance()->openAdaptiveSheet(root, body, 440, fullHeight);
        };
        auto task = run();
        QObject *sheet = Pages::instance()->currentSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("kind").toString(), kind);
        QCOMPARE(sheet->property("width").toDouble(), width);
        if (kind == "card") {
            // Centred in the window, at most 75 % of its height.
            const double h = sheet->property("height").toDouble();
            QCOMPARE(sheet->property("x").toDouble(), (windowWidth - width) / 2);
            QCOMPARE(sheet->property("y").toDouble(), (800 - h) / 2);
        } else {
            const double h = sheet->property("height").toDouble();
            QCOMPARE(sheet->property("y").toDouble() + h, 800.0);
        }

        // The content closes the sheet with a value.
        auto *content = sheet->property("contentView").value<QQuickItem *>();
        QVERIFY(content);
        auto *pick = content->findChild<QQuickItem *>("pickSeven");
        QVERIFY(pick);
        QTest::mouseClick(&s.window, Qt::LeftButton, {},
                          pick->mapToScene(QPointF(pick->width() / 2, pick->height() / 2)).toPoint());
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->toInt(), 7);
    }

    void sheetDismissedGivesNoValue() {
        DesktopAppearance::instance()->setReducedMotion(true);
        QmlScene s(1000, 800);
        QQuickItem *root = s.load("Item { property Component body: Component { Item { implicitHeight: 100 } } }");
        QVERIFY(root);
        QVERIFY(s.show());
        std::optional<QVariant> result;
        auto run = [&]() -> QCoro::Task<> {
            result = co_await Pages::instance()->openAdaptiveSheet(
                root, root->property("body").value<QQmlComponent *>(), 440);
        };
        auto task = run();
        QTRY_VERIFY(Pages::instance()->currentSheet()->property("opened").toBool());
        QTest::mouseClick(&s.window, Qt::LeftButton, {}, QPoint(10, 10));  // the barrier
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->isValid());
    }

    void noticesReplaceEachOther() {
        auto *fb = Feedback::instance();
        fb->hideNotice();
        // Without a host nothing is shown.
        fb->showNotice("Nobody sees this");
        QVERIFY(!fb->showing());

        QmlScene s(800, 600);
        QQuickItem *root = s.load("Item { FeedbackHost { objectName: \"host\" } }");
        QVERIFY(root);
        QVERIFY(s.show());
        QCOMPARE(fb->hostCount(), 1);

        fb->showNotice("Could not reach the server", true);
        QVERIFY(fb->showing());
        QCOMPARE(fb->noticeDuration(), Feedback::errorNoticeMs);
        fb->showNotice("Scheduled");
        QCOMPARE(fb->message(), QStringLiteral("Scheduled"));
        QVERIFY(!fb->error());
        // A success after an error stays the success time.
        QCOMPARE(fb->noticeDuration(), Feedback::noticeMs);

        const auto texts = named(root, "noticeText", false);
        QCOMPARE(texts.size(), 1);
        QTRY_COMPARE(texts.first()->property("text").toString(), QStringLiteral("Scheduled"));
        auto *icon = root->findChild<QQuickItem *>("noticeIcon");
        QCOMPARE(icon->property("name").toString(), QStringLiteral("check_circle"));
        fb->hideNotice();
    }

    // Errors stay long enough to read at 20 characters a second (up to a cap);
    // short notices keep their timing.
    void noticeStaysLongEnoughToRead_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("expected");  // 0: long enough to read
        const QString damaged = cache_notice::message(
            QStringLiteral("/home/someone/.local/share/marrowby/tamber_cache.sqlite.damaged-20261216-161000"),
            QStringLiteral("not a database"));
        QTest::newRow("success") << "Scheduled" << false << Feedback::noticeMs;
        QTest::newRow("long success") << QString(300, QLatin1Char('x')) << false << Feedback::noticeMs;
        QTest::newRow("short error") << "Could not reach the server" << true << Feedback::errorNoticeMs;
        QTest::newRow("damaged cache") << damaged << true << 0;
        QTest::newRow("very long error") << QString(5000, QLatin1Char('x')) << true << Feedback::errorNoticeMaxMs;
    }

    void noticeStaysLongEnoughToRead() {
        QFETCH(QString, message);
        QFETCH(bool, error);
        QFETCH(int, expected);
        auto *fb = Feedback::instance();
        QmlScene s(800, 600);
        QQuickItem *root = s.load("Item { FeedbackHost {} }");
        QVERIFY(root);
        fb->showNotice(message, error);
        QVERIFY(fb->showing());
        if (expected > 0) {
            QCOMPARE(fb->noticeDuration(), expected);
        } else {
            QVERIFY2(fb->noticeDuration() >= message.size() * 1000 / 20,
                     qPrintable(QString::number(fb->noticeDuration())));
            QVERIFY(fb->noticeDuration() > Feedback::errorNoticeMs);
        }
        fb->hideNotice();
    }

    // Hairlines sit on whole device pixels and are at least one device pixel
    // thick; otherwise every other divider vanishes on a normal-density screen.
    void hairlinesOnWholeDevicePixels_data() {
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<int>("lines");
        const QByteArray tile =
            "GroupedTile { title: \"Lena Moss\"; subtitle: \"lena@bluefern.example\"; tap: () => {} }\n";
        QTest::newRow("tiles") << tile + tile + tile + tile << 3;
        QTest::newRow("rows of odd heights")
            << QByteArray("Item { height: 40.3 }\nItem { height: 41.7 }\nItem { height: 33.25 }\n") << 2;
        QTest::newRow("divider inside a tile")
            << QByteArray(
                   "GroupedTile { title: \"A\"; subtitle: \"b\"; InsetDivider { anchors.bottom: parent.bottom } }\n") +
                   tile
            << 2;
        QTest::newRow("dividers in stacked rows")
            << QByteArray(
                   "Column { Repeater { model: 3; delegate: Column { required property int index; width: parent.width\n"
                   "InsetDivider { visible: index > 0 }\n") +
                   tile + "} } }\n"
            << 2;
    }

    void hairlinesOnWholeDevicePixels() {
        QFETCH(QByteArray, rows);
        QFETCH(int, lines);
        QmlScene s(400, 800);
        QQuickItem *root = s.load("Column { width: 400\n GroupedSection { header: \"Team\"\n" + rows + "} }");
        QVERIFY(root);
        QVERIFY(s.show());
        QTRY_COMPARE(named(root, "dividerLine").size(), lines);
        const qreal dpr = s.window.effectiveDevicePixelRatio();
        for (QQuickItem *line : named(root, "dividerLine")) {
            const qreal top = line->mapToScene(QPointF(0, 0)).y() * dpr;
            const qreal thick = line->height() * dpr;
            QVERIFY2(qAbs(top - qRound(top)) < 1e-6, qPrintable(QString::number(top)));
            QVERIFY2(thick >= 1 - 1e-9 && qAbs(thick - qRound(thick)) < 1e-6, qPrintable(QString::number(thick)));
        }
    }

    // A labelled field shows its label exactly once: as the placeholder while
    // empty and unfocused, floated above otherwise.
    void fieldLabelShownOnce_data() {
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("floated");
        QTest::newRow("empty") << false << "" << false;
        QTest::newRow("focused and empty") << true << "" << true;
        QTest::newRow("filled") << false << "lena@bluefern.example" << true;
        QTest::newRow("focused and filled") << true << "lena@bluefern.example" << true;
    }

    void fieldLabelShownOnce() {
        QFETCH(bool, focused);
        QFETCH(QString, text);
        QFETCH(bool, floated);
        QmlScene s(400, 200);
        QQuickItem *root = s.load("Item { TamberTextField { objectName: \"field\"; width: 300; label: \"Email\" } }");
        QVERIFY(root);
        QVERIFY(s.show());
        auto *field = s.find<QQuickItem>("field");
        QVERIFY(field);
        field->setProperty("text", text);
        if (focused) {
            s.window.requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(&s.window));
            field->forceActiveFocus();
            QTRY_VERIFY(field->hasActiveFocus());
        }
        QCOMPARE(field->property("_floated").toBool(), floated);
        QList<QQuickItem *> shown;
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            if (item != field && item->property("text").toString() == QLatin1String("Email"))
                shown << item;
            for (QQuickItem *c : item->childItems())
                collect(c);
        };
        QTRY_VERIFY(field->isVisible());
        collect(field);
        QCOMPARE(shown.size(), qsizetype(1));
    }

    // A field is never shorter than a 44 px target, and its text sits inside it.
    void fieldHeight_data() {
        QTest::addColumn<QByteArray>("properties");
        QTest::newRow("plain") << QByteArray("placeholderText: \"Search\"");
        QTest::newRow("labelled") << QByteArray("label: \"Email\"");
        QTest::newRow("password") << QByteArray("echoMode: TextInput.Password; text: \"secret\"");
    }

    void fieldHeight() {
        QFETCH(QByteArray, properties);
        QmlScene s(400, 200);
        QQuickItem *root = s.load("Item { TamberTextField { objectName: \"field\"; width: 300; " + properties + " } }");
        QVERIFY(root);
        auto *field = s.find<QQuickItem>("field");
        QVERIFY(field);
        QVERIFY(field->height() >= 44);
        const double top = field->property("topPadding").toDouble();
        const double bottom = field->property("bottomPadding").toDouble();
        QVERIFY(top + field->property("contentHeight").toDouble() + bottom <= field->height() + 0.5);
    }

    void confirmDestructive_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirm") << "alertConfirm" << true;
        QTest::newRow("cancel") << "alertCancel" << false;
        QTest::newRow("outside") << "" << false;
    }

    void confirmDestructive() {
        QFETCH(QString, press);
        QFETCH(bool, answer);
        DesktopAppearance::instance()->setReducedMotion(true);
        QmlScene s(800, 600);
        QQuickItem *root = s.load("Item { FeedbackHost { id: host; objectName: \"host\" } }");
        QVERIFY(root);
        QVERIFY(s.show());

        std::optional<bool> result;
        auto run = [&]() -> QCoro::Task<> {
            result = co_await Feedback::instance()->askDestructive("Delete", "This post is removed for good.",
                                                                   "Delete post?");
        };
        auto task = run();
        auto *host = root->findChild<QQuickItem *>("host");
        QObject *alert = host->property("alert").value<QObject *>();
        QVERIFY(alert);
        QTRY_VERIFY(alert->property("opened").toBool());
        QCOMPARE(alert->property("title").toString(), QStringLiteral("Delete post?"));
        if (press.isEmpty()) {
            QTest::mouseClick(&s.window, Qt::LeftButton, {}, QPoint(5, 5));
        } else {
            QQuickItem *button = nullptr;
            for (QObject *o = alert; o && !button; o = nullptr) {
                auto *content = alert->property("contentItem").value<QQuickItem *>();
                button = content->findChild<QQuickItem *>(press);
            }
            QVERIFY(button);
            QTRY_VERIFY(button->width() > 100);
            // The alert's column lays out on the next polish.
            QTRY_VERIFY(button->mapToScene(QPointF(0, 0)).y() > 300);
            QTest::mouseClick(&s.window, Qt::LeftButton, {},
                              button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        }
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, answer);
    }

    void confirmWithoutHostIsFalse() {
        QCOMPARE(Feedback::instance()->hostCount(), 0);
        QCOMPARE(await(Feedback::instance()->askDestructive("Delete", "m", "t")), false);
    }

    void groupedSectionDividers_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("dividers");
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("three") << 3 << 2;
    }

    void groupedSectionDividers() {
        QFETCH(int, rows);
        QFETCH(int, dividers);
        QByteArray tiles;
        for (int i = 0; i < rows; ++i)
            tiles += "GroupedTile { title: \"Row " + QByteArray::number(i) + "\" }\n";
        QmlScene s(400, 600);
        QQuickItem *root = s.load("Column { width: 400\n GroupedSection {\n" + tiles + "} }");
        QVERIFY(root);
        QVERIFY(s.show());
        QTRY_COMPARE(named(root, "sectionDivider").size(), dividers);
        // No header and no footer: only the card (and the space below it).
        auto *section = root->childItems().first();
        auto *card = root->findChild<QQuickItem *>("sectionCard");
        QCOMPARE(section->height(), card->height() + 28);
    }

    void groupedTileTitleColour_data() {
        QTest::addColumn<QByteArray>("props");
        QTest::addColumn<QString>("token");
        QTest::newRow("action row") << QByteArray("tap: () => {}") << "accent";
        QTest::newRow("with chevron") << QByteArray("tap: () => {}; chevron: true") << "ink";
        QTest::newRow("with trailing") << QByteArray("tap: () => {}; trailing: Item { width: 10; height: 10 }")
                                       << "ink";
        QTest::newRow("not tappable") << QByteArray("") << "ink";
        QTest::newRow("destructive") << QByteArray("destructive: true; tap: () => {}") << "danger";
        QTest::newRow("destructive chevron")
            << QByteArray("destructive: true; chevron: true; tap: () => {}") << "danger";
    }

    void groupedTileTitleColour() {
        QFETCH(QByteArray, props);
        QFETCH(QString, token);
        QmlScene s(400, 200);
        QQuickItem *root = s.load("GroupedTile { title: \"Row\"; " + props + " }");
        QVERIFY(root);
        const auto &c = TamberColors::light();
        const QColor expected = c.values().at(TamberColors::tokenNames().indexOf(token));
        QCOMPARE(root->property("titleColor").value<QColor>(), expected);
        // Only a tappable row takes the pointer.
        QCOMPARE(root->property("interactive").toBool(), props.contains("tap"));
    }

    void fadeSlideInDelay_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("delay");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("3") << 3 << 84;
        QTest::newRow("8") << 8 << 224;
        QTest::newRow("20") << 20 << 224;
    }

    void fadeSlideInDelay() {
        QFETCH(int, index);
        QFETCH(int, delay);
        QmlScene s;
        QQuickItem *root =
            s.load("FadeSlideIn { index: " + QByteArray::number(index) + "; Rectangle { width: 10; height: 10 } }");
        QVERIFY(root);
        QCOMPARE(root->property("delay").toInt(), delay);
        QCOMPARE(root->property("started").toBool(), delay == 0);
    }

    void reducedMotion() {
        DesktopAppearance::instance()->setReducedMotion(true);
        QmlScene s;
        QQuickItem *root = s.load(R"(
Item {
    property int zero: Motion.of(350)
    FadeSlideIn { objectName: "fade"; index: 5; Rectangle { width: 10; height: 10 } }
    Pressable { objectName: "press"; x: 100; y: 100; width: 80; height: 40; tap: () => {} }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        QCOMPARE(root->property("zero").toInt(), 0);
        auto *fade = root->findChild<QQuickItem *>("fade");
        QCOMPARE(fade->opacity(), 1.0);
        QCOMPARE(fade->property("started").toBool(), true);
        auto *press = root->findChild<QQuickItem *>("press");
        QTest::mousePress(&s.window, Qt::LeftButton, {}, QPoint(140, 120));
        QVERIFY(press->property("pressed").toBool());
        QTRY_COMPARE(press->opacity(), 0.6);
        QCOMPARE(press->scale(), 1.0);
        QTest::mouseRelease(&s.window, Qt::LeftButton, {}, QPoint(140, 120));
        QVERIFY(!press->property("pressed").toBool());
    }

    void pressableWithoutTap() {
        QmlScene s;
        QQuickItem *root = s.load(R"(
Item {
    property int secondary: 0
    property int longs: 0
    Pressable { objectName: "plain"; width: 80; height: 40; secondaryTapUp: p => secondary++ }
    Pressable { objectName: "long"; y: 100; width: 80; height: 40; longPress: () => longs++ }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        auto *plain = root->findChild<QQuickItem *>("plain");
        QVERIFY(!plain->property("interactive").toBool());
        QTest::mouseClick(&s.window, Qt::LeftButton, {}, QPoint(40, 20));
        QVERIFY(!plain->property("pressed").toBool());
        QTest::mouseClick(&s.window, Qt::RightButton, {}, QPoint(40, 20));
        QCOMPARE(root->property("secondary").toInt(), 1);
        // Only a long-press action: enabled, but pressing never shows.
        auto *lp = root->findChild<QQuickItem *>("long");
        QVERIFY(lp->property("interactive").toBool());
        QTest::mousePress(&s.window, Qt::LeftButton, {}, QPoint(40, 120));
        QVERIFY(!lp->property("pressed").toBool());
        QTest::mouseRelease(&s.window, Qt::LeftButton, {}, QPoint(40, 120));
    }

    void pillButton() {
        QmlScene s;
        QQuickItem *root = s.load(R"(
Item {
    property int taps: 0
    PillButton { objectName: "busy"; label: "Save"; busy: true; action: () => taps++ }
    PillButton { objectName: "ok"; y: 100; label: "Save"; icon: "check"; action: () => taps++ }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        auto *busy = root->findChild<QQuickItem *>("busy");
        QCOMPARE(busy->opacity(), 0.4);
        QTest::mouseClick(&s.window, Qt::LeftButton, {}, busy->mapToScene(QPointF(10, 17)).toPoint());
        QCOMPARE(root->property("taps").toInt(), 0);
        auto *ok = root->findChild<QQuickItem *>("ok");
        QCOMPARE(ok->height(), 34.0);
        QVERIFY(ok->width() > 60);
        QTest::mouseClick(&s.window, Qt::LeftButton, {}, ok->mapToScene(QPointF(ok->width() / 2, 17)).toPoint());
        QCOMPARE(root->property("taps").toInt(), 1);
    }

    // The spinner and the icon exist only while shown, and follow the button.
    void pillButtonBuildsOnlyWhatItShows() {
        QmlScene s;
        QQuickItem *root = s.load(R"(
Item {
    PillButton { objectName: "plain"; label: "Save"; action: () => {} }
    PillButton { objectName: "icon"; y: 50; label: "Save"; icon: "check"; action: () => {} }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        auto *plain = root->findChild<QQuickItem *>("plain");
        auto *icon = root->findChild<QQuickItem *>("icon");
        QVERIFY(named(plain, "pillSpinner", false).isEmpty());
        QVERIFY(named(plain, "pillIcon", false).isEmpty());

        const QList<QQuickItem *> glyphs = named(icon, "pillIcon", false);
        QCOMPARE(glyphs.size(), qsizetype(1));
        QCOMPARE(glyphs.first()->property("name").toString(), QStringLiteral("check"));
        QCOMPARE(glyphs.first()->property("color").value<QColor>(), icon->property("foreground").value<QColor>());

        // Busy: the spinner takes the icon's place, in the button's colour.
        icon->setProperty("busy", true);
        QVERIFY(named(icon, "pillIcon", false).isEmpty());
        const QList<QQuickItem *> spinners = named(icon, "pillSpinner", false);
        QCOMPARE(spinners.size(), qsizetype(1));
        QVERIFY(spinners.first()->isVisible());
        QCOMPARE(spinners.first()->property("color").value<QColor>(), icon->property("foreground").value<QColor>());
        icon->setProperty("busy", false);
        QTRY_VERIFY(named(icon, "pillSpinner", false).isEmpty());
        QCOMPARE(named(icon, "pillIcon", false).size(), qsizetype(1));
    }

    void statusBadgeAnimatesOnChange() {
        QmlScene s;
        QQuickItem *root = s.load("StatusBadge { status: \"scheduled\" }");
        QVERIFY(root);
        QVERIFY(s.show());
        QVERIFY(!root->property("animating").toBool());
        root->setProperty("status", "scheduled");
        QVERIFY(!root->property("animating").toBool());
        root->setProperty("status", "published");
        QVERIFY(root->property("animating").toBool());
    }

    void skeletonList() {
        QmlScene s;
        QQuickItem *root = s.load("SkeletonList { width: 400; count: 4 }");
        QVERIFY(root);
        QList<double> widths;
        for (QQuickItem *line : named(root, "firstLine"))
            widths << line->width();
        std::sort(widths.begin(), widths.end());
        QCOMPARE(widths, (QList<double>{120, 120, 160, 200}));
        QmlScene empty;
        QQuickItem *none = empty.load("SkeletonList { width: 400; count: 0 }");
        QCOMPARE(none->implicitHeight(), 0.0);
    }

    void progressRingReadsUnclamped() {
        DesktopAppearance::instance()->setReducedMotion(true);
        QmlScene s;
        QQuickItem *root = s.load("ProgressRing { progress: 1.3; size: 24 }");
        QVERIFY(root);
        QCOMPARE(root->property("value").toDouble(), 1.0);
        QCOMPARE(root->property("valueText").toString(), QStringLiteral("130%"));
    }

    void largeTitlePageRefreshesShortContent() {
        QmlScene s(400, 700);
        QQuickItem *root = s.load(R"(
LargeTitlePage {
    title: "Inbox"
    property int refreshes: 0
    refresh: () => { refreshes++ }
    Rectangle { width: 100; height: 40 }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        auto *actions = root->findChild<QQuickItem *>("actionRow");
        QCOMPARE(actions->childItems().size(), 0);
        // Drag down well past the trigger distance and let go.
        QPoint p(200, 200);
        QTest::mousePress(&s.window, Qt::LeftButton, {}, p);
        for (int i = 0; i < 30; ++i) {
            p.ry() += 12;
            QTest::mouseMove(&s.window, p, 10);
        }
        QTest::mouseRelease(&s.window, Qt::LeftButton, {}, p, 10);
        QTRY_COMPARE(root->property("refreshes").toInt(), 1);
    }

    void marks() {
        QCOMPARE(Marks::hairline(1), 1.0);      // 0.5 would fall between pixel rows
        QCOMPARE(Marks::hairline(2), 0.5);      // one device pixel
        QCOMPARE(Marks::hairline(3), 2.0 / 3);  // 1.5 device pixels round to 2
        QCOMPARE(Marks::hairline(0), 1.0);      // no screen yet
        QCOMPARE(Marks::clientDotSize(20), 7.0);
        QCOMPARE(Marks::clientDotSize(80), 12.0);
        QVERIFY(qFuzzyCompare(Marks::clientDotSize(36), 10.8));
        QCOMPARE(Marks::handleInitial(""), QStringLiteral("?"));
        QCOMPARE(Marks::handleInitial("northwind"), QStringLiteral("N"));
        QCOMPARE(Marks::platformLabel("instagram"), QStringLiteral("Instagram"));
        QCOMPARE(Marks::platformLabel("x"), QStringLiteral("X"));
        QCOMPARE(Marks::platformLabel("Instagram"), QStringLiteral("Instagram"));
        QCOMPARE(Marks::initials("Northwind Bakery"), QStringLiteral("NB"));
        QCOMPARE(Marks::clientColor("#E4572E").rgba(), 0xFFE4572Eu);
    }

    void mediaKey_data() {
        QTest::addColumn<QVariantMap>("brief");
        QTest::addColumn<bool>("full");
        QTest::addColumn<QString>("key");
        const QVariantMap video{{"kind", "video"}, {"storageKey", "v.mp4"}};
        const QVariantMap image{{"kind", "image"}, {"storage_key", "i.jpg"}};
        const QVariantMap thumbed{{"kind", "image"}, {"storageKey", "i.jpg"}, {"thumbKey", "i_t.jpg"}};
        QTest::newRow("video without thumb") << video << false << "";
        QTest::newRow("video full") << video << true << "v.mp4";
        QTest::newRow("image falls back") << image << false << "i.jpg";
        QTest::newRow("thumb") << thumbed << false << "i_t.jpg";
        QTest::newRow("thumb full") << thumbed << true << "i.jpg";
    }

    void mediaKey() {
        QFETCH(QVariantMap, brief);
        QFETCH(bool, full);
        QFETCH(QString, key);
        QCOMPARE(Marks::mediaKey(brief, full), key);
    }

    void mediaUrl() {
        QCOMPARE(Marks::mediaUrl("http://127.0.0.1:8080/", "ab/c d.jpg"),
                 QStringLiteral("http://127.0.0.1:8080/media/ab/c%20d.jpg"));
        QCOMPARE(Marks::mediaUrl("http://127.0.0.1:8080", "../api/me"), QString());
        QCOMPARE(Marks::mediaUrl("http://127.0.0.1:8080", "a?b#c"),
                 QStringLiteral("http://127.0.0.1:8080/media/a%3Fb%23c"));
    }

    void mediaThumbPlaceholder() {
        QmlScene s;
        QQuickItem *root = s.load(
            "MediaThumb { size: 64; baseUrl: \"http://127.0.0.1:1\"; brief: ({ kind: \"video\", storageKey: \"v.mp4\" "
            "}) }");
        QVERIFY(root);
        QVERIFY(root->property("placeholder").toBool());
        QVERIFY(root->findChild<QQuickItem *>("filmPlaceholder")->isVisible());
        QVERIFY(root->findChild<QQuickItem *>("playMark")->isVisible());
        root->setProperty("full", true);
        QCOMPARE(root->property("source").toString(), QStringLiteral("http://127.0.0.1:1/media/v.mp4"));
    }

    void nowLine() {
        const auto saved = Instant::clock();
        // 2025-01-15 12:00 UTC: 13:00 in Berlin, 21:00 in Tokyo.
        Instant::clock() = [] { return Instant::fromMillis(1736942400000); };
        QCOMPARE(Marks::nowText("Asia/Tokyo"), QStringLiteral("21:00"));
        // Unknown zone and none: device local time (TZ=Europe/Berlin in the suite).
        QCOMPARE(Marks::nowText("Mars/Olympus"), Marks::nowText(""));
        QmlScene s;
        QQuickItem *root = s.load("Item { NowLine { objectName: \"now\"; width: 300; timezone: \"Asia/Tokyo\" } }");
        QVERIFY(root);
        auto *line = root->findChild<QQuickItem *>("now");
        QVERIFY(line->property("ticking").toBool());
        QCOMPARE(line->property("timeText").toString(), QStringLiteral("21:00"));
        Instant::clock() = saved;
    }
    void clientBadgeSticksOutByOne_data() {
        QTest::addColumn<double>("size");
        QTest::newRow("small") << 20.0;  // the dot held at its 7 minimum
        QTest::newRow("mid") << 36.0;
        QTest::newRow("large") << 64.0;  // the dot held at its 12 maximum
    }

    // The badge's ring reaches 1 past the avatar's right and bottom edges.
    void clientBadgeSticksOutByOne() {
        QFETCH(double, size);
        QmlScene s;
        QQuickItem *root = s.load("ClientAvatar { size: " + QByteArray::number(size) +
                                  "; client: ({ name: \"Cafe\", color: \"#FF5A36\" }) }");
        QVERIFY(root);
        auto *badge = root->findChild<QQuickItem *>("badge");
        QVERIFY(badge && badge->isVisible());
        QCOMPARE(badge->x() + badge->width(), size + 1);
        QCOMPARE(badge->y() + badge->height(), size + 1);
        QCOMPARE(badge->width(), std::clamp(0.3 * size, 7.0, 12.0) + 3);
    }
    void hoverEndsAfterItemCameUnderPointer_data() {
        QTest::addColumn<QByteArray>("arrival");
        QTest::newRow("appears") << QByteArray("visible");
        QTest::newRow("slides in") << QByteArray("slide");
    }

    // A button that appears or slides under a resting pointer takes the hover
    // look, and loses it again once the pointer leaves.
    void hoverEndsAfterItemCameUnderPointer() {
        QFETCH(QByteArray, arrival);
        QmlScene s(400, 300);
        QQuickItem *root = s.load(R"(
Item {
    property bool shown: false
    Pressable {
        objectName: "press"
        visible: parent.shown
        x: parent.shown ? 100 : -200
        y: 100; width: 120; height: 40
        highlight: true
        tap: () => {}
        Behavior on x { enabled: parent.slides; NumberAnimation { duration: 150 } }
    }
    property bool slides: false
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        auto *press = root->findChild<QQuickItem *>("press");
        root->setProperty("slides", arrival == "slide");
        QTest::mouseMove(&s.window, QPoint(160, 120));
        QTest::qWait(50);
        root->setProperty("shown", true);
        QTRY_VERIFY(press->property("hovered").toBool());
        QTest::qWait(200);
        QTest::mouseMove(&s.window, QPoint(350, 250));
        QTRY_VERIFY(!press->property("hovered").toBool());
    }

    // A popup that covers a hovered button takes the hover with it: once the
    // pointer has left the button under the popup, closing the popup leaves
    // the button without its hover look.
    void hoverEndsWhenAPopupCoveredTheButton() {
        QmlScene s(400, 300);
        QQuickItem *root = s.load(R"(
Item {
    Pressable {
        objectName: "press"
        x: 100; y: 100; width: 120; height: 40
        highlight: true
        tap: () => {}
    }
    Popup {
        objectName: "popup"
        modal: true
        x: 0; y: 0; width: 400; height: 300
    }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        auto *press = root->findChild<QQuickItem *>("press");
        QObject *popup = root->findChild<QObject *>("popup");
        QVERIFY(press && popup);
        QTest::mouseMove(&s.window, QPoint(160, 120));
        QTRY_VERIFY(press->property("hovered").toBool());
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::mouseMove(&s.window, QPoint(350, 250));
        QTest::qWait(50);
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY(!popup->property("visible").toBool());
        QTest::qWait(50);
        QTRY_VERIFY(!press->property("hovered").toBool());
    }
};

QTEST_MAIN(TestKit)
#include "tst_kit.moc"
