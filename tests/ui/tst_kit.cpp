/*
 * Drives small QML scenes with synthetic mouse, wheel and keyboard input and compares the
 * resulting properties, geometry and pixels with expected values; some tests call Marks, Pages or
 * Feedback directly. A typical test builds a local QmlScene, loads a QML string, shows the window,
 * finds items by objectName and polls with the QTRY_ macros while layout, animations and popups
 * settle. Slots ending in _data fill a table whose rows reach the slot of the matching name
 * through QFETCH. Sheets and alerts are awaited in coroutines that stay suspended while the test
 * body operates the popup. The theme mode, the reduced-motion flag, the clock and the Pages and
 * Feedback singletons outlive a single test, so their state has to be reset between tests.
 */
#include <algorithm>
#include <functional>
// Behaviour of the kit's views, loaded in a window on the offscreen platform.

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QQuickItem>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

#include "base/instant.h"
#include "core/theme/desktop_appearance.h"
#include "core/widgets/feedback.h"
#include "core/widgets/marks.h"
#include "core/widgets/pages.h"
#include "features/shell/cache_notice.h"
#include "kit_harness.h"
#include "support/await.h"
#include "support/fail_on_warnings.h"
#include "user_input.h"
#include "visual_tree.h"

// Qt Test finds the private slots through the meta-object and runs them in the order they are
// declared. A failing QVERIFY or QCOMPARE returns from the slot at once, so what must happen even
// after a failure belongs in a destructor, a scope guard or init. Inside a lambda or a helper the
// same macros would return from that function alone and the test would go on.
class TestKit : public QObject {
    Q_OBJECT

private slots:
    // Runs before each test function and again before each data row. That is why the tests below
    // may switch reduced motion on or choose the dark theme and leave it so: the next row starts
    // with motion on and the light theme, which the colour and fade checks count on.
    void init() {
        fake::failOnWarnings();
        DesktopAppearance::instance()->setReducedMotion(false);
        TamberThemeX::instance()->setMode("light");
    }

    // The limit itself counts as wide. The value 699.5 is there because rounding it would give
    // 700, so the comparison has to be made on the unrounded width.
    void wideWidth() {
        QVERIFY(Pages::isWideWidth(700));
        QVERIFY(!Pages::isWideWidth(699.5));
        QVERIFY(Pages::isWideWidth(1400));
    }

    // The sheet's form follows from the window's width and the fullHeight flag. From 700 up it is
    // a card of the requested 440; in a 420 window the sheet takes the window's whole width
    // instead, and fullHeight decides between "bottom" and "page". Both wide rows pass false, so
    // the table says nothing about a full-height card.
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

    // Opens the sheet through the same coroutine call the application uses, checks its form and
    // place while the call is suspended, then presses a button in the body and checks that the
    // awaited value is the one the body passed to done().
    void adaptiveSheet() {
        QFETCH(int, windowWidth);
        QFETCH(bool, fullHeight);
        QFETCH(QString, kind);
        QFETCH(double, width);
        DesktopAppearance::instance()->setReducedMotion(true);  // no transitions to wait for
        QmlScene s(windowWidth, 800);
        // The body declares `sheet` because its button calls parent.sheet.done(7): the property
        // has to hold the sheet by the time of the click, or the call would fail on undefined. The
        // implicit height of 200 gives a sheet that sizes itself to its content something to
        // measure.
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

        // The optional tells two cases apart: empty means the sheet is still open, while a held
        // but invalid QVariant means that it closed without a value.
        std::optional<QVariant> result;
        // The coroutine reaches root, body and result through the lambda's captures, which live in
        // the lambda object and not in the coroutine's frame. The lambda therefore needs a name
        // and must outlive the suspended coroutine; calling a temporary lambda here would leave
        // the captures dangling after the first suspension.
        auto run = [&]() -> QCoro::Task<> {
            result = co_await Pages::instance()->openAdaptiveSheet(root, body, 440, fullHeight);
        };
        // A QCoro task starts running as soon as it is called, up to its first suspension. The
        // sheet therefore already exists on the next line, without a turn of the event loop.
        auto task = run();
        QObject *sheet = Pages::instance()->currentSheet();
        QVERIFY(sheet);
        // A popup reports `opened` once its enter transition is over. The geometry is read after
        // that, since a sheet on its way in may still be moving.
        QTRY_VERIFY(sheet->property("opened").toBool());
        QCOMPARE(sheet->property("kind").toString(), kind);
        QCOMPARE(sheet->property("width").toDouble(), width);
        if (kind == "card") {
            // Centred in the window, at most 75 % of its height.
            const double h = sheet->property("height").toDouble();
            // With the 440 card this gives 280 in the 1000 window and 130 in the 700 one. The
            // height comes from the content, so it is read back from the sheet and not fixed in
            // the table.
            QCOMPARE(sheet->property("x").toDouble(), (windowWidth - width) / 2);
            QCOMPARE(sheet->property("y").toDouble(), (800 - h) / 2);
        } else {
            const double h = sheet->property("height").toDouble();
            // Both narrow forms stand on the window's bottom edge, so y plus the height must come
            // to the window's 800 whatever the height is.
            QCOMPARE(sheet->property("y").toDouble() + h, 800.0);
        }

        // The content closes the sheet with a value.
        auto *content = sheet->property("contentView").value<QQuickItem *>();
        QVERIFY(content);
        auto *pick = content->findChild<QQuickItem *>("pickSeven");
        QVERIFY(pick);
        // Mouse events take window coordinates, while the button knows its own place only relative
        // to its parent, so its middle is mapped to the scene first.
        QTest::mouseClick(&s.window, Qt::LeftButton, {},
                          pick->mapToScene(QPointF(pick->width() / 2, pick->height() / 2)).toPoint());
        // The click runs done(7) in the body; the coroutine resumes later, when the sheet reports
        // its result, and only then is the optional filled.
        QTRY_VERIFY(result.has_value());
        QCOMPARE(result->toInt(), 7);
    }

    // Leaving a sheet by a press outside it must still end the wait. The caller gets an invalid
    // QVariant, which it can tell from any real value the content might have returned.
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
        // The click has to wait for the open sheet. currentSheet() is asked anew on each poll, so
        // no pointer is kept past the moment the sheet closes.
        QTRY_VERIFY(Pages::instance()->currentSheet()->property("opened").toBool());
        // The 440 card is centred in the 1000 window and so spans x from 280 to 720; a press at x
        // = 10 lands well beside it.
        QTest::mouseClick(&s.window, Qt::LeftButton, {}, QPoint(10, 10));  // the barrier
        QTRY_VERIFY(result.has_value());
        QVERIFY(!result->isValid());
    }

    // There is one notice at a time: a second call takes over the message, the error flag and the
    // duration, and nothing of the first may linger. The order matters, error first and success
    // second, because an error's longer time or its flag could otherwise carry over unnoticed.
    void noticesReplaceEachOther() {
        auto *fb = Feedback::instance();
        // The singleton may still hold a notice from an earlier test, which would make the check
        // without a host fail for the wrong reason.
        fb->hideNotice();
        // Without a host nothing is shown.
        fb->showNotice("Nobody sees this");
        QVERIFY(!fb->showing());

        QmlScene s(800, 600);
        QQuickItem *root = s.load("Item { FeedbackHost { objectName: \"host\" } }");
        QVERIFY(root);
        QVERIFY(s.show());
        // Exactly one host is registered, so the hosts of scenes destroyed earlier have signed off
        // and do not take part in what follows.
        QCOMPARE(fb->hostCount(), 1);

        fb->showNotice("Could not reach the server", true);
        QVERIFY(fb->showing());
        QCOMPARE(fb->noticeDuration(), Feedback::errorNoticeMs);
        fb->showNotice("Scheduled");
        QCOMPARE(fb->message(), QStringLiteral("Scheduled"));
        QVERIFY(!fb->error());
        // A success after an error stays the success time.
        QCOMPARE(fb->noticeDuration(), Feedback::noticeMs);

        const auto texts = itemsNamed(s.window.contentItem(), "noticeText");
        // Two notices were raised, yet there is a single text item: the notice is rewritten in
        // place and not stacked.
        QCOMPARE(texts.size(), 1);
        QTRY_COMPARE(texts.first()->property("text").toString(), QStringLiteral("Scheduled"));
        auto *icon = root->findChild<QQuickItem *>("noticeIcon");
        QCOMPARE(icon->property("name").toString(), QStringLiteral("check_circle"));
        // The notice state belongs to the singleton and not to the scene, so it is cleared before
        // the scene goes away.
        fb->hideNotice();
    }

    // Errors stay long enough to read at 20 characters a second (up to a cap);
    // short notices keep their timing.
    void noticeStaysLongEnoughToRead_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("error");
        QTest::addColumn<int>("expected");  // 0: long enough to read
        // The text comes from the function that builds this notice, so the check follows its real
        // length, path included, when the wording changes.
        const QString damaged = cache_notice::message(
            QStringLiteral("/home/someone/.local/share/marrowby/tamber_cache.sqlite.damaged-20261216-161000"),
            QStringLiteral("not a database"));
        QTest::newRow("success") << "Scheduled" << false << Feedback::noticeMs;
        // Length counts for errors alone: 300 characters of success text keep the usual time,
        // although reading them at the rate used below would take 15 seconds.
        QTest::newRow("long success") << QString(300, QLatin1Char('x')) << false << Feedback::noticeMs;
        QTest::newRow("short error") << "Could not reach the server" << true << Feedback::errorNoticeMs;
        QTest::newRow("damaged cache") << damaged << true << 0;
        // At 20 characters a second 5000 characters would ask for 250 seconds, so this row reaches
        // the cap.
        QTest::newRow("very long error") << QString(5000, QLatin1Char('x')) << true << Feedback::errorNoticeMaxMs;
    }

    // Rows with a fixed expectation compare exactly. The row with 0 checks a lower bound instead,
    // because its time depends on the length of the generated message.
    void noticeStaysLongEnoughToRead() {
        QFETCH(QString, message);
        QFETCH(bool, error);
        QFETCH(int, expected);
        auto *fb = Feedback::instance();
        QmlScene s(800, 600);
        QQuickItem *root = s.load("Item { FeedbackHost {} }");
        QVERIFY(root);
        // The window is not shown here; a loaded host is enough for the notice to count as showing
        // and to get its duration.
        fb->showNotice(message, error);
        QVERIFY(fb->showing());
        if (expected > 0) {
            QCOMPARE(fb->noticeDuration(), expected);
        } else {
            // 1000 / 20 is 50 ms for each character, so a message of 160 characters needs at least
            // 8000 ms. The multiplication comes first to keep the integer division from losing
            // anything but the last fraction.
            QVERIFY2(fb->noticeDuration() >= message.size() * 1000 / 20,
                     qPrintable(QString::number(fb->noticeDuration())));
            // Strictly longer than the basic error time: this shows that the length did extend the
            // notice and that the bound above was not met by the default.
            QVERIFY(fb->noticeDuration() > Feedback::errorNoticeMs);
        }
        fb->hideNotice();
    }

    // Hairlines sit on whole device pixels and are at least one device pixel
    // thick; otherwise every other divider vanishes on a normal-density screen.
    void hairlinesOnWholeDevicePixels_data() {
        // The `lines` column counts visible dividers only. A section puts one between neighbouring
        // children, so four tiles give three; the other rows mix in heights with fractions and
        // dividers placed by hand, where snapping has more to correct.
        QTest::addColumn<QByteArray>("rows");
        QTest::addColumn<int>("lines");
        const QByteArray tile =
            "GroupedTile { title: \"Lena Moss\"; subtitle: \"lena@bluefern.example\"; tap: () => {} }\n";
        QTest::newRow("tiles") << tile + tile + tile + tile << 3;
        // The fractions push what follows off the pixel grid: after a first row of 40.3 a line
        // placed without snapping would start at a broken coordinate.
        QTest::newRow("rows of odd heights")
            << QByteArray("Item { height: 40.3 }\nItem { height: 41.7 }\nItem { height: 33.25 }\n") << 2;
        // One line is the tile's own InsetDivider, the other the section's divider between the two
        // tiles, which makes two.
        QTest::newRow("divider inside a tile")
            << QByteArray(
                   "GroupedTile { title: \"A\"; subtitle: \"b\"; InsetDivider { anchors.bottom: parent.bottom } }\n") +
                   tile
            << 2;
        // To the section this Column is a single child, so the section adds no divider. Of the
        // three delegates the first hides its own because its index is 0, which leaves those of
        // indexes 1 and 2.
        QTest::newRow("dividers in stacked rows")
            << QByteArray(
                   "Column { Repeater { model: 3; delegate: Column { required property int index; width: parent.width\n"
                   "InsetDivider { visible: index > 0 }\n") +
                   tile + "} } }\n"
            << 2;
    }

    // Each line is judged by where it ends up in the scene and not by its own y, since the offsets
    // of all the columns and tiles around it add up and any of them may carry a fraction.
    void hairlinesOnWholeDevicePixels() {
        QFETCH(QByteArray, rows);
        QFETCH(int, lines);
        QmlScene s(400, 800);
        QQuickItem *root = s.load("Column { width: 400\n GroupedSection { header: \"Team\"\n" + rows + "} }");
        QVERIFY(root);
        QVERIFY(s.show());
        QTRY_COMPARE(visibleItemsNamed(root, "dividerLine").size(), lines);
        const qreal dpr = s.window.effectiveDevicePixelRatio();
        for (QQuickItem *line : visibleItemsNamed(root, "dividerLine")) {
            // Logical coordinates times the ratio give device pixels. A top of 40.5 is whole at a
            // ratio of 2, where it becomes 81, but falls between two rows at a ratio of 1.
            const qreal top = line->mapToScene(QPointF(0, 0)).y() * dpr;
            const qreal thick = line->height() * dpr;
            QVERIFY2(qAbs(top - qRound(top)) < 1e-6, qPrintable(QString::number(top)));
            // A height of 0.5 passes at a ratio of 2, being one device pixel, and fails at 1. The
            // small tolerances absorb floating-point error and are far too narrow to let half a
            // pixel through.
            QVERIFY2(thick >= 1 - 1e-9 && qAbs(thick - qRound(thick)) < 1e-6, qPrintable(QString::number(thick)));
        }
    }

    // A labelled field shows its label exactly once: as the placeholder while
    // empty and unfocused, floated above otherwise.
    void fieldLabelShownOnce_data() {
        // The label floats when the field has the focus or holds text, and rests only when neither
        // is the case. The four rows are the complete truth table of those two conditions.
        QTest::addColumn<bool>("focused");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("floated");
        QTest::newRow("empty") << false << "" << false;
        QTest::newRow("focused and empty") << true << "" << true;
        QTest::newRow("filled") << false << "lena@bluefern.example" << true;
        QTest::newRow("focused and filled") << true << "lena@bluefern.example" << true;
    }

    // Puts the field in one of the four states and then counts the visible items that carry the
    // label's text. Two would mean that the placeholder and the floated label show together, none
    // that the label got lost between them.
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
            // An item has active focus only while its window is active, so the window is activated
            // and waited for before the field is focused; otherwise the wait below could not
            // succeed.
            s.window.requestActivate();
            QVERIFY(QTest::qWaitForWindowActive(&s.window));
            field->forceActiveFocus();
            QTRY_VERIFY(field->hasActiveFocus());
        }
        QCOMPARE(field->property("_floated").toBool(), floated);
        QList<QQuickItem *> shown;
        // Walks down from the field and turns back at hidden items, whose children are hidden with
        // them. It is a std::function because the lambda has to call itself. isVisible() does not
        // look at opacity, so a label faded to nothing but still visible would be counted too.
        std::function<void(QQuickItem *)> collect = [&](QQuickItem *item) {
            if (!item->isVisible())
                return;
            // The field is left out because its own `text` is what the user typed and not a label.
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

    // Checks the geometry straight after loading, without showing the window, so the sizes have to
    // follow from the field's bindings alone.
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
        // Both paddings and the content together must fit into the height, or the text would be
        // clipped or hang out of the frame. The half pixel allows for fractional font metrics.
        QVERIFY(top + field->property("contentHeight").toDouble() + bottom <= field->height() + 0.5);
    }

    // An empty `press` stands for a click beside the alert instead of on a button. That must count
    // as a refusal, so a destructive action goes ahead only after the confirm button.
    void confirmDestructive_data() {
        QTest::addColumn<QString>("press");
        QTest::addColumn<bool>("answer");
        QTest::newRow("confirm") << "alertConfirm" << true;
        QTest::newRow("cancel") << "alertCancel" << false;
        QTest::newRow("outside") << "" << false;
    }

    // Asks the question in a coroutine and answers it with the mouse. The optional<bool> keeps
    // "not answered yet" apart from the answer false, which a plain bool would blur in the cancel
    // and outside rows.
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
            // The third argument is the alert's title, as the comparison below confirms; the first
            // two are strings as well, so swapping them would compile without complaint.
            result = co_await Feedback::instance()->askDestructive("Delete", "This post is removed for good.",
                                                                   "Delete post?");
        };
        auto task = run();
        auto *host = root->findChild<QQuickItem *>("host");
        // The host publishes the open alert in its `alert` property. It can be read right after
        // run(), which has carried the coroutine as far as the wait for the answer.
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
            // Until the layout has run the button may have no width and lie at the top of its
            // column, and a click computed then would miss it. In the 600 high window 300 is the
            // middle, and the alert's buttons end up below it, so passing that line shows that the
            // column has been laid out.
            QTRY_VERIFY(button->width() > 100);
            // The alert's column lays out on the next polish.
            QTRY_VERIFY(button->mapToScene(QPointF(0, 0)).y() > 300);
            QTest::mouseClick(&s.window, Qt::LeftButton, {},
                              button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint());
        }
        QTRY_VERIFY(result.has_value());
        QCOMPARE(*result, answer);
    }

    // With nobody to show the question, the answer must come back as false and not leave the
    // caller waiting. The first check guards the premise: a host left over from an earlier scene
    // would make the await hang on an alert that nobody answers.
    void confirmWithoutHostIsFalse() {
        QCOMPARE(Feedback::instance()->hostCount(), 0);
        QCOMPARE(fake::await(Feedback::instance()->askDestructive("Delete", "m", "t")), false);
    }

    // Dividers stand between rows and not after the last, so n rows give n - 1: none for one row,
    // two for three.
    void groupedSectionDividers_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("dividers");
        QTest::newRow("one") << 1 << 0;
        QTest::newRow("three") << 3 << 2;
    }

    // Builds the section from generated tiles and also fixes its height, which callers rely on
    // when they stack sections.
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
        QTRY_COMPARE(visibleItemsNamed(root, "sectionDivider").size(), dividers);
        // No header and no footer: only the card (and the space below it).
        auto *section = root->childItems().first();
        auto *card = root->findChild<QQuickItem *>("sectionCard");
        // The height is the card plus 28 of space below it. A missing header or footer must take
        // up no room, and any leftover spacing for one would show up as a difference here.
        QCOMPARE(section->height(), card->height() + 28);
    }

    // The accent colour marks a row that is itself the action: tappable, with neither a chevron
    // nor a trailing item. A chevron or a trailing item turns the title back to plain ink, and so
    // does the lack of a tap. `destructive` wins over all of that, also together with a chevron.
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
        // The light palette is the right one to compare with because init() has set the light
        // mode.
        const auto &c = TamberColors::light();
        // values() and tokenNames() are parallel lists, so the position of a name is the position
        // of its colour. A token missing from the names would give -1, which is no valid index for
        // at(), so a new row must use an existing name.
        const QColor expected = c.values().at(TamberColors::tokenNames().indexOf(token));
        QCOMPARE(root->property("titleColor").value<QColor>(), expected);
        // Only a tappable row takes the pointer.
        QCOMPARE(root->property("interactive").toBool(), props.contains("tap"));
    }

    // The delay grows by 28 ms per index and stops growing at index 8: 3 * 28 = 84 and 8 * 28 =
    // 224, while index 20 would give 560 without the cap. The limit keeps the later items of a
    // long list from appearing seconds after the first.
    void fadeSlideInDelay_data() {
        QTest::addColumn<int>("index");
        QTest::addColumn<int>("delay");
        QTest::newRow("0") << 0 << 0;
        QTest::newRow("3") << 3 << 84;
        QTest::newRow("8") << 8 << 224;
        QTest::newRow("20") << 20 << 224;
    }

    // The delay is a plain binding and can be read without showing the window. An item with no
    // delay has to be started already when it is loaded; the others must still be waiting.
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

    // With reduced motion durations become 0 and entrances are skipped, but a press still has to
    // be seen. Pressable then dims to 0.6 and keeps its scale at 1, so the feedback comes without
    // movement.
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
        // At index 5 the entrance would otherwise wait 140 ms. Here the item must be fully opaque
        // and started on the first look, with no polling.
        QCOMPARE(fade->opacity(), 1.0);
        QCOMPARE(fade->property("started").toBool(), true);
        auto *press = root->findChild<QQuickItem *>("press");
        // The button covers (100, 100) to (180, 140), so this is its middle. Press and release are
        // sent separately because the pressed look exists only between the two.
        QTest::mousePress(&s.window, Qt::LeftButton, {}, QPoint(140, 120));
        QVERIFY(press->property("pressed").toBool());
        QTRY_COMPARE(press->opacity(), 0.6);
        QCOMPARE(press->scale(), 1.0);
        QTest::mouseRelease(&s.window, Qt::LeftButton, {}, QPoint(140, 120));
        QVERIFY(!press->property("pressed").toBool());
    }

    // A Pressable without `tap` ignores the left button but may still serve the right button or a
    // long press. `interactive` follows from whether there is a primary action, so the secondary
    // handler alone leaves it false, while a long-press handler makes it true.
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
        // The right button works although the item is not interactive, and one click must count
        // once and not on both press and release.
        QTest::mouseClick(&s.window, Qt::RightButton, {}, QPoint(40, 20));
        QCOMPARE(root->property("secondary").toInt(), 1);
        // Only a long-press action: enabled, but pressing never shows.
        auto *lp = root->findChild<QQuickItem *>("long");
        QVERIFY(lp->property("interactive").toBool());
        QTest::mousePress(&s.window, Qt::LeftButton, {}, QPoint(40, 120));
        QVERIFY(!lp->property("pressed").toBool());
        QTest::mouseRelease(&s.window, Qt::LeftButton, {}, QPoint(40, 120));
    }

    // Two buttons share one counter, so the order of the clicks matters: the busy one is tried
    // first and has to leave the counter at 0, and the count of 1 at the end can then come only
    // from the other.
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
        // The button is 34 high, so 17 is its middle row, and 10 from the left is inside it
        // however wide the label makes it.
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
        // Uses itemsNamed and not the variant for visible items, since the point is that the
        // unused parts are not created at all and not merely hidden. Long lists of buttons profit
        // from that.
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
        QVERIFY(itemsNamed(plain, "pillSpinner").isEmpty());
        QVERIFY(itemsNamed(plain, "pillIcon").isEmpty());

        const QList<QQuickItem *> glyphs = itemsNamed(icon, "pillIcon");
        QCOMPARE(glyphs.size(), qsizetype(1));
        QCOMPARE(glyphs.first()->property("name").toString(), QStringLiteral("check"));
        // The icon takes the button's own foreground and not a fixed colour, so it stays in step
        // with the label in any button style or theme.
        QCOMPARE(glyphs.first()->property("color").value<QColor>(), icon->property("foreground").value<QColor>());

        // Busy: the spinner takes the icon's place, in the button's colour.
        icon->setProperty("busy", true);
        // Setting `busy` removes the icon at once, so the pointers gathered in `glyphs` must not
        // be used after this point.
        QVERIFY(itemsNamed(icon, "pillIcon").isEmpty());
        const QList<QQuickItem *> spinners = itemsNamed(icon, "pillSpinner");
        QCOMPARE(spinners.size(), qsizetype(1));
        QVERIFY(spinners.first()->isVisible());
        QCOMPARE(spinners.first()->property("color").value<QColor>(), icon->property("foreground").value<QColor>());
        icon->setProperty("busy", false);
        // The spinner's removal is polled because it may be finished only by a later turn of the
        // event loop.
        QTRY_VERIFY(itemsNamed(icon, "pillSpinner").isEmpty());
        // The icon has to come back, and exactly once: a second one would mean that the earlier
        // icon had outlived the busy state.
        QCOMPARE(itemsNamed(icon, "pillIcon").size(), qsizetype(1));
    }

    // The badge animates on a change of status and not when it is first shown. Writing the value
    // it already has is no change either, so a refresh that delivers the same data must not make
    // every badge on the page flicker.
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

    // The widths of the first lines vary to look like text: of the 400 they take 30, 40 and 50
    // percent, and with four rows one of the widths, 120, comes twice. Sorting before the
    // comparison leaves the order of the rows open.
    void skeletonList() {
        QmlScene s;
        QQuickItem *root = s.load("SkeletonList { width: 400; count: 4 }");
        QVERIFY(root);
        QList<double> widths;
        for (QQuickItem *line : visibleItemsNamed(root, "firstLine"))
            widths << line->width();
        std::sort(widths.begin(), widths.end());
        QCOMPARE(widths, (QList<double>{120, 120, 160, 200}));
        QmlScene empty;
        QQuickItem *none = empty.load("SkeletonList { width: 400; count: 0 }");
        // An empty list must take up no height, or padding and spacing would leave a gap where
        // there is nothing to load.
        QCOMPARE(none->implicitHeight(), 0.0);
    }

    // The ring and its text treat an overrun differently: for a progress of 1.3 the ring stops at
    // a full turn, 1.0, while the text still tells the truth with 130%. Reduced motion makes the
    // value jump to its end, so it can be read without waiting.
    void progressRingReadsUnclamped() {
        DesktopAppearance::instance()->setReducedMotion(true);
        QmlScene s;
        QQuickItem *root = s.load("ProgressRing { progress: 1.3; size: 24 }");
        QVERIFY(root);
        QCOMPARE(root->property("value").toDouble(), 1.0);
        QCOMPARE(root->property("valueText").toString(), QStringLiteral("130%"));
    }

    // The content is only 40 high in a 700 high window, so there is nothing to scroll. Pulling
    // down must work even so, or a nearly empty page could not be refreshed.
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
        // No actions were given, so the row must be empty and not hold placeholders.
        QCOMPARE(actions->childItems().size(), 0);
        // Drag down well past the trigger distance and let go.
        QPoint p(200, 200);
        QTest::mousePress(&s.window, Qt::LeftButton, {}, p);
        // Thirty steps of 12 make 360 pixels, from y = 200 to 560, which stays inside the window.
        // The small timed steps matter: a view takes over a drag after following it past a
        // threshold, and a single jump would not look like one.
        for (int i = 0; i < 30; ++i) {
            p.ry() += 12;
            QTest::mouseMove(&s.window, p, 10);
        }
        QTest::mouseRelease(&s.window, Qt::LeftButton, {}, p, 10);
        // One pull gives one refresh; a handler that fired for each move past the trigger distance
        // would count higher.
        QTRY_COMPARE(root->property("refreshes").toInt(), 1);
    }

    // Pure functions, called without a scene. A hairline is half a logical pixel turned into whole
    // device pixels, at least one, and divided by the ratio again; a ratio of 0 must not lead to a
    // division by zero.
    void marks() {
        QCOMPARE(Marks::hairline(1), 1.0);      // 0.5 would fall between pixel rows
        QCOMPARE(Marks::hairline(2), 0.5);      // one device pixel
        QCOMPARE(Marks::hairline(3), 2.0 / 3);  // 1.5 device pixels round to 2
        QCOMPARE(Marks::hairline(0), 1.0);      // no screen yet
        // The dot is 0.3 of the avatar's size, held between 7 and 12: 20 would give 6 and is
        // raised to 7, 80 would give 24 and is cut to 12.
        QCOMPARE(Marks::clientDotSize(20), 7.0);
        QCOMPARE(Marks::clientDotSize(80), 12.0);
        // 0.3 * 36 is not exact in binary, so this value is compared with a tolerance, while the
        // two clamped ones can be compared exactly.
        QVERIFY(qFuzzyCompare(Marks::clientDotSize(36), 10.8));
        // An empty handle still needs something to draw in its circle, so it gets a question mark
        // and not an empty string.
        QCOMPARE(Marks::handleInitial(""), QStringLiteral("?"));
        QCOMPARE(Marks::handleInitial("northwind"), QStringLiteral("N"));
        QCOMPARE(Marks::platformLabel("instagram"), QStringLiteral("Instagram"));
        QCOMPARE(Marks::platformLabel("x"), QStringLiteral("X"));
        QCOMPARE(Marks::platformLabel("Instagram"), QStringLiteral("Instagram"));
        QCOMPARE(Marks::initials("Northwind Bakery"), QStringLiteral("NB"));
        // The text holds no alpha, so the colour has to come out fully opaque: the leading FF in
        // the packed value.
        QCOMPARE(Marks::clientColor("#E4572E").rgba(), 0xFFE4572Eu);
    }

    // Briefs arrive with either spelling of the key, storageKey or storage_key, and both must be
    // understood. A preview prefers the thumbnail and falls back to the image itself, but not to a
    // video, which gives an empty key; asking for the full medium skips the thumbnail.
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

    // A base with or without a trailing slash gives the same address. Slashes within the key stay
    // as separators while a space becomes %20. A question mark or hash has to be encoded, or it
    // would start a query or a fragment and cut the key short.
    void mediaUrl() {
        QCOMPARE(Marks::mediaUrl("http://127.0.0.1:8080/", "ab/c d.jpg"),
                 QStringLiteral("http://127.0.0.1:8080/media/ab/c%20d.jpg"));
        // A key that climbs out of the media path with `..` gives an empty string, so callers have
        // to be ready for having no address at all.
        QCOMPARE(Marks::mediaUrl("http://127.0.0.1:8080", "../api/me"), QString());
        QCOMPARE(Marks::mediaUrl("http://127.0.0.1:8080", "a?b#c"),
                 QStringLiteral("http://127.0.0.1:8080/media/a%3Fb%23c"));
    }

    // A video without a thumbnail has no preview key, so the tile shows the film placeholder with
    // the play mark on it instead of requesting anything. Switching to `full` makes the video's
    // own key usable, and the source then appears without rebuilding the item.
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
        // Instant::clock() gives access to the function that the code under test asks for the
        // time. It is shared by the whole process, so the original is kept here and put back at
        // the end.
        const auto saved = Instant::clock();
        // 2025-01-15 12:00 UTC: 13:00 in Berlin, 21:00 in Tokyo.
        Instant::clock() = [] { return Instant::fromMillis(1736942400000); };
        // Tokyo is nine hours ahead of UTC all year round, so noon becomes 21:00 and no daylight
        // saving time can shift it.
        QCOMPARE(Marks::nowText("Asia/Tokyo"), QStringLiteral("21:00"));
        // Unknown zone and none: device local time (TZ=Europe/Berlin in the suite).
        QCOMPARE(Marks::nowText("Mars/Olympus"), Marks::nowText(""));
        QmlScene s;
        QQuickItem *root = s.load("Item { NowLine { objectName: \"now\"; width: 300; timezone: \"Asia/Tokyo\" } }");
        QVERIFY(root);
        auto *line = root->findChild<QQuickItem *>("now");
        // The line ticks as soon as it is loaded in a visible scene, without the window being
        // shown by this test.
        QVERIFY(line->property("ticking").toBool());
        QCOMPARE(line->property("timeText").toString(), QStringLiteral("21:00"));
        Instant::clock() = saved;
    }

    // A hidden line (another day's row, a tab out of view) does not tick, and
    // shows the time of the moment it is shown again, not the one it was hidden at.
    void nowLineTicksOnlyWhileShown() {
        // The guard copies the old clock when it is created and restores it on leaving the slot,
        // also when a failed check returns early. Otherwise the later tests would go on with a
        // frozen time.
        const auto restore = qScopeGuard([saved = Instant::clock()] { Instant::clock() = saved; });
        Instant::clock() = [] { return Instant::fromMillis(1736942400000); };  // 21:00 in Tokyo
        QmlScene s;
        QQuickItem *root = s.load("Item { NowLine { objectName: \"now\"; width: 300; timezone: \"Asia/Tokyo\" } }");
        QVERIFY(root);
        auto *line = root->findChild<QQuickItem *>("now");
        // Hides the parent and not the line, because that is how a tab or a row disappears: the
        // line has to notice that it is no longer effectively visible although its own flag is
        // untouched.
        root->setVisible(false);
        QVERIFY(!line->property("ticking").toBool());
        // The clock moves on by 47 * 60000 ms, 47 minutes, while the line is hidden. On being
        // shown again it must read the time at once and give 21:47; waiting for the next tick
        // would leave 21:00 standing for a while.
        Instant::clock() = [] { return Instant::fromMillis(1736942400000 + 47 * 60000); };
        root->setVisible(true);
        QVERIFY(line->property("ticking").toBool());
        QCOMPARE(line->property("timeText").toString(), QStringLiteral("21:47"));
        // The second way to hide it, through its own flag, must stop the ticking as well.
        line->setVisible(false);
        QVERIFY(!line->property("ticking").toBool());
    }
    void clientBadgeSticksOutByOne_data() {
        QTest::addColumn<double>("size");
        QTest::newRow("small") << 20.0;  // the dot held at its 7 minimum
        QTest::newRow("mid") << 36.0;
        QTest::newRow("large") << 64.0;  // the dot held at its 12 maximum
    }

    // The badge's ring reaches 1 past the avatar's right and bottom edges.
    void clientBadgeSticksOutByOne() {
        // Checks the same rule at three sizes, so the offset has to hold whether or not the dot's
        // size is clamped.
        QFETCH(double, size);
        QmlScene s;
        QQuickItem *root = s.load("ClientAvatar { size: " + QByteArray::number(size) +
                                  "; client: ({ name: \"Cafe\", color: \"#FF5A36\" }) }");
        QVERIFY(root);
        auto *badge = root->findChild<QQuickItem *>("badge");
        QVERIFY(badge && badge->isVisible());
        QCOMPARE(badge->x() + badge->width(), size + 1);
        QCOMPARE(badge->y() + badge->height(), size + 1);
        // The badge is the dot plus 3 for its ring. At 36 that is 10.8 + 3 = 13.8 wide, so it
        // starts at 23.2 and ends at 37, one past the avatar; at 20 it is 7 + 3 = 10 and starts at
        // 11.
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
        // The pointer is at rest before the button arrives, so the hover has to be set by the
        // item's coming and not by a mouse move. The second half makes sure that a hover gained in
        // this way is not stuck.
        QFETCH(QByteArray, arrival);
        QmlScene s(400, 300);
        QQuickItem *root = s.load(R"(
Item {
    id: scene
    property bool shown: false
    property bool slides: false
    Pressable {
        objectName: "press"
        visible: scene.shown
        x: scene.shown ? 100 : -200
        y: 100; width: 120; height: 40
        highlight: true
        tap: () => {}
        Behavior on x { enabled: scene.slides; NumberAnimation { duration: 150 } }
    }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        auto *press = root->findChild<QQuickItem *>("press");
        // Set before `shown`, because it decides whether the change of x from -200 to 100 runs
        // through the animation or happens at a stroke.
        root->setProperty("slides", arrival == "slide");
        // This is the middle of the place the button will take: 100 + 60 across and 100 + 20 down.
        QTest::mouseMove(&s.window, QPoint(160, 120));
        QTest::qWait(50);
        root->setProperty("shown", true);
        QTRY_VERIFY(press->property("hovered").toBool());
        // Longer than the 150 ms slide, so the button has come to rest before the pointer leaves.
        // Otherwise its own movement could change the hover and hide the case under test.
        QTest::qWait(200);
        QTest::mouseMove(&s.window, QPoint(350, 250));
        QTRY_VERIFY(!press->property("hovered").toBool());
    }

    // A popup that covers a hovered button takes the hover with it: once the
    // pointer has left the button under the popup, closing the popup leaves
    // the button without its hover look.
    void hoverEndsWhenAPopupCoveredTheButton() {
        // The popup fills the window, so the pointer's later moves go to it and the button beneath
        // sees no ordinary leave. The hover has to be gone once the popup has closed, although the
        // pointer never moves again after that.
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
        // The popup is opened by a call and not by a click, so nothing but the hover itself is in
        // play on the button.
        QMetaObject::invokeMethod(popup, "open");
        QTRY_VERIFY(popup->property("opened").toBool());
        QTest::mouseMove(&s.window, QPoint(350, 250));
        QTest::qWait(50);
        QMetaObject::invokeMethod(popup, "close");
        QTRY_VERIFY(!popup->property("visible").toBool());
        // Gives the window time to deliver hover events to what lies under the pointer after the
        // popup has gone, so a hover that comes back wrongly would have happened by now.
        QTest::qWait(50);
        QTRY_VERIFY(!press->property("hovered").toBool());
    }
    // A notice raised while a sheet or an alert is open is drawn over it and
    // over its barrier: its text's pixels are in the window's image, in the
    // notice's own colours, not the sheet's nor dimmed ones.
    void noticeDrawnAboveSheetsAndAlerts_data() {
        // The rows pair the kinds of cover with the themes. What matters in each is the order of
        // drawing, which properties cannot show: an item may be visible and opaque and yet lie
        // beneath a popup, so the test has to count pixels.
        QTest::addColumn<QString>("over");
        QTest::addColumn<QString>("mode");
        QTest::newRow("bottom sheet, light") << "bottom sheet"
                                             << "light";
        QTest::newRow("bottom sheet, dark") << "bottom sheet"
                                            << "dark";
        QTest::newRow("centred card's barrier") << "card"
                                                << "light";
        QTest::newRow("alert") << "alert"
                               << "dark";
    }
    void noticeDrawnAboveSheetsAndAlerts() {
        QFETCH(QString, over);
        QFETCH(QString, mode);
        DesktopAppearance::instance()->setReducedMotion(true);
        TamberThemeX::instance()->setMode(mode);
        // The bottom sheet is narrow and tall, so it covers where the notice stands.
        QmlScene s(over == "bottom sheet" ? 500 : 1000, 700);
        // The body is far taller than the window, so the sheet grows as high as it may. Its pure
        // red does not occur in the notice and gives the sheet away wherever it shows through.
        QQuickItem *root = s.load(R"(
Item {
    FeedbackHost { objectName: "host" }
    property Component body: Component {
        Rectangle { implicitHeight: 2000; color: "red" }
    }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        // One popup is opened per row, so just one of these two is filled. Both coroutines write
        // to them by reference, which is why the slot waits for one of them at its end.
        std::optional<QVariant> closed;
        std::optional<bool> answered;
        auto openSheet = [&]() -> QCoro::Task<> {
            closed = co_await Pages::instance()->openAdaptiveSheet(
                root, root->property("body").value<QQmlComponent *>(), 440);
        };
        auto ask = [&]() -> QCoro::Task<> {
            answered = co_await Feedback::instance()->askDestructive("Disconnect", "m", "t");
        };
        // The two tasks come from different lambdas, and only one of them may start. The optional
        // lets the branch below create it in place and keeps it alive until the slot ends.
        std::optional<QCoro::Task<>> task;
        QObject *popup = nullptr;
        if (over == "alert") {
            task.emplace(ask());
            popup = root->findChild<QQuickItem *>("host")->property("alert").value<QObject *>();
        } else {
            task.emplace(openSheet());
            popup = Pages::instance()->currentSheet();
        }
        QVERIFY(popup);
        QTRY_VERIFY(popup->property("opened").toBool());

        Feedback::instance()->showNotice("Can't reach the server right now.", true);
        auto *notice = root->findChild<QQuickItem *>("notice");
        auto *text = root->findChild<QQuickItem *>("noticeText");
        QVERIFY(notice && text);
        // While the notice fades in, its colours are mixed with what lies behind it and would
        // match neither of the two expected ones, so the picture is taken only at full opacity.
        QTRY_COMPARE(notice->opacity(), 1.0);
        QVERIFY(text->isVisible());
        const QRectF at = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
        const QImage image = s.window.grabWindow();
        const QColor ink = TamberThemeX::instance()->theme().noticeColor;
        const QColor letters = TamberThemeX::instance()->theme().noticeText.color;
        // Adds up the differences of the three channels and accepts less than 24. That leaves room
        // for rounding, while the blurred edges of the letters match neither colour and simply go
        // uncounted.
        auto near = [](QColor a, QColor b) {
            return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
        };
        int background = 0, glyphs = 0, other = 0;
        const qreal dpr = image.devicePixelRatio();
        // Steps through the text's rectangle in logical pixels and reads one device pixel for
        // each, so the counts do not grow with the screen's ratio.
        for (int y = int(at.top()); y < int(at.bottom()); ++y)
            for (int x = int(at.left()); x < int(at.right()); ++x) {
                const QColor c = image.pixelColor(int(x * dpr), int(y * dpr));
                if (near(c, ink))
                    ++background;
                else if (near(c, letters))
                    ++glyphs;
                else if (c.red() > 200 && c.green() < 60)
                    ++other;  // the sheet's red
            }
        // The letters must really be there in their own colour, and the ground around them must
        // outnumber them. A barrier drawn over the notice would darken both and take the pixels
        // away from these counts.
        QVERIFY2(glyphs > 40, qPrintable(QStringLiteral("%1 text pixels").arg(glyphs)));
        QVERIFY(background > glyphs);
        QCOMPARE(other, 0);

        Feedback::instance()->hideNotice();
        if (over == "alert")
            QTest::mouseClick(&s.window, Qt::LeftButton, {}, QPoint(5, 5));
        else
            QMetaObject::invokeMethod(popup, "close");
        // Waits for the coroutine to resume, because it still holds references to locals of this
        // slot and must have written its result before they go out of scope.
        QTRY_VERIFY(closed.has_value() || answered.has_value());
    }

    // An icon button's tip shows once the pointer has rested on it for the
    // delay, above the button, and goes when the pointer leaves; the next
    // hover waits the whole delay again.
    void iconActionTipShowsWhileHovered() {
        // Runs the same hover twice. The second pass finds a tip that already exists, so a delay
        // that counted only when the tip is first made, or a timer that was not reset on leaving,
        // would show there.
        QmlScene s(400, 300);
        QQuickItem *root = s.load(R"(
Item {
    IconAction { objectName: "today"; x: 150; y: 150; icon: "today"; tooltip: "Today"; action: () => {} }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        auto *button = root->findChild<QQuickItem *>("today");
        auto *lazyTip = button->findChild<QObject *>("lazyToolTip");
        QVERIFY(lazyTip);
        // The theme's delay is checked once as a property and then replaced by a shorter one, so
        // the real waiting does not slow the test down.
        QCOMPARE(lazyTip->property("delay").toInt(), TamberThemeX::instance()->theme().tooltipDelay);
        const int delay = 300;  // shorter than the theme's
        lazyTip->setProperty("delay", delay);

        for (int hover = 0; hover < 2; ++hover) {
            QTest::mouseMove(&s.window, QPoint(5, 5));
            QElapsedTimer resting;
            // Started before the pointer moves, so the measured time is never shorter than the
            // pointer's rest on the button.
            resting.start();
            QTest::mouseMove(&s.window, input::middleOf(button).toPoint());
            QTRY_VERIFY(button->property("hovered").toBool());
            // Looks after a third of the delay, 100 of 300 ms, when the tip must not be open yet.
            // An open tip is accepted only if at least 270 ms have gone by in truth, as can happen
            // when the wait overruns.
            QTest::qWait(delay / 3);
            QObject *tip = lazyTip->property("tip").value<QObject *>();
            const bool notYet = !tip || !tip->property("opened").toBool();
            // A busy machine may have slept past the delay.
            QVERIFY(notYet || resting.elapsed() >= delay * 9 / 10);
            // The tip is created on demand, so it may have been null above and has to be asked for
            // again.
            QTRY_VERIFY((tip = lazyTip->property("tip").value<QObject *>()));
            QTRY_VERIFY(tip->property("opened").toBool());
            QCOMPARE(tip->property("text").toString(), QStringLiteral("Today"));
            auto *content = tip->property("contentItem").value<QQuickItem *>();
            QVERIFY(content && content->isVisible());
            QCOMPARE(content->property("text").toString(), QStringLiteral("Today"));
            const QRectF shown = content->mapRectToScene(QRectF(0, 0, content->width(), content->height()));
            // The lower edge of the tip's text has to lie at or above the button's upper edge. A
            // tip that overlapped the button could get under the pointer and end the hover that
            // opened it.
            QVERIFY2(shown.bottom() <= button->mapToScene(QPointF(0, 0)).y(), "the tip is above its button");

            QTest::mouseMove(&s.window, QPoint(380, 280));
            QTRY_VERIFY(!button->property("hovered").toBool());
            QTRY_VERIFY(!tip->property("visible").toBool());
            QVERIFY(!content->isVisible());
        }
    }

    // A row's trailing button shows its tooltip; the tooltip closes when a
    // sheet or an alert opens over it, and shows again once the pointer has
    // left its button and come back.
    void tooltipClosesUnderAPopup_data() {
        QTest::addColumn<QString>("opens");
        QTest::newRow("alert") << "alert";
        QTest::newRow("sheet") << "sheet";
    }
    // Opens the popup with the very button whose tip is showing, so the pointer does not leave the
    // button in between. The tip therefore cannot rely on the end of the hover to close; it has to
    // react to the popup.
    void tooltipClosesUnderAPopup() {
        QFETCH(QString, opens);
        DesktopAppearance::instance()->setReducedMotion(true);
        QmlScene s(900, 600);
        QQuickItem *root = s.load(R"(
Item {
    id: scene
    property string opens: ""
    FeedbackHost { objectName: "host" }
    // As on a client's page: the button is a row's trailing action.
    Column {
        y: 100
        width: parent.width
        GroupedSection {
            GroupedTile {
                title: "@bluefern"
                trailing: IconAction {
                    objectName: "options"
                    icon: "more_horiz"
                    tooltip: "Account options"
                    action: () => scene.opens === "alert" ? Feedback.confirmDestructive("Disconnect", "m", "t")
                                                          : Pages.showAdaptiveSheet(scene, scene.body, 440)
                }
            }
        }
    }
    property Component body: Component { Item { implicitHeight: 200 } }
}
)");
        QVERIFY(root);
        root->setProperty("opens", opens);
        QVERIFY(s.show());
        auto *button = root->findChild<QQuickItem *>("options");
        // The tip is made on the first hover, by the button's stand-in.
        auto *lazyTip = button->findChild<QObject *>("lazyToolTip");
        QVERIFY(lazyTip);
        lazyTip->setProperty("delay", 0);  // not the theme's 600 ms
        // The first move puts the pointer somewhere else for certain, so the second one is a real
        // entry into the button.
        QTest::mouseMove(&s.window, QPoint(5, 5));
        QTest::mouseMove(&s.window, input::middleOf(button).toPoint());
        QObject *tip = nullptr;
        QTRY_VERIFY((tip = lazyTip->property("tip").value<QObject *>()));
        QVERIFY(tip->inherits("QQuickToolTip"));
        QTRY_VERIFY(tip->property("opened").toBool());

        // The pointer stays on the button that opened the popup.
        QTest::mouseClick(&s.window, Qt::LeftButton, {}, input::middleOf(button).toPoint());
        QObject *popup = nullptr;
        // The action picks the popup from `opens`, and each kind is found in a different place:
        // the alert through its host, the sheet through Pages.
        QTRY_VERIFY((popup = opens == "alert"
                                 ? root->findChild<QQuickItem *>("host")->property("alert").value<QObject *>()
                                 : Pages::instance()->currentSheet()));
        QTRY_VERIFY(popup->property("opened").toBool());
        QTRY_VERIFY(!tip->property("visible").toBool());
        // With a delay of 0 a tip that reacted to the still hovered button would be back within
        // this time, so being closed once is not enough.
        QTest::qWait(50);
        QVERIFY(!tip->property("visible").toBool());

        // Done with the popup: the pointer leaves and comes back, and the tip shows again.
        QTest::mouseClick(&s.window, Qt::LeftButton, {}, QPoint(5, 5));
        QTRY_VERIFY(!popup->property("visible").toBool());
        QTest::mouseMove(&s.window, QPoint(600, 500));
        QTRY_VERIFY(!button->property("hovered").toBool());
        QTest::mouseMove(&s.window, input::middleOf(button).toPoint());
        // The same tip object opens again: closing under a popup must neither destroy it nor block
        // it for good.
        QTRY_VERIFY(tip->property("opened").toBool());
    }

    // The first and last rows of a rounded card keep their hover tint inside
    // its corners; rows between tint their square corners.
    void hoverTintFollowsTheCardCorners() {
        // A lime page lies behind the section. Where a corner is cut the lime shows, and where the
        // tint wrongly fills the corner it does not, so one pixel in each corner is enough to
        // tell.
        DesktopAppearance::instance()->setReducedMotion(true);
        QmlScene s(500, 400);
        QQuickItem *root = s.load(R"(
Item {
    Rectangle { anchors.fill: parent; color: "lime" }
    Column {
        width: parent.width
        GroupedSection {
            GroupedTile { objectName: "first"; title: "One"; tap: () => {} }
            GroupedTile { objectName: "middle"; title: "Two"; tap: () => {} }
            GroupedTile { objectName: "last"; title: "Three"; tap: () => {} }
        }
    }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        const QColor tint = TamberThemeX::instance()->colors().fill;
        for (const char *name : {"first", "middle", "last"}) {
            auto *row = root->findChild<QQuickItem *>(name);
            QVERIFY(row);
            QTest::mouseMove(&s.window, input::middleOf(row).toPoint());
            QTRY_VERIFY(row->property("hovered").toBool());
            auto *tintItem = row->findChild<QQuickItem *>("hoverTint");
            QVERIFY(tintItem);
            // The tint fades in, so the picture is taken only once it has reached its full colour;
            // a paler tint in the corner would be harder to tell from none.
            QTRY_COMPARE(tintItem->property("color").value<QColor>(), tint);
            const QImage image = s.window.grabWindow();
            // One pixel in from each corner of the row.
            const QRectF r = row->mapRectToScene(QRectF(0, 0, row->width(), row->height()));
            const QPoint top(int(r.left()) + 1, int(r.top()) + 1);
            // The bottom of a rectangle is the first coordinate past it, so bottom - 1 is the last
            // row and bottom - 2 lies one pixel in, matching the + 1 at the top.
            const QPoint bottom(int(r.left()) + 1, int(r.bottom()) - 2);
            // QML's "lime" and Qt::green are the same colour, full green with nothing else, so an
            // exact comparison works: any tint or card colour over it would change the value.
            const bool topOutside = image.pixelColor(top) == QColor(Qt::green);
            const bool bottomOutside = image.pixelColor(bottom) == QColor(Qt::green);
            // The first row must show the page at its top corner and not at its bottom one, the
            // last row the other way round, and the middle row at neither.
            QCOMPARE(topOutside, QByteArray(name) == "first");
            QCOMPARE(bottomOutside, QByteArray(name) == "last");
        }
    }

    // A button shows its hover tint only with `highlight`, fading it in and
    // out, and its focus ring only while Tab has put the focus on it; a button
    // that shows neither has neither.
    void pressableShowsTintAndRingOnlyWhenAsked() {
        // Motion stays on here, as init() left it, because the fades are part of the check: with
        // reduced motion the intermediate colours tested below would not exist.
        QmlScene s(500, 300);
        QQuickItem *root = s.load(R"(
Item {
    TamberTextField { objectName: "field"; width: 200; focus: true }
    Pressable { objectName: "plain"; y: 60; width: 120; height: 40; tap: () => {} }
    Pressable { objectName: "tinted"; y: 120; width: 120; height: 40; highlight: true; tap: () => {} }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        auto *plain = root->findChild<QQuickItem *>("plain");
        auto *tinted = root->findChild<QQuickItem *>("tinted");
        for (QQuickItem *button : {plain, tinted}) {
            // Before any hover or focus neither part exists at all, not even hidden, also on the
            // button that asks for a highlight.
            QVERIFY(itemsNamed(button, "hoverTint").isEmpty());
            QVERIFY(itemsNamed(button, "focusRing").isEmpty());
        }

        QTest::mouseMove(&s.window, input::middleOf(plain).toPoint());
        QTRY_VERIFY(plain->property("hovered").toBool());
        QVERIFY(visibleItemsNamed(plain, "hoverTint").isEmpty());

        const QColor fill = TamberThemeX::instance()->colors().fill;
        QTest::mouseMove(&s.window, input::middleOf(tinted).toPoint());
        QTRY_VERIFY(tinted->property("hovered").toBool());
        const QList<QQuickItem *> tints = visibleItemsNamed(tinted, "hoverTint");
        QCOMPARE(tints.size(), qsizetype(1));
        // Read straight after the hover begins and without a further wait, so the tint is still on
        // its way: its alpha has to be below that of the full colour. A wait inserted before this
        // line would break the check.
        QVERIFY(tints.first()->property("color").value<QColor>().alphaF() < fill.alphaF());  // fades in
        QTRY_COMPARE(tints.first()->property("color").value<QColor>(), fill);
        QTest::mouseMove(&s.window, QPoint(400, 250));
        QTRY_VERIFY(!tinted->property("hovered").toBool());
        // The same look at the way out: just after the pointer has left, some of the tint must
        // remain, and only then may it fade to nothing.
        QVERIFY(tints.first()->property("color").value<QColor>().alphaF() > 0);  // fades out
        QTRY_COMPARE(tints.first()->property("color").value<QColor>().alpha(), 0);

        // The field starts with the focus, which makes the first Tab go to `plain`, the next stop
        // after it. Without this wait the key could arrive while nothing has the focus yet.
        QTRY_COMPARE(s.window.activeFocusItem(), root->findChild<QQuickItem *>("field"));
        QTest::keyClick(&s.window, Qt::Key_Tab);
        QCOMPARE(s.window.activeFocusItem(), plain);
        QCOMPARE(visibleItemsNamed(plain, "focusRing").size(), qsizetype(1));
        QVERIFY(visibleItemsNamed(tinted, "focusRing").isEmpty());
        QTest::keyClick(&s.window, Qt::Key_Tab);
        QCOMPARE(s.window.activeFocusItem(), tinted);
        // The ring moves with the focus: the button that has lost it must drop its ring in the
        // same step in which the next one gains its own.
        QVERIFY(visibleItemsNamed(plain, "focusRing").isEmpty());
        QCOMPARE(visibleItemsNamed(tinted, "focusRing").size(), qsizetype(1));
    }

    // Wheels turn one row per notch or per row's worth of trackpad scrolling,
    // step with the keys once focused and pick a row that is clicked.
    void wheelPickerTurns_data() {
        // Each input is a series of steps, and the index follows by adding them to the start at
        // 10: three notches down give 13, Down Down Up gives 11, and two pages of 5 down and one
        // up give 15.
        QTest::addColumn<bool>("wraps");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("index");
        // Starting at row 10 of 24.
        QTest::newRow("three notches down") << true << "notch- notch- notch-" << 13;
        QTest::newRow("a notch up") << true << "notch+" << 9;
        // One piece is a quarter of a row, so four of them make one turn. The pieces have to be
        // summed up between events, and in the next row opposite pieces cancel out before a full
        // row is reached.
        QTest::newRow("trackpad: a row in four pieces") << true << "pad- pad- pad- pad-" << 11;
        QTest::newRow("trackpad: back and forth is no turn") << true << "pad- pad+ pad- pad+" << 10;
        QTest::newRow("keys after a click in the middle") << true << "click0 Down Down Up" << 11;
        QTest::newRow("page keys") << true << "click0 PageDown PageDown PageUp" << 15;
        QTest::newRow("home and end") << true << "click0 End" << 23;
        QTest::newRow("click two rows below") << true << "click2" << 12;
        QTest::newRow("click the row above") << true << "click-1" << 9;
        // End goes to 23, the last of 24 rows, and one more Down comes out at 0. Without wrapping
        // the same step, and a notch after it, leave the wheel at 23.
        QTest::newRow("wraps past the end") << true << "click0 End Down" << 0;
        QTest::newRow("stops at the end") << false << "click0 End Down notch-" << 23;
        QTest::newRow("stops at the start") << false << "click0 Home Up notch+" << 0;
    }
    // Plays the steps and checks both the index and what the wheel reported through onMoved, since
    // a caller learns about a turn from the signal and not from the property.
    void wheelPickerTurns() {
        QFETCH(bool, wraps);
        QFETCH(QString, input);
        QFETCH(int, index);
        QmlScene s(400, 400);
        QQuickItem *root = s.load(R"(
Item {
    property bool wraps: true
    property var turns: []
    WheelPicker {
        objectName: "wheel"
        x: 100; y: 50; width: 80; height: 200
        model: 24
        wrap: parent.wraps
        visibleItemCount: 5
        pageStep: 5
        currentIndex: 10
        delegate: Text { required property int index; text: index }
        onMoved: i => parent.turns = parent.turns.concat([i])
    }
}
)");
        QVERIFY(root);
        // Set before the window is shown, so the wheel has its final wrapping mode before it is
        // first used.
        root->setProperty("wraps", wraps);
        QVERIFY(s.show());
        auto *wheel = root->findChild<QQuickItem *>("wheel");
        QVERIFY(wheel);
        // The starting row has to be settled first, since every expected index counts from 10.
        QTRY_COMPARE(wheel->property("currentIndex").toInt(), 10);
        input::turn(&s.window, wheel, input);
        QCOMPARE(wheel->property("currentIndex").toInt(), index);
        const QVariantList turns = root->property("turns").toList();
        // A row that ends where it began may have reported nothing, and last() on an empty list is
        // not allowed. Intermediate turns are free to vary; the last one reported must be the
        // final index.
        if (index != 10)
            QCOMPARE(turns.last().toInt(), index);
    }

    // Tab and Shift+Tab move between the fields (one-line and multi-line)
    // and the buttons in reading order; a tab is never typed.
    void tabMovesBetweenFieldsAndButtons() {
        // Typing straight after each Tab shows where the focus really went: a Tab that went astray
        // would put the text into the wrong field or nowhere.
        QmlScene s(500, 500);
        QQuickItem *root = s.load(R"(
Item {
    Column {
        TextAction { objectName: "cancel"; label: "Cancel"; action: () => {} }
        TamberTextField { objectName: "name"; width: 300; focus: true }
        TamberTextArea { objectName: "notes"; width: 300; height: 80 }
        TamberTextField { objectName: "email"; width: 300 }
        PillButton { objectName: "save"; label: "Save"; action: () => {} }
    }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        auto field = [&](const char *name) { return root->findChild<QQuickItem *>(name); };
        // The first keys must not be sent before the field that asks for the focus has got it, or
        // they would be lost.
        QTRY_COMPARE(s.window.activeFocusItem(), field("name"));
        input::type(&s.window, "ann");
        QTest::keyClick(&s.window, Qt::Key_Tab);
        input::type(&s.window, "hello");
        QTest::keyClick(&s.window, Qt::Key_Tab);
        input::type(&s.window, "a@b.c");
        QCOMPARE(field("name")->property("text").toString(), QStringLiteral("ann"));
        // A multi-line field takes Tab as a character by default, so the exact comparison also
        // proves that none was added before the focus moved on.
        QCOMPARE(field("notes")->property("text").toString(), QStringLiteral("hello"));
        QCOMPARE(field("email")->property("text").toString(), QStringLiteral("a@b.c"));
        QTest::keyClick(&s.window, Qt::Key_Tab);
        QCOMPARE(s.window.activeFocusItem(), field("save"));
        // After the last button the order starts over with the first item, and the Shift+Tab that
        // follows has to find the way back across the same seam.
        QTest::keyClick(&s.window, Qt::Key_Tab);
        QCOMPARE(s.window.activeFocusItem(), field("cancel"));
        QTest::keyClick(&s.window, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(s.window.activeFocusItem(), field("save"));
        // Two steps back from Save: first the email field, then the notes. Coming back into a
        // multi-line field must leave its text as it was.
        QTest::keyClick(&s.window, Qt::Key_Tab, Qt::ShiftModifier);
        QTest::keyClick(&s.window, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(s.window.activeFocusItem(), field("notes"));
        QCOMPARE(field("notes")->property("text").toString(), QStringLiteral("hello"));
    }

    // A multi-line field given a line height spaces its lines by it.
    void textAreaLineHeight() {
        // A line height of 14 * 1.45 is 20.3, so three lines come to 60.9. The value is absolute
        // and replaces the font's own spacing instead of adding to it.
        QmlScene s(400, 400);
        QQuickItem *root = s.load(R"(
Column {
    TamberTextArea { objectName: "plain"; width: 300; text: "one\ntwo\nthree" }
    TamberTextArea { objectName: "spaced"; width: 300; lineHeight: 14 * 1.45; text: "one\ntwo\nthree" }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        auto *plain = root->findChild<QQuickItem *>("plain");
        auto *spaced = root->findChild<QQuickItem *>("spaced");
        QTRY_VERIFY(spaced->property("contentHeight").toDouble() > 0);
        // The layout keeps 1/64 of a pixel.
        QVERIFY(std::abs(spaced->property("contentHeight").toDouble() - 3 * 14 * 1.45) < 0.1);
        // Makes sure that the first check means something: with the font's own spacing the three
        // lines must be over 3 pixels lower, more than one for each line.
        QVERIFY(plain->property("contentHeight").toDouble() < 3 * 14 * 1.45 - 3);
        // Lines typed later take the same height.
        spaced->forceActiveFocus();
        // Goes to the end of the whole text first, so that Return opens a fourth line and does not
        // split an existing one. The total then has to be 4 * 20.3 = 81.2.
        QTest::keyClick(&s.window, Qt::Key_End, Qt::ControlModifier);
        QTest::keyClick(&s.window, Qt::Key_Return);
        input::type(&s.window, "four");
        QVERIFY(std::abs(spaced->property("contentHeight").toDouble() - 4 * 14 * 1.45) < 0.1);
    }
    // The app's forms, opened as sheets, filled the way a user fills them:
    // typing, Tab to the next field, Shift+Tab back. Each text lands in its
    // own field and Tab goes on to the header's buttons after the last one.
    void formsFilledByTab_data() {
        // Special words among the steps are "Tab" and "Backtab"; anything else is typed as it
        // stands, so those two words cannot be used as field text.
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QStringList>("steps");   // text to type, or "Tab" / "Backtab"
        QTest::addColumn<QStringList>("fields");  // objectName=text
        QTest::addColumn<QString>("focus");       // where the focus ends
        QTest::newRow("invite") << "Clients"
                                << "InviteSheet" << QStringList{"Ann Lee", "Tab", "ann@example.com", "Tab"}
                                << QStringList{"nameField=Ann Lee", "emailField=ann@example.com"} << "cancelButton";
        // Leaves the name empty at first and comes back to it. The focus has to return to the
        // field itself, and "Bo" must not end up behind the address typed in between.
        QTest::newRow("invite, back to the name")
            << "Clients"
            << "InviteSheet" << QStringList{"Tab", "ann@example.com", "Backtab", "Bo"}
            << QStringList{"nameField=Bo", "emailField=ann@example.com"} << "nameField";
        // Two Tabs follow the new password because one more stop lies between that field and the
        // button.
        QTest::newRow("change password") << "Settings"
                                         << "ChangePasswordSheet"
                                         << QStringList{"old-secret", "Tab", "new-secret", "Tab", "Tab"}
                                         << QStringList{"currentPasswordField=old-secret",
                                                        "newPasswordField=new-secret"}
                                         << "passwordChange";
        // Going backwards from the first field leads round to the header's buttons, so the focus
        // ends on askOk.
        QTest::newRow("team invite") << "Settings"
                                     << "TeamAskSheet" << QStringList{"sam@example.com", "Backtab"}
                                     << QStringList{"askField=sam@example.com"} << "askOk";
    }
    // Loads a real view by area and name, opens it in a sheet and plays the steps. Since the forms
    // are the application's own, the object names in the table have to be kept in step with their
    // QML.
    void formsFilledByTab() {
        QFETCH(QString, area);
        QFETCH(QString, view);
        QFETCH(QStringList, steps);
        QFETCH(QStringList, fields);
        QFETCH(QString, focus);
        DesktopAppearance::instance()->setReducedMotion(true);
        QmlScene s(1000, 700);
        // An empty item is enough as a page: it only has to give the sheet a window to open in.
        QQuickItem *root = s.load("Item {}");
        QVERIFY(root);
        QVERIFY(s.show());
        QQmlComponent *builder = Pages::instance()->loadView(root, area, view, view);
        QVERIFY(builder);
        // The task is kept because the sheet is closed at the end of the slot, and the wait for
        // its result has to be finished before the scene is destroyed.
        auto task = Pages::instance()->openView(root, builder, 440);
        QObject *sheet = Pages::instance()->currentSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *content = sheet->property("contentView").value<QQuickItem *>();
        QVERIFY(content);
        // The sheet puts the focus into its first field by itself, and the steps start from there.
        // Comparing by class name accepts any text input without needing Qt Quick's private
        // headers.
        QTRY_VERIFY(s.window.activeFocusItem() && s.window.activeFocusItem()->inherits("QQuickTextInput"));
        for (const QString &step : steps) {
            if (step == "Tab")
                QTest::keyClick(&s.window, Qt::Key_Tab);
            else if (step == "Backtab")
                QTest::keyClick(&s.window, Qt::Key_Backtab, Qt::ShiftModifier);
            else
                input::type(&s.window, step);
        }
        for (const QString &pair : fields) {
            // Splits at the first equals sign: section 0 to 0 is the name and everything from
            // section 1 on is the text, so a text with an equals sign in it would stay whole.
            const QString name = pair.section('=', 0, 0);
            auto *field = content->findChild<QQuickItem *>(name);
            QVERIFY2(field, qPrintable(name));
            QCOMPARE(field->property("text").toString(), pair.section('=', 1));
        }
        QVERIFY(s.window.activeFocusItem());
        QCOMPARE(s.window.activeFocusItem()->objectName(), focus);
        // Closing the sheet lets the task finish, and awaiting it runs the event loop until that
        // has happened. The task is moved because it cannot be copied, so it must not be used
        // afterwards.
        QMetaObject::invokeMethod(sheet, "close");
        fake::await(std::move(task));
    }
    // In the dark theme a sheet stands apart from the page behind it: what
    // it shows sits on the card's `raised` colour, not on the page's own.
    void darkSheetsKeepTheirCardColour_data() {
        // The `properties` column is handed to the view as it opens; a conversation needs to know
        // its thread, while the two others start without any.
        QTest::addColumn<QString>("area");
        QTest::addColumn<QString>("view");
        QTest::addColumn<QVariantMap>("properties");
        QTest::newRow("conversation") << "Inbox"
                                      << "ThreadSheet" << QVariantMap{{"threadId", "t-none"}};
        QTest::newRow("invite") << "Clients"
                                << "InviteSheet" << QVariantMap{};
        QTest::newRow("posting time") << "Clients"
                                      << "PostingTimeSheet" << QVariantMap{};
    }
    // Reads a single pixel, because a view that paints a background of its own would cover the
    // card's colour even though all the properties of the card were right.
    void darkSheetsKeepTheirCardColour() {
        QFETCH(QString, area);
        QFETCH(QString, view);
        QFETCH(QVariantMap, properties);
        DesktopAppearance::instance()->setReducedMotion(true);
        TamberThemeX::instance()->setMode("dark");
        QmlScene s(1000, 800);
        QQuickItem *root = s.load("Item {}");
        QVERIFY(root);
        QVERIFY(s.show());
        QQmlComponent *builder = Pages::instance()->loadView(root, area, view, view);
        QVERIFY(builder);
        auto task = Pages::instance()->openView(root, builder, 620, false, properties);
        QObject *sheet = Pages::instance()->currentSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *content = sheet->property("contentView").value<QQuickItem *>();
        QVERIFY(content);
        // Opened means that the transition has ended, not that the last frame has been drawn, so
        // the content gets a little more time before the picture is taken.
        QTest::qWait(50);
        const QImage image = s.window.grabWindow();
        // Just inside the card's left edge, half way down: clear of the
        // rounding and of every field and row.
        const QPointF at(sheet->property("x").toDouble() + 12,
                         sheet->property("y").toDouble() + sheet->property("height").toDouble() / 2);
        const qreal dpr = image.devicePixelRatio();
        // The comparison is by name, #rrggbb without alpha, since a pixel read from the window is
        // opaque in any case.
        QCOMPARE(image.pixelColor(int(at.x() * dpr), int(at.y() * dpr)).name(),
                 TamberThemeX::instance()->colors().raised.name());
        QMetaObject::invokeMethod(sheet, "close");
        fake::await(std::move(task));
    }
    // Scrolled up until the title has collapsed into the bar, the bar shows
    // only the collapsed title: no piece of the large one beside it, and the
    // rows scrolled up under it do not read through it.
    void collapsedBarHidesWhatScrolledUnderIt() {
        // Compares the bar's pixels with the colour that the bar alone would give over the page.
        // Thirty red rows of 40 make 1200 pixels, twice the window's height, so there is enough to
        // scroll and red is sure to lie beneath the bar.
        DesktopAppearance::instance()->setReducedMotion(true);
        QmlScene s(400, 600);
        QQuickItem *root = s.load(R"(
LargeTitlePage {
    title: "Settings"
    Repeater {
        model: 30
        Rectangle { width: 400; height: 40; color: "red" }
    }
}
)");
        QVERIFY(root);
        QVERIFY(s.show());
        auto *list = root->findChild<QQuickItem *>("pageList");
        QVERIFY(list);
        // One notch at a time, at most four, and no further once the title has collapsed. The
        // distance a notch covers is not assumed, and a page that does not collapse fails at the
        // next check instead of looping.
        for (int i = 0; i < 4 && !root->property("collapsed").toBool(); ++i)
            input::wheel(&s.window, QPointF(200, 300), -120);
        QTRY_VERIFY(root->property("collapsed").toBool());
        QTRY_VERIFY(!list->property("moving").toBool());
        QTest::qWait(200);  // the collapsed title's fade
        const QImage image = s.window.grabWindow();
        const qreal dpr = image.devicePixelRatio();
        const double bar = root->property("barHeight").toDouble();
        // Beside the collapsed title (centred) the bar is its own colour over the page's.
        const TamberColors colors = TamberThemeX::instance()->colors();
        const double a = colors.bar.alphaF();
        // The bar may be translucent, so what is seen is bar * a + page * (1 - a). With a = 0.9, a
        // bar value of 250 over a page value of 240 gives 249.
        auto over = [&](double top, double under) { return int(std::lround(top * a + under * (1 - a))); };
        const QColor plain(over(colors.bar.red(), colors.background.red()),
                           over(colors.bar.green(), colors.background.green()),
                           over(colors.bar.blue(), colors.background.blue()));
        int other = 0;
        // Stops short of the bar's last row, where a dividing line may be drawn. The columns lie
        // at the left and right edges and leave out the middle, from 80 to 320, where the
        // collapsed title stands.
        for (int y = 0; y < int(bar) - 1; ++y)
            for (int x : {4, 20, 40, 60, 80, 320, 340, 360, 380, 396}) {
                const QColor c = image.pixelColor(int(x * dpr), int(y * dpr));
                // A total difference of 6 over the three channels covers rounding in the blending;
                // a red row or a piece of the large title showing through would exceed it.
                if (std::abs(c.red() - plain.red()) + std::abs(c.green() - plain.green()) +
                        std::abs(c.blue() - plain.blue()) >
                    6)
                    ++other;
            }
        QCOMPARE(other, 0);
    }
    // The client editor's posting-time picker turns like the date sheet's
    // wheels, and "Add" gives what they show.
    void postingTimeWheelsTurn() {
        // Takes the path of a user from the wheels to the result: turn both, see the view follow,
        // press the button and read the value that the caller of openView() receives.
        DesktopAppearance::instance()->setReducedMotion(true);
        QmlScene s(1000, 700);
        QQuickItem *root = s.load("Item {}");
        QVERIFY(root);
        QVERIFY(s.show());
        QQmlComponent *builder = Pages::instance()->loadView(root, "Clients", "PostingTimeSheet", "Posting time");
        QVERIFY(builder);
        auto task = Pages::instance()->openView(root, builder, 380);
        QObject *sheet = Pages::instance()->currentSheet();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->property("opened").toBool());
        auto *content = sheet->property("contentView").value<QQuickItem *>();
        auto *hours = content->findChild<QQuickItem *>("hourTumbler");
        auto *minutes = content->findChild<QQuickItem *>("minuteTumbler");
        QVERIFY(hours && minutes);
        // Two notches down move the hour by two rows, to 11. On the minutes Down and the notch up
        // cancel each other, so what remains is the one page step that leads to 10.
        input::turn(&s.window, hours, "notch- notch-");
        input::turn(&s.window, minutes, "click0 PageDown Down notch+");
        QCOMPARE(content->property("hour").toInt(), 11);
        QCOMPARE(content->property("minute").toInt(), 10);
        auto *add = content->findChild<QQuickItem *>("addButton");
        QTest::mouseClick(&s.window, Qt::LeftButton, {}, input::middleOf(add).toPoint());
        // The button closes the sheet, which completes the task. The result arrives as a QVariant
        // holding a map, and an abandoned sheet would give an empty one, in which both lookups
        // come out as 0.
        const QVariantMap picked = fake::await(std::move(task)).toMap();
        QCOMPARE(picked.value("hour").toInt(), 11);
        QCOMPARE(picked.value("minute").toInt(), 10);
    }
};

QTEST_MAIN(TestKit)
#include "tst_kit.moc"
