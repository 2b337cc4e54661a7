/*
 * Checks the composer's pure functions: what blocks a post, what only warns, what a post costs,
 * what its footer says, and how previews and drafts go to and from JSON. The tests on checks, cost
 * and wording build a ComposerFacts value through factsFor, change the few fields they are about
 * and compare the result with literal text or numbers. Facts carry their own clock, so no result
 * depends on the time of the run. The parsing tests start from one complete JSON answer or a short
 * JSON text and look at what the readers accept, replace by a default or refuse.
 */
#include "features/composer/composer_checks.h"
#include "features/composer/composer_draft.h"

#include "base/format.h"

#include <QTest>

// Lets a whole ComposerFacts value travel in a QVariant, which is how addColumn and QFETCH hand it
// from localIssues_data to localIssues. The macro specialises a Qt template, so it belongs at
// global scope with the qualified type name.
Q_DECLARE_METATYPE(composer::ComposerFacts)

using namespace composer;

namespace {

// The one clock of these tests. Picked times are offsets from it, and footerLines passes it to
// formatWhen too, so both sides of a comparison measure from the same moment.
const Instant now = Instant::fromUtc(2026, 5, 4, 10, 0, 0);

// The client id is fixed to "c1", the id that client() gives, so accounts and client in one set of
// facts match. Only a row about reconnecting needs to pass a status.
Account account(const QString &id, const QString &platform, const QString &handle,
                const QString &status = QStringLiteral("connected")) {
    Account a;
    a.id = id;
    a.clientId = QStringLiteral("c1");
    a.platform = platform;
    a.handle = handle;
    a.status = status;
    return a;
}

Client client() {
    Client c;
    c.id = QStringLiteral("c1");
    c.name = QStringLiteral("North");
    // A zone that differs from UTC, so a time shown in the client's zone cannot be mistaken for
    // the UTC one: 11:00 UTC on the test day is 13:00 in Berlin.
    c.timezone = QStringLiteral("Europe/Berlin");
    return c;
}

// Facts for a client with the given accounts selected ("ig", "ig2", "x",
// "x2", "gone" for a reconnect-needing Instagram account).
ComposerFacts factsFor(const QStringList &accounts) {
    ComposerFacts f;
    f.client = client();
    f.now = now;
    for (const QString &name : accounts) {
        // Ids and targets grow together and in the order given, so targets[0] belongs to the first
        // name. The "uncached id" row sets the id list by hand to break this pairing.
        f.selectedAccountIds.append(name);
        ComposerTarget t;
        // The prefix picks the platform, and the name becomes part of the handle: "ig2" gives an
        // Instagram account shown as @shop_ig2. A name with neither prefix, not just "gone", ends
        // up as the @old account that needs reconnecting, so a mistyped name changes the meaning
        // of a row.
        if (name.startsWith(QLatin1String("ig")))
            t.account = account(name, QStringLiteral("instagram"), QStringLiteral("shop_") + name);
        else if (name.startsWith(QLatin1String("x")))
            t.account = account(name, QStringLiteral("x"), QStringLiteral("shop_") + name);
        else
            t.account =
                account(name, QStringLiteral("instagram"), QStringLiteral("old"), QStringLiteral("reconnect_required"));
        f.targets.append(t);
    }
    return f;
}

// The answer always has a single target, @shop_x, whatever accounts the facts select. The issues
// are written as pairs of message and blocking flag, and 0.5 is the cost that
// serverIssuesAndWarnings expects back.
PreviewResult previewWith(const QList<PreviewIssue> &issues, double cost = 0.5) {
    PreviewResult r;
    r.estimatedCostUsd = cost;
    TargetPreview t;
    t.platform = QStringLiteral("x");
    t.handle = QStringLiteral("shop_x");
    t.issues = issues;
    r.targets.append(t);
    return r;
}

// Parsed anew on each call, so previewParsing can damage its copy without touching the next row.
// "ok" is false here and the answer still counts as complete: the reader wants the member to be
// there and does not take false for a failure to read.
json validPreview() {
    return json::parse(R"({"ok": false, "confirmation": "Posting to 1 account", "estimated_cost_usd": 0.2,
        "targets": [{"account_id": "x", "platform": "x", "handle": "shop_x", "char_count": 3, "char_limit": 280,
                     "estimated_cost_usd": 0.2,
                     "issues": [{"message": "Too long", "blocking": true}, {"message": "Links cost more", "blocking": false}]}]})");
}

}  // namespace

// Qt Test runs each private slot as a test, except those ending in _data, which it calls first to
// fill the rows of the slot with the same name. A renamed test therefore needs its _data slot
// renamed with it.
class TestComposerChecks : public QObject {
    Q_OBJECT

private slots:
    void localIssues_data();
    void localIssues();
    void lengthsAtTheLimits_data();
    void lengthsAtTheLimits();
    void serverIssuesAndWarnings();
    void confirmation_data();
    void confirmation();
    void cost_data();
    void cost();
    void footerLines();
    void previewParsing_data();
    void previewParsing();
    void previewBodyAndOptions();
    void draftRoundTrip();
    void draftReading_data();
    void draftReading();
};

void TestComposerChecks::localIssues_data() {
    QTest::addColumn<ComposerFacts>("facts");
    QTest::addColumn<QStringList>("expected");

    // Default facts hold neither a client nor an account, and both problems are reported, the
    // client first. The comparison is on whole lists, so order and number of messages count in
    // every row.
    ComposerFacts none;
    none.now = now;
    QTest::newRow("no client, no account")
        << none << QStringList{QStringLiteral("Choose a client."), QStringLiteral("Choose at least one account.")};

    ComposerFacts draftNoAccount = factsFor({});
    draftNoAccount.when = ComposerWhen::draft;
    QTest::newRow("a draft needs no account") << draftNoAccount << QStringList{};

    ComposerFacts uncached = factsFor({});
    // The id is selected but has no target, as targets stays empty. The account check has to go by
    // selectedAccountIds; counting targets would ask for an account the user has already chosen.
    uncached.selectedAccountIds = {QStringLiteral("not-cached")};
    QTest::newRow("an uncached id counts as chosen") << uncached << QStringList{};

    // The missing photo is a problem of the post and names no handle, so two Instagram targets
    // must give one message, not two equal ones.
    ComposerFacts twoIg = factsFor({QStringLiteral("ig"), QStringLiteral("ig2")});
    QTest::newRow("two Instagram accounts, no media: once")
        << twoIg << QStringList{QStringLiteral("Instagram needs at least one photo or video.")};

    ComposerFacts failedOnly = factsFor({QStringLiteral("ig")});
    // The attachment count includes failed uploads, so what matters is the difference: 1 - 1
    // leaves no photo and the issue stands, while 2 - 1 in the next row leaves one and clears it.
    failedOnly.attachments = 1;
    failedOnly.failedAttachments = 1;
    QTest::newRow("a failed upload is no photo")
        << failedOnly << QStringList{QStringLiteral("Instagram needs at least one photo or video.")};

    ComposerFacts uploadingOne = factsFor({QStringLiteral("ig")});
    uploadingOne.attachments = 2;
    uploadingOne.failedAttachments = 1;
    QTest::newRow("one photo beside a failed one") << uploadingOne << QStringList{};

    ComposerFacts igDraft = factsFor({QStringLiteral("ig")});
    igDraft.when = ComposerWhen::draft;
    QTest::newRow("a draft needs no photo") << igDraft << QStringList{};

    ComposerFacts reconnect = factsFor({QStringLiteral("gone"), QStringLiteral("x")});
    // One good attachment keeps the photo rule quiet for the Instagram account, so only the two
    // issues under test remain. The caption is 281 characters against a limit of 280, hence 1
    // over, and @old comes first because its target does.
    reconnect.attachments = 1;
    reconnect.caption = QString(281, u'a');
    QTest::newRow("over the X limit and reconnect, in target order")
        << reconnect
        << QStringList{QStringLiteral("@old needs to be reconnected."),
                       QStringLiteral("@shop_x: 1 characters over the X limit.")};

    ComposerFacts ownCaption = factsFor({QStringLiteral("x")});
    ownCaption.caption = QString(300, u'a');
    // An override that is set but empty is still the account's own caption, with length 0, so the
    // 300 characters of the main caption are not measured for it. Leaving the override unset would
    // fall back to the main caption and report 20 over.
    ownCaption.targets[0].override = QString();
    QTest::newRow("an empty override replaces a long caption") << ownCaption << QStringList{};

    ComposerFacts link = factsFor({QStringLiteral("x")});
    // 270 letters, one space and 23 for the link make 294, which is 14 over 280. The link's real
    // length is larger, so counting its characters would give a different number.
    link.caption = QString(270, u'a') + QStringLiteral(" https://example.com/a/very/long/path/that/counts/as/23");
    QTest::newRow("a link counts 23 on X")
        << link << QStringList{QStringLiteral("@shop_x: 14 characters over the X limit.")};

    ComposerFacts recent = factsFor({QStringLiteral("x")});
    recent.when = ComposerWhen::pick;
    // A picked time may lie a little in the past, so that a post does not become invalid while the
    // user is finishing it. These rows place the end of that grace between 30 and 61 seconds and
    // do not fix the exact second.
    recent.pickedTime = now.plusSeconds(-30);
    QTest::newRow("30 s ago is still fine") << recent << QStringList{};

    ComposerFacts passed = recent;
    passed.pickedTime = now.plusSeconds(-61);
    QTest::newRow("61 s ago has passed") << passed << QStringList{QStringLiteral("That time has passed.")};

    ComposerFacts queued = passed;
    // Copied from the row before, with the same passed time and only the choice changed. The
    // picked time stays in the facts when the user switches away, so the check must look at the
    // choice first.
    queued.when = ComposerWhen::queue;
    QTest::newRow("a past pick does not matter for the queue") << queued << QStringList{};
}

void TestComposerChecks::localIssues() {
    QFETCH(ComposerFacts, facts);
    QFETCH(QStringList, expected);
    // The namespace is spelled out because the slot has the same name: inside the class, a plain
    // localIssues would find the slot and not the function under test. The same goes for
    // confirmation below.
    QCOMPARE(composer::localIssues(facts), expected);
}

void TestComposerChecks::lengthsAtTheLimits_data() {
    QTest::addColumn<QString>("platform");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("issue");

    // These are account names for factsFor, not platform ids, so Instagram is "ig" here although
    // the account's platform is "instagram".
    const QString x = QStringLiteral("x"), ig = QStringLiteral("ig");
    // The rows sit on both sides of each change of level. "muted" reaches up to 90% of the limit,
    // 252 of 280 and 1980 of 2200; "info" runs from there up to the limit itself; one more
    // character is "danger" and also gives an issue.
    QTest::newRow("X 252") << x << 252 << "muted"
                           << "";
    QTest::newRow("X 253") << x << 253 << "info"
                           << "";
    QTest::newRow("X 280") << x << 280 << "info"
                           << "";
    QTest::newRow("X 281") << x << 281 << "danger"
                           << "@shop_x: 1 characters over the X limit.";
    QTest::newRow("Instagram 1980") << ig << 1980 << "muted"
                                    << "";
    QTest::newRow("Instagram 2200") << ig << 2200 << "info"
                                    << "";
    QTest::newRow("Instagram 2201") << ig << 2201 << "danger"
                                    << "@shop_ig: 1 characters over the Instagram limit.";
}

void TestComposerChecks::lengthsAtTheLimits() {
    QFETCH(QString, platform);
    QFETCH(int, length);
    QFETCH(QString, level);
    QFETCH(QString, issue);
    ComposerFacts f = factsFor({platform});
    // Without an attachment the Instagram rows would also report the missing photo, and the last
    // comparison expects the length issue alone.
    f.attachments = 1;
    f.caption = QString(length, u'a');
    const QList<Counter> shown = composer::counters(f);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].count, length);
    QCOMPARE(shown[0].level, level);
    // The spoken label is rebuilt from the counter's own limit, for example "X: 281 of 280
    // characters, over the limit". A wrong limit would thus pass here and is caught by the level
    // and issue checks instead.
    const QString label = platform == QLatin1String("x") ? QStringLiteral("X") : QStringLiteral("Instagram");
    QCOMPARE(shown[0].accessibleLabel, QStringLiteral("%1: %2 of %3 characters%4")
                                           .arg(label)
                                           .arg(length)
                                           .arg(shown[0].limit)
                                           .arg(level == QLatin1String("danger") ? ", over the limit" : ""));
    // An empty column stands for no issue and has to become an empty list, because a list holding
    // one empty string is not equal to it.
    QCOMPARE(composer::localIssues(f), issue.isEmpty() ? QStringList() : QStringList{issue});

    // Code points, not UTF-16 units: an emoji is one on Instagram, two on X.
    ComposerFacts emoji = factsFor({QStringLiteral("ig")});
    emoji.attachments = 1;
    // Each of these emoji takes two UTF-16 units in a QString, so the caption has a size() of 4400
    // but 2200 code points, exactly the Instagram limit. A check built on size() would report it
    // as far too long.
    emoji.caption = QString::fromUcs4(std::u32string(2200, U'\U0001F600').c_str());
    QCOMPARE(composer::localIssues(emoji), QStringList());
}

void TestComposerChecks::serverIssuesAndWarnings() {
    ComposerFacts f = factsFor({QStringLiteral("x")});
    // Blocking and harmless issues are mixed so that the split shows: serverIssues keeps the two
    // blocking ones in order and puts the handle in front, while warnings returns the other
    // message bare.
    f.preview = previewWith({{QStringLiteral("Too long"), true},
                             {QStringLiteral("Links cost more"), false},
                             {QStringLiteral("Media missing"), true}});
    QCOMPARE(composer::serverIssues(f),
             (QStringList{QStringLiteral("@shop_x: Too long"), QStringLiteral("@shop_x: Media missing")}));
    QCOMPARE(composer::warnings(f), QStringList{QStringLiteral("Links cost more")});

    // Within the pause after a change the server's issues neither show nor
    // block; its warnings and cost still show.
    f.previewStale = true;
    QCOMPARE(composer::serverIssues(f), QStringList());
    QCOMPARE(composer::warnings(f), QStringList{QStringLiteral("Links cost more")});
    // With the server's issues held back and no local ones, the message line has nothing to
    // complain about and falls back to the confirmation sentence.
    QCOMPARE(composer::messageLine(f), QStringLiteral("Posting to @shop_x on X"));
    QCOMPARE(composer::estimatedCost(f), 0.5);
}

void TestComposerChecks::confirmation_data() {
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<bool>("draft");
    QTest::addColumn<QString>("expected");
    QTest::newRow("none") << QStringList{} << false << "No accounts selected";
    QTest::newRow("one") << QStringList{"x"} << false << "Posting to @shop_x on X";
    QTest::newRow("two") << QStringList{"x", "ig"} << false << "Posting to @shop_x on X and @shop_ig on Instagram";
    // The accounts are named in the order of selection, not grouped or sorted. Commas separate
    // them and "and" stands only before the last.
    QTest::newRow("three") << QStringList{"ig", "x", "x2"} << false
                           << "Posting to @shop_ig on Instagram, @shop_x on X and @shop_x2 on X";
    QTest::newRow("draft") << QStringList{"ig"} << true << "Draft for @shop_ig on Instagram";
}

void TestComposerChecks::confirmation() {
    QFETCH(QStringList, accounts);
    QFETCH(bool, draft);
    QFETCH(QString, expected);
    ComposerFacts f = factsFor(accounts);
    if (draft)
        f.when = ComposerWhen::draft;
    QCOMPARE(composer::confirmation(f), expected);
}

void TestComposerChecks::cost_data() {
    QTest::addColumn<QStringList>("accounts");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("thread");
    QTest::addColumn<double>("held");  // a held preview's cost; negative: none
    QTest::addColumn<double>("expected");

    const QString link = QStringLiteral("See https://example.com");
    // On X a part with a link costs 0.20 and a plain one 0.015, so this thread is 0.20 + 2 × 0.015
    // = 0.23. The caption counts as the first part.
    QTest::newRow("a link and two parts") << QStringList{"x"} << link << QStringList{"two", "three"} << -1.0 << 0.23;
    QTest::newRow("plain text") << QStringList{"x"} << "hello" << QStringList{} << -1.0 << 0.015;
    QTest::newRow("a bare domain is a link") << QStringList{"x"} << "shop.io/new" << QStringList{} << -1.0 << 0.20;
    // "hi" and "part" cost 0.015 each and the part made of spaces nothing, which gives 0.03. The
    // body sent to the server drops blank parts as well, see previewBodyAndOptions.
    QTest::newRow("blank parts cost nothing") << QStringList{"x"} << "hi" << QStringList{"  ", "part"} << -1.0 << 0.03;
    // The whole post is paid for once per X account: 2 × 0.015 = 0.03.
    QTest::newRow("two X accounts") << QStringList{"x", "x2"} << "hi" << QStringList{} << -1.0 << 0.03;
    QTest::newRow("Instagram is free") << QStringList{"ig"} << link << QStringList{"two"} << -1.0 << 0.0;
    // The local sum would be 0.20 for the link, but a held preview replaces it. The next row shows
    // that this does not depend on any account being selected.
    QTest::newRow("the server's estimate wins") << QStringList{"x"} << link << QStringList{} << 0.42 << 0.42;
    QTest::newRow("also without accounts") << QStringList{} << "hi" << QStringList{} << 0.42 << 0.42;
}

void TestComposerChecks::cost() {
    QFETCH(QStringList, accounts);
    QFETCH(QString, caption);
    QFETCH(QStringList, thread);
    QFETCH(double, held);
    QFETCH(double, expected);
    ComposerFacts f = factsFor(accounts);
    f.caption = caption;
    f.threadParts = thread;
    // Zero counts as a held estimate, so a row without a preview needs a negative number.
    if (held >= 0) {
        f.preview = previewWith({}, held);
        // Marked stale, so these rows also show that an older server estimate still ranks above
        // the local one.
        f.previewStale = true;
    }
    // Sums such as 0.20 + 0.015 + 0.015 need not equal the double nearest to 0.23, so the
    // comparison allows a tiny difference.
    QVERIFY(qAbs(composer::estimatedCost(f) - expected) < 1e-9);
}

void TestComposerChecks::footerLines() {
    ComposerFacts f = factsFor({QStringLiteral("x")});
    f.caption = QStringLiteral("See https://example.com");
    f.threadParts = {QStringLiteral("two"), QStringLiteral("three")};
    // Posting now has no time to show, and no preview is held yet, so the line is only the local
    // estimate of 0.23.
    f.when = ComposerWhen::now;
    QCOMPARE(composer::statusLine(f), QStringLiteral("X cost ≈ ") + format::formatUsd(0.23));

    // Now all parts appear, in a fixed order: time with zone, cost, warning, upload. The cost
    // changes to the preview's 0.2. The expected text uses the same format functions, so this pins
    // the order and the separators, not how a date or an amount is written.
    f.when = ComposerWhen::pick;
    f.pickedTime = now.plusSeconds(3600);
    f.uploading = true;
    f.preview = previewWith({{QStringLiteral("Links cost more"), false}}, 0.2);
    QCOMPARE(composer::statusLine(f), format::formatWhen(now.plusSeconds(3600), QStringLiteral("Europe/Berlin"), now) +
                                          " " + format::shortZone(QStringLiteral("Europe/Berlin")) + "  ·  X cost ≈ " +
                                          format::formatUsd(0.2) + "  ·  Links cost more  ·  Uploading…");

    // With an issue the warning steps aside and the issue leads the message line.
    f.pickedTime = now.plusSeconds(-120);
    QCOMPARE(composer::messageLine(f), QStringLiteral("That time has passed."));
    QVERIFY(!composer::statusLine(f).contains(QStringLiteral("Links cost more")));
}

void TestComposerChecks::previewParsing_data() {
    QTest::addColumn<QString>("pointer");  // a member to take away, or "path=value" to replace
    QTest::addColumn<bool>("valid");
    // An empty pointer leaves the answer as it is, which makes this the one row that goes on to
    // the value checks.
    QTest::newRow("complete") << "" << true;
    QTest::newRow("no ok") << "/ok" << false;
    QTest::newRow("no confirmation") << "/confirmation" << false;
    // The part after "=" is JSON, so the inner quotes turn the cost into a string. The reader must
    // refuse it and not convert it to a number.
    QTest::newRow("cost as text") << "/estimated_cost_usd=\"0.2\"" << false;
    QTest::newRow("no targets") << "/targets" << false;
    QTest::newRow("target without account id") << "/targets/0/account_id" << false;
    // 3.5 must be refused and not cut down to 3.
    QTest::newRow("target count not a whole number") << "/targets/0/char_count=3.5" << false;
    QTest::newRow("target without its own cost") << "/targets/0/estimated_cost_usd" << false;
    QTest::newRow("issue without blocking") << "/targets/0/issues/0/blocking" << false;
    QTest::newRow("issue message a number") << "/targets/0/issues/1/message=3" << false;
}

void TestComposerChecks::previewParsing() {
    QFETCH(QString, pointer);
    QFETCH(bool, valid);
    json answer = validPreview();
    if (!pointer.isEmpty()) {
        const QStringList parts = pointer.split(u'=');
        // A value with "=" in it would split into three parts and take the erase branch. Erasing
        // goes through the parent, for "/ok" the whole answer, and removes by key, so the last
        // step of a path to take away has to name an object member, not a list index.
        const json::json_pointer at(parts[0].toStdString());
        if (parts.size() == 2)
            answer[at] = json::parse(parts[1].toStdString());
        else
            answer[at.parent_pointer()].erase(at.back());
    }
    // A single bad member deep inside a target makes the whole answer fail; no partly filled
    // result comes back.
    if (!valid) {
        QVERIFY_THROWS_EXCEPTION(models::ModelError, PreviewResult::fromJson(answer));
        return;
    }
    const PreviewResult r = PreviewResult::fromJson(answer);
    QCOMPARE(r.estimatedCostUsd, 0.2);
    QCOMPARE(r.targets.size(), 1);
    QCOMPARE(r.targets[0].handle, QStringLiteral("shop_x"));
    QCOMPARE(r.targets[0].issues.size(), 2);
    QVERIFY(r.targets[0].issues[0].blocking);
    QCOMPARE(r.targets[0].issues[1].message, QStringLiteral("Links cost more"));
}

void TestComposerChecks::previewBodyAndOptions() {
    ComposerFacts f = factsFor({QStringLiteral("ig"), QStringLiteral("x"), QStringLiteral("ig2")});
    f.caption = QStringLiteral("Main");
    // Only the first Instagram target names a format. "ig2" leaves it unset and is expected to be
    // sent as "feed".
    f.targets[0].igFormat = QStringLiteral("reel");
    f.targets[1].override = QString();
    // Parts are trimmed and blank ones dropped, which leaves "two" and "three". They go only into
    // the options of the X target, although the facts hold them once for the whole post.
    f.threadParts = {QStringLiteral("  two  "), QStringLiteral(" "), QStringLiteral("three")};
    PostMedia m;
    m.mediaId = QStringLiteral("m1");
    m.position = 1;
    // The copy keeps position 1, so both media share a position. The order sent is therefore that
    // of the list passed in, and the position itself is not part of the body.
    PostMedia n = m;
    n.mediaId = QStringLiteral("m2");
    n.crop = QStringLiteral("1:1");
    const json expected = json::parse(R"({"client_id": "c1", "caption": "Main", "targets": [
        {"account_id": "ig", "caption_override": null, "options": {"ig_format": "reel"}},
        {"account_id": "x", "caption_override": "", "options": {"thread": ["two", "three"]}},
        {"account_id": "ig2", "caption_override": null, "options": {"ig_format": "feed"}}],
        "media": [{"media_id": "m1", "crop": null}, {"media_id": "m2", "crop": "1:1"}]})");
    // Comparing the dumped text pins the order of the keys as well as the values, and a failure
    // prints both texts.
    QCOMPARE(QString::fromStdString(composer::previewBody(f, {m, n}).dump()), QString::fromStdString(expected.dump()));

    // An X account without thread parts has no options.
    ComposerTarget x;
    x.account = account(QStringLiteral("x"), QStringLiteral("x"), QStringLiteral("h"));
    // Blank parts count as none, so the "thread" key is left out altogether and not sent as an
    // empty list.
    QCOMPARE(QString::fromStdString(composer::optionsFor(x, {QStringLiteral("  ")}).dump()), QStringLiteral("{}"));
}

void TestComposerChecks::draftRoundTrip() {
    ComposerDraft d;
    d.clientId = QStringLiteral("c2");
    // A draft is the user's unfinished text, so reading it back must not tidy it: the trailing
    // spaces here, the padded and empty thread parts, the empty override and the account order all
    // have to survive.
    d.caption = QStringLiteral("Hello  ");
    d.accounts = {QStringLiteral("b"), QStringLiteral("a")};
    d.overrides = {{QStringLiteral("b"), QString()}, {QStringLiteral("a"), QStringLiteral("Own")}};
    d.igFormats = {{QStringLiteral("a"), QStringLiteral("story")}};
    d.thread = {QStringLiteral(" part 2 "), QString()};
    MediaBrief brief;
    brief.kind = QStringLiteral("image");
    brief.storageKey = QStringLiteral("k1");
    brief.width = 1080;
    d.media = {{QStringLiteral("m1"), std::nullopt, brief}, {QStringLiteral("m2"), QStringLiteral("9:16"), brief}};
    d.when = ComposerWhen::pick;
    d.picked = Instant::fromUtc(2026, 6, 1, 8, 30, 0, 250);

    const json j = d.toJson();
    QStringList keys;
    // The keys are expected in the order written, not sorted, so this relies on a json type that
    // keeps insertion order.
    for (auto it = j.begin(); it != j.end(); ++it)
        keys.append(QString::fromStdString(it.key()));
    QCOMPARE(keys, (QStringList{"client_id", "caption", "accounts", "overrides", "ig_format", "thread", "media", "when",
                                "picked"}));
    // A crop that was never chosen is written as null; the key does not go missing.
    QVERIFY(j["media"][0]["crop"].is_null());

    std::optional<ComposerDraft> back = ComposerDraft::fromJson(j);
    QVERIFY(back);
    // Writing the draft again and comparing texts catches whatever fromJson loses or changes.
    // Something toJson leaves out would be absent on both sides, which is why the key list is
    // checked separately above.
    QCOMPARE(QString::fromStdString(back->toJson().dump()), QString::fromStdString(j.dump()));

    ComposerDraft empty;
    const json emptyJson = empty.toJson();
    QVERIFY(emptyJson["client_id"].is_null());
    QVERIFY(emptyJson["picked"].is_null());
    QVERIFY(emptyJson["when"] == json("queue"));
    // A draft with nothing in it can be written but must not be offered to the user again.
    QVERIFY(!empty.worthOffering());
}

void TestComposerChecks::draftReading_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("reads");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("when");

    // The first four rows show what the reader forgives: extra keys, missing keys, an unknown
    // choice and numbers where thread text belongs.
    QTest::newRow("unknown keys are ignored") << R"({"caption": "Hi", "colour": "red", "when": "now"})" << true << "Hi"
                                              << "now";
    QTest::newRow("missing keys read as empty") << R"({})" << true << ""
                                                << "queue";
    QTest::newRow("an unknown when is the queue") << R"({"caption": "Hi", "when": "later"})" << true << "Hi"
                                                  << "queue";
    QTest::newRow("numbers in the thread read as text") << R"({"caption": "Hi", "thread": [2, "b"]})" << true << "Hi"
                                                        << "queue";
    // From here on the text is valid JSON of the wrong shape. One damaged member loses the whole
    // draft, even when a good caption stands beside it.
    QTest::newRow("not an object") << R"(["caption"])" << false << ""
                                   << "";
    QTest::newRow("accounts not a list") << R"({"caption": "Hi", "accounts": "a1"})" << false << ""
                                         << "";
    QTest::newRow("override not a text") << R"({"caption": "Hi", "overrides": {"a1": 3}})" << false << ""
                                         << "";
    QTest::newRow("media without an item") << R"({"caption": "Hi", "media": [{"media_id": "m1"}]})" << false << ""
                                           << "";
    QTest::newRow("media item damaged") << R"({"media": [{"media_id": "m1", "item": {"kind": 3}}]})" << false << ""
                                        << "";
    // Unlike an unknown "when", which falls back to the queue, a time that cannot be read makes
    // the draft unreadable.
    QTest::newRow("picked is no time") << R"({"caption": "Hi", "picked": "soon"})" << false << ""
                                       << "";
}

void TestComposerChecks::draftReading() {
    QFETCH(QString, text);
    QFETCH(bool, reads);
    QFETCH(QString, caption);
    QFETCH(QString, when);
    const std::optional<ComposerDraft> d = ComposerDraft::fromJson(json::parse(text.toStdString()));
    QCOMPARE(d.has_value(), reads);
    // Rows that do not read have no draft to look into, and their caption and when columns are
    // just filler.
    if (!reads)
        return;
    QCOMPARE(d->caption, caption);
    QCOMPARE(whenName(d->when), when);
    // Only one row mentions a thread, so the expected parts are written here. Another readable row
    // with a thread would be held to the same two parts.
    if (text.contains(QLatin1String("thread")))
        QCOMPARE(d->thread, (QStringList{"2", "b"}));
}

// These functions need no window, so a plain core application is enough. The .moc include after it
// is required because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestComposerChecks)
#include "tst_composer_checks.moc"
