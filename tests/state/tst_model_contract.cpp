// Every list model of the app, driven through its own update calls while
// QAbstractItemModelTester watches: each insert, removal, move, data change
// and reset must keep the model consistent with what it announced.

#include "data/uploads.h"
#include "features/activity/activity_log.h"
#include "features/bulk/bulk_state.h"
#include "features/clients/client_list.h"
#include "features/clients/client_switcher.h"
#include "features/clients/zone_picker.h"
#include "features/composer/composer_rows.h"
#include "features/composer/media_library.h"
#include "features/inbox/conversation_state.h"
#include "features/inbox/inbox_screen_state.h"
#include "features/settings/team_section.h"
#include "state/list_models.h"
#include "support/api_fixture.h"
#include "support/fail_on_warnings.h"
#include "support/repository_fixture.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <list>
#include <memory>

namespace {

// The kinds of announcement a step must make.
enum Change { Reset = 1, Insert = 2, Remove = 4, Move = 8, Layout = 16, Data = 32 };

// Steps of a fixture build on one another: each starts from the rows the previous one left. Both
// the keys and the changes of a step therefore hold only in this order, and putting a step in the
// middle can alter what the following ones announce.
struct Step {
    QString what;
    std::function<void()> run;
    QStringList keys;  // the key role of every row afterwards, in row order
    int changes;       // every kind given must be announced; a reset only when given
};

// The steps capture raw pointers into what keep owns, so a step may run only while its Fixture is
// alive. Because keep is a shared_ptr<void> made from a typed shared_ptr, it still destroys the
// real type, whether that is a bare model or a Rig with a server and files.
struct Fixture {
    std::shared_ptr<void> keep;  // the model and whatever it needs
    QAbstractItemModel *model = nullptr;
    // A role's name rather than its number, as the models number their roles independently. The
    // test looks the number up in roleNames() after each step.
    QByteArray keyRole;
    QList<Step> steps;
};
using MakeFixture = Fixture (*)();

// Reads top-level rows in column 0. A row with no value for the role yields an empty string
// instead of being left out, so the list's length equals rowCount() and a missing key shows up as
// a mismatch.
QStringList keysOf(const QAbstractItemModel &model, int role) {
    QStringList out;
    for (int row = 0; row < model.rowCount(); ++row)
        out.append(model.data(model.index(row, 0), role).toString());
    return out;
}

// ---- record lists fed by the cache ----

QList<Client> clients(const QStringList &ids, const QHash<QString, QString> &names = {}) {
    QList<Client> out;
    // A client without an entry in names is called by its id in capitals, "a" becoming "A". Two
    // calls with the same ids thus give the same names, and a difference comes only from the ids,
    // their order or the names passed in.
    for (const QString &id : ids)
        out.append(Client::fromJson(fake::serverClient(id, names.value(id, id.toUpper()))));
    return out;
}

Fixture clientList() {
    auto model = std::make_shared<ClientListModel>();
    ClientListModel *m = model.get();
    // Once "a" is renamed, later steps that should not touch its data must pass this map again.
    // The worker step leaves it out, which turns "Renamed" back into "A" and is where its Data
    // comes from.
    const QHash<QString, QString> renamed{{"a", "Renamed"}};
    return {model,
            m,
            "id",
            {{"first value",
              [m] {
                  m->setItems(clients({"a", "b", "c"}));
              },
              {"a", "b", "c"},
              Insert},
             {"insert in the middle",
              [m] {
                  m->setItems(clients({"a", "b", "x", "c"}));
              },
              {"a", "b", "x", "c"},
              Insert},
             {"move last to front",
              [m] {
                  // The other three rows keep their relative order, so taking row 3 to row 0 is
                  // enough.
                  m->setItems(clients({"c", "a", "b", "x"}));
              },
              {"c", "a", "b", "x"},
              Move},
             {"rename",
              [=] {
                  m->setItems(clients({"c", "a", "b", "x"}, renamed));
              },
              {"c", "a", "b", "x"},
              Data},
             {"remove two apart",
              [=] {
                  // Rows 0 ("c") and 2 ("b") go while "a" between them stays, so no single range
                  // covers both removals and the second one's row number depends on the first
                  // being done.
                  m->setItems(clients({"a", "x"}, renamed));
              },
              {"a", "x"},
              Remove},
             {"delivered from the worker",
              [m] {
                  // Goes in through setListed() with rows already built by listed(), not through
                  // setItems(). From a, x to x, d, a it combines a new row, a changed order and
                  // the name of "a" going back.
                  m->setListed(ClientListModel::listed(clients({"x", "d", "a"}), &ClientListModel::makeRow));
              },
              {"x", "d", "a"},
              Insert | Move | Data},
             {"emptied", [m] { m->setItems({}); }, {}, Remove}}};
}

QList<Account> accounts(const QStringList &ids, const QString &status = QStringLiteral("connected")) {
    QList<Account> out;
    for (const QString &id : ids) {
        json a = fake::serverAccount(id, QStringLiteral("c1"));
        // The status is written over in the JSON before parsing, so the account passes through the
        // same fromJson() as any other and nothing but the status differs between two calls with
        // the same ids.
        a["status"] = status.toStdString();
        out.append(Account::fromJson(a));
    }
    return out;
}

Fixture accountList() {
    auto model = std::make_shared<AccountListModel>(true);
    AccountListModel *m = model.get();
    return {model,
            m,
            "id",
            {{"first value",
              [m] {
                  m->setItems(accounts({"a1", "a2"}));
              },
              {"a1", "a2"},
              Insert},
             {"statuses change",
              [m] {
                  m->setItems(accounts({"a1", "a2"}, "expiring"));
              },
              {"a1", "a2"},
              Data},
             {"swap and add",
              [m] {
                  // The status stays "expiring" here and in the next step. Falling back to the
                  // default would change the data of the kept rows and blur what the step is
                  // about.
                  m->setItems(accounts({"a2", "a3", "a1"}, "expiring"));
              },
              {"a2", "a3", "a1"},
              Move | Insert},
             {"drop the first",
              [m] {
                  m->setItems(accounts({"a3", "a1"}, "expiring"));
              },
              {"a3", "a1"},
              Remove}}};
}

// Rows as the cache's worker makes them, told apart by the stored text.
void deliverPosts(PostListModel *model, const QList<std::pair<QString, QString>> &captions) {
    // One fixed instant serves every post and every call, so for a given id only the caption can
    // change the dumped JSON.
    const Instant at = Instant::fromUtc(2030, 5, 1, 8, 30);
    QList<Post> posts;
    QList<RecordListModel::Row> rows;
    for (const auto &[id, caption] : captions) {
        const json j = fake::serverPost(id, QStringLiteral("c1"), QStringLiteral("scheduled"), 1, at, at, caption);
        posts.append(Post::fromJson(j));
        // The row is made from the post just appended and from its JSON text, which keeps posts
        // and rows parallel: index i in one belongs to index i in the other. Editing "two" to
        // "two!" changes those bytes, and that is what the Data step relies on.
        rows.append(PostListModel::makeRow(posts.last(), QByteArray::fromStdString(j.dump())));
    }
    model->setRows(std::move(posts), std::move(rows));
}

Fixture postList() {
    auto model = std::make_shared<PostListModel>();
    PostListModel *m = model.get();
    return {model,
            m,
            "id",
            {{"first value",
              [m] {
                  deliverPosts(m, {{"p1", "one"}, {"p2", "two"}, {"p3", "three"}});
              },
              {"p1", "p2", "p3"},
              Insert},
             {"caption edited",
              [m] {
                  deliverPosts(m, {{"p1", "one"}, {"p2", "two!"}, {"p3", "three"}});
              },
              {"p1", "p2", "p3"},
              Data},
             {"rescheduled to the front",
              [m] {
                  deliverPosts(m, {{"p3", "three"}, {"p1", "one"}, {"p2", "two!"}});
              },
              {"p3", "p1", "p2"},
              Move},
             {"one published, one new",
              [m] {
                  // "p1" leaves and "p4" takes its place between two kept rows. The edited caption
                  // "two!" is repeated so that "p2" stays as it was.
                  deliverPosts(m, {{"p3", "three"}, {"p4", "four"}, {"p2", "two!"}});
              },
              {"p3", "p4", "p2"},
              Insert | Remove},
             {"made here",
              [m] { m->setItems({Post::fromJson(fake::serverPost("p9", "c1", "draft", 1, {}, {}))}); },
              {"p9"},
              Insert | Remove},
             {"released", [m] { m->release(); }, {}, Remove},
             {"watched again",
              [m] {
                  // The release before this emptied the model, so "p1" has to be announced as an
                  // insertion although an earlier step had already shown it.
                  deliverPosts(m, {{"p1", "one"}});
              },
              {"p1"},
              Insert}}};
}

// ---- screens' own lists ----

QList<ClientListRow> clientRows(const QStringList &ids, int accounts = 1) {
    // The account count is the same for all rows of a call. Going from 1 to 2 with the same ids
    // changes every row's data without touching its client.
    QList<ClientListRow> out;
    for (const Client &c : clients(ids))
        out.append(ClientListRow{c, accounts});
    return out;
}

Fixture clientsScreenRows() {
    auto model = std::make_shared<ClientRowsModel>();
    ClientRowsModel *m = model.get();
    return {model,
            m,
            "id",
            {{"first value",
              [m] {
                  m->setItems(clientRows({"a", "b", "c"}));
              },
              {"a", "b", "c"},
              Insert},
             {"accounts counted again",
              [m] {
                  m->setItems(clientRows({"a", "b", "c"}, 2));
              },
              {"a", "b", "c"},
              Data},
             {"one archived, one added",
              [m] {
                  m->setItems(clientRows({"a", "c", "d"}, 2));
              },
              {"a", "c", "d"},
              Insert | Remove},
             {"reordered",
              [m] {
                  // Turning three rows round cannot be done by moving one of them: whichever row
                  // is left in place, the other two have to pass it or each other.
                  m->setItems(clientRows({"d", "c", "a"}, 2));
              },
              {"d", "c", "a"},
              Move}}};
}

// Everything but the id and the label is constant, so a changed label is the only thing that can
// make the described row of a given thread differ between steps.
InboxThread thread(const QString &id, const QString &label = QStringLiteral("question")) {
    return InboxThread{json{{"id", id.toStdString()},
                            {"client_id", "c1"},
                            {"platform", "instagram"},
                            {"status", "open"},
                            {"label", label.toStdString()},
                            {"account_handle", "bluefernstudio"},
                            {"kind", "comment"},
                            {"author_handle", "lena"},
                            {"last_inbound_text", "Hello?"},
                            {"last_message_at", "2025-03-02T10:00:00Z"}}};
}

QList<InboxThread> threads(const QStringList &ids, const QString &label = QStringLiteral("question")) {
    QList<InboxThread> out;
    for (const QString &id : ids)
        out.append(thread(id, label));
    return out;
}

Fixture inboxThreads() {
    // Fixed at two hours after the threads' last_message_at, and captured by value in the row
    // maker. With a running clock, anything describe() derives from the time could change between
    // steps and announce data changes that no step asked for.
    const QDateTime now = QDateTime(QDate(2025, 3, 2), QTime(12, 0), Qt::UTC);
    auto model = std::make_shared<InboxThreadRows>(
        [now](const InboxThread &t) { return InboxScreenState::describe(t, true, QStringLiteral("Blue Fern"), now); },
        nullptr);
    InboxThreadRows *m = model.get();
    return {model,
            m,
            "threadId",
            {{"first value",
              [m] {
                  m->setItems(threads({"t1", "t2", "t3"}));
              },
              {"t1", "t2", "t3"},
              Insert},
             {"labelled",
              [m] {
                  m->setItems(threads({"t1", "t2", "t3"}, "lead"));
              },
              {"t1", "t2", "t3"},
              Data},
             {"a new message lifts a thread",
              [m] {
                  m->setItems(threads({"t3", "t1", "t2"}, "lead"));
              },
              {"t3", "t1", "t2"},
              Move},
             {"one handled, one new",
              [m] {
                  // "t1" goes and "t4" enters at the front, while "t3" and "t2" keep their order,
                  // so an insertion and a removal are enough and no move is required.
                  m->setItems(threads({"t4", "t3", "t2"}, "lead"));
              },
              {"t4", "t3", "t2"},
              Insert | Remove}}};
}

// Marks the pill whose key equals selected. If selected is not among the keys, no pill is marked.
QList<QVariantMap> pills(const QStringList &keys, const QString &selected) {
    QList<QVariantMap> out;
    for (const QString &key : keys)
        out.append(
            QVariantMap{{"key", key}, {"text", key.toUpper()}, {"accessibleName", key}, {"selected", key == selected}});
    return out;
}

Fixture labelPills() {
    auto model = std::make_shared<InboxPillRows>(nullptr);
    InboxPillRows *m = model.get();
    // The keys come from the inbox itself, so a new filter needs no edit here as long as some
    // conditions hold: there are more than three keys, "all" is among the first three, and the
    // last key is not "all". Otherwise the steps below would have nothing to remove or no
    // selection to change.
    const QStringList keys = inbox::filterKeys();
    const QStringList fewer = keys.mid(0, 3);
    // In the step with fewer pills, the chosen last pill disappears and "all" becomes selected
    // again, hence Data beside Remove. The final step keeps "all" selected, so it needs only
    // Insert.
    return {model,
            m,
            "key",
            {{"first value", [=] { m->setItems(pills(keys, "all")); }, keys, Insert},
             {"another pill chosen", [=] { m->setItems(pills(keys, keys.last())); }, keys, Data},
             {"fewer pills", [=] { m->setItems(pills(fewer, "all")); }, fewer, Remove | Data},
             {"all pills again", [=] { m->setItems(pills(keys, "all")); }, keys, Insert}}};
}

// Messages keyed by their place, as the conversation gives them.
QList<json> messages(const QStringList &texts) {
    QList<json> out;
    // The index equals the row, so identity is the position and not the text: putting "Hi!" where
    // "Hi" stood is a data change, not a removal and an insertion. Odd positions are marked as
    // sent by us, which stays constant for a position too.
    for (int i = 0; i < texts.size(); ++i)
        out.append(json{{"index", i},
                        {"message",
                         {{"from_us", i % 2 == 1},
                          {"author_handle", "lena"},
                          {"text", texts[i].toStdString()},
                          {"created_at", "2025-03-02T10:00:00Z"}}}});
    return out;
}

Fixture conversationMessages() {
    auto model = std::make_shared<ThreadMessageRows>(nullptr);
    ThreadMessageRows *m = model.get();
    // The compared role is the text, since the positions alone would not reveal an edit. In the
    // last step three messages become one: place 0 survives with "Yo" as its new text, hence Data,
    // and places 1 and 2 are removed.
    return {model,
            m,
            "text",
            {{"first value",
              [m] {
                  m->setItems(messages({"Hi", "Hello"}));
              },
              {"Hi", "Hello"},
              Insert},
             {"a reply arrives",
              [m] {
                  m->setItems(messages({"Hi", "Hello", "Thanks"}));
              },
              {"Hi", "Hello", "Thanks"},
              Insert},
             {"a message edited",
              [m] {
                  m->setItems(messages({"Hi!", "Hello", "Thanks"}));
              },
              {"Hi!", "Hello", "Thanks"},
              Data},
             {"another thread", [m] { m->setItems(messages({"Yo"})); }, {"Yo"}, Remove | Data}}};
}

ActivityEntry entry(std::int64_t id, const Instant &ts, const QString &clientId = QStringLiteral("c1")) {
    ActivityEntry e;
    e.id = id;
    e.ts = ts;
    e.actor = QStringLiteral("Ana");
    e.action = QStringLiteral("post.created");
    e.summary = QStringLiteral("Created post %1").arg(id);
    e.clientId = clientId;
    return e;
}

Fixture activityRows() {
    auto model = std::make_shared<ActivityRowsModel>();
    ActivityRowsModel *m = model.get();
    // The entries span two days on purpose: e1 falls on Monday, e2 to e4 on Tuesday at 10:00,
    // 10:01 and 10:02. The steps therefore also cross a day boundary within the list.
    const Instant tuesday = Instant::fromUtc(2026, 12, 15, 10, 0), monday = Instant::fromUtc(2026, 12, 14, 10, 0);
    const ActivityEntry e1 = entry(1, monday), e2 = entry(2, tuesday), e3 = entry(3, tuesday.plusSeconds(60)),
                        e4 = entry(4, tuesday.plusSeconds(120));
    const QDate today(2026, 12, 15);
    QList<Client> blue = clients({"c1"});
    // The copy shares its storage with blue until red[0] is written to, at which point QList
    // detaches. Only red gets the new colour, and blue stays usable for the earlier steps.
    QList<Client> red = blue;
    red[0].color = QStringLiteral("#D93A3A");
    return {model,
            m,
            "id",
            {{"first page",
              [=] {
                  m->show({e3, e2, e1}, blue, today);
              },
              {"3", "2", "1"},
              Insert},
             {"a newer entry",
              [=] {
                  m->show({e4, e3, e2, e1}, blue, today);
              },
              {"4", "3", "2", "1"},
              Insert},
             {"the client's colour arrives",
              [=] {
                  m->show({e4, e3, e2, e1}, red, today);
              },
              {"4", "3", "2", "1"},
              Data},
             {"a day later",
              [=] {
                  // Entries and clients are the same as in the step before and only today moves
                  // on, so the rows' data must depend on the current day as well as on the
                  // entries.
                  m->show({e4, e3, e2, e1}, red, today.addDays(1));
              },
              {"4", "3", "2", "1"},
              Data},
             {"filtered",
              [=] {
                  // today goes back to the 15th here, so the two entries that remain change their
                  // data in addition to the removal of e3 and e2.
                  m->show({e4, e1}, red, today);
              },
              {"4", "1"},
              Remove | Data},
             {"the days' order turned",
              [=] {
                  // Same two entries, now with Monday's above Tuesday's. They are expected to
                  // move, not to be removed and inserted again.
                  m->show({e1, e4}, red, today);
              },
              {"1", "4"},
              Move}}};
}

// Without a text, each part's text is its own key; with one, all parts get that same text. Passing
// "typed" after a call without it therefore changes the data of every row and the key of none.
QList<QVariantMap> keyed(const QStringList &keys, const QString &text = QString()) {
    QList<QVariantMap> out;
    for (const QString &key : keys)
        out.append(QVariantMap{{"key", key}, {"text", text.isEmpty() ? key : text}});
    return out;
}

Fixture composerRows() {
    // The roles are handed in as names and match the two entries that keyed() puts in each map.
    auto model = std::make_shared<ComposerRows>(QList<QByteArray>{"key", "text"});
    ComposerRows *m = model.get();
    return {model,
            m,
            "key",
            {{"first parts",
              [m] {
                  m->apply(keyed({"a", "b"}));
              },
              {"a", "b"},
              Insert},
             {"a part added between",
              [m] {
                  m->apply(keyed({"a", "c", "b"}));
              },
              {"a", "c", "b"},
              Insert},
             {"a tile dragged",
              [m] {
                  m->apply(keyed({"b", "a", "c"}));
              },
              {"b", "a", "c"},
              Move},
             {"typed into",
              [m] {
                  m->apply(keyed({"b", "a", "c"}, "typed"));
              },
              {"b", "a", "c"},
              Data},
             {"a part removed",
              [m] {
                  // "typed" is passed again so that "b" and "c" are unchanged and the removal of
                  // "a" stands alone.
                  m->apply(keyed({"b", "c"}, "typed"));
              },
              {"b", "c"},
              Remove}}};
}

json members(const QStringList &ids) {
    json out = json::array();
    for (const QString &id : ids)
        out.push_back(json{{"id", id.toStdString()},
                           {"name", id.toUpper().toStdString()},
                           {"email", (id + "@example.com").toStdString()},
                           {"role", "member"}});
    // A string among the objects, present in every answer and even when ids is empty. No step
    // lists a row for it, so each one also checks that such an element yields no row.
    out.push_back("not a member");  // skipped
    return out;
}

Fixture teamMembers() {
    struct Rig {
        TeamMemberRows rows;
        // rows receives a pointer to the stored answer, so its address must stay valid when the
        // next one is added. push_back() on a std::list leaves existing elements where they are,
        // which a container that reallocates would not.
        std::list<json> answers;  // each answer outlives the rows that read it
        void show(const QStringList &ids, bool owner) {
            answers.push_back(members(ids));
            rows.show(nullptr, &answers.back(), owner);
        }
    };
    auto rig = std::make_shared<Rig>();
    Rig *r = rig.get();
    return {rig,
            &rig->rows,
            "id",
            {{"first answer",
              [r] {
                  r->show({"m1", "m2", "m3"}, false);
              },
              {"m1", "m2", "m3"},
              Insert},
             {"the same members, now owner",
              [r] {
                  // The ids and all member fields are repeated, and only the owner flag flips, so
                  // the data shown for a member also depends on who is looking.
                  r->show({"m1", "m2", "m3"}, true);
              },
              {"m1", "m2", "m3"},
              Data},
             {"one invited",
              [r] {
                  // Data is demanded beside Insert although the three kept members and the owner
                  // flag are the same as in the step before. The next step expects the same beside
                  // its removal.
                  r->show({"m1", "m2", "m4", "m3"}, true);
              },
              {"m1", "m2", "m4", "m3"},
              Insert | Data},
             {"one removed",
              [r] {
                  r->show({"m1", "m4", "m3"}, true);
              },
              {"m1", "m4", "m3"},
              Remove | Data},
             {"none", [r] { r->show({}, true); }, {}, Remove}}};
}

Fixture bulkTasks() {
    // The order of members matters, because they are destroyed in reverse: the task list goes
    // first, then the upload manager whose tasks it lists, and last the fixture holding the API
    // that the manager points to.
    struct Rig {
        fake::ApiFixture fx;
        QTemporaryDir files;
        UploadManager uploads{&fx.api};
        BulkTaskList tasks;
        int answered = 0;

        Rig() {
            fx.signIn(QStringLiteral("a1"), Instant::now().plusSeconds(3600));
            // Registered in the constructor, before any step can start an upload. The handler
            // captures this, which stays valid because the Rig lives behind a shared_ptr and is
            // not moved or copied.
            fx.server.on("POST", QStringLiteral("/api/clients/c1/media"), [this](const fake::Request &) {
                // Counting gives each upload its own id: the third one is answered with "m3",
                // "m3.jpg" and "up/m3-thumb". These differ from the picked names such as "c.mp4",
                // so the expected file names can only come from what was picked.
                ++answered;
                const std::string id = "m" + std::to_string(answered);
                return fake::Response::ofJson(201, json{{"id", id},
                                                        {"client_id", "c1"},
                                                        {"kind", "image"},
                                                        {"filename", id + ".jpg"},
                                                        {"storage_key", "up/" + id},
                                                        {"thumb_key", "up/" + id + "-thumb"},
                                                        {"width", 1080},
                                                        {"height", 1350}});
            });
        }
        // A failed QVERIFY or QTRY_COMPARE returns from this function only, not from the test. The
        // loop that runs the steps has to ask currentTestFailed() afterwards to stop.
        void add(const QString &name, const QString &slot) {
            const QString path = files.filePath(name);
            QFile out(path);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(QByteArray(512, 'x'));
            // Closed before the upload starts, so that all 512 bytes are in the file when it is
            // read and not still in QFile's buffer.
            out.close();
            UploadTask *task = uploads.start(QStringLiteral("c1"), PickedFile{name, std::nullopt, path});
            QVERIFY(task);
            // Appended before the wait below lets events run, so the task's progress towards
            // "done" happens while its row is already in the model and under watch.
            tasks.append(task, slot);
            // Uploaded before the next step, so none is under way when the rig goes.
            QTRY_COMPARE(task->stateName(), QStringLiteral("done"));
        }
    };
    auto rig = std::make_shared<Rig>();
    Rig *r = rig.get();
    return {rig,
            &rig->tasks,
            "fileName",
            {{"first file", [r] { r->add("a.jpg", "Mon 09:00"); }, {"a.jpg"}, Insert},
             {"second file", [r] { r->add("b.png", "Mon 17:00"); }, {"a.jpg", "b.png"}, Insert},
             {"times moved on",
              [r] {
                  // One text per task in row order. The third file is added later with an empty
                  // slot, as it has no time left to take.
                  r->tasks.setSlotTexts({"Tue 09:00", "Tue 17:00"});
              },
              {"a.jpg", "b.png"},
              Data},
             {"a file past the last time", [r] { r->add("c.mp4", QString()); }, {"a.jpg", "b.png", "c.mp4"}, Insert}}};
}

// Works out the expected rows with the picker's own list and matching rule, so no zone names are
// written down here. What the steps check is that the model follows the query, in the offered
// order and with the right announcements, not which zones exist or whether the matching is good.
QStringList zonesMatching(const QString &query) {
    QStringList out;
    for (const QString &name : ZonePickerState::offeredZones())
        if (ZonePickerState::matches(name, query))
            out.append(name);
    return out;
}

// The first step expects a removal, so a new picker must already hold its zones before any query
// is set. Widening "europe/b" to "europe/" may only add rows, as the shorter query matches
// everything the longer one does. The two zone steps leave the query alone, so the rows stay and
// only their data changes.
Fixture zonePicker() {
    auto model = std::make_shared<ZonePickerState>();
    ZonePickerState *m = model.get();
    return {model,
            m,
            "name",
            {{"typed a region", [m] { m->setQuery("europe/b"); }, zonesMatching("europe/b"), Remove},
             {"took a letter back", [m] { m->setQuery("europe/"); }, zonesMatching("europe/"), Insert},
             {"current zone marked", [m] { m->setZone("Europe/Berlin"); }, zonesMatching("europe/"), Data},
             {"current zone moved", [m] { m->setZone("Europe/Paris"); }, zonesMatching("europe/"), Data},
             {"nothing found", [m] { m->setQuery("zzzz"); }, {}, Remove},
             {"search cleared", [m] { m->setQuery(""); }, zonesMatching(""), Insert}}};
}

Fixture clientSwitcher() {
    // source is declared first and so destroyed last: the proxy never outlives the model it reads.
    struct Rig {
        ClientListModel source{true};
        ClientSwitcherState proxy;
    };
    auto rig = std::make_shared<Rig>();
    Rig *r = rig.get();
    const QStringList names{"Acme", "Birch", "Cove", "Dune", "Echo", "Fern", "Grove", "Harbor"};
    auto byName = [](const QStringList &list) {
        QList<Client> out;
        // The id is the first two letters in lower case, so "Dune" and "Duo" are both "du" and
        // count as one client renamed. Names used together must therefore differ in those letters,
        // as "Echo" (ec) and "Ember" (em) do.
        for (const QString &name : list)
            out.append(Client::fromJson(fake::serverClient(name.left(2).toLower(), name)));  // a rename keeps the id
        return out;
    };
    // Filled before the proxy is attached, so that the first step meets a source with rows in it
    // and the whole list arrives as one reset.
    r->source.setItems(byName(names));
    // Birch and Harbor have no "e". Echo is kept only through its capital letter, so the match has
    // to ignore case.
    const QStringList withE{"Acme", "Cove", "Dune", "Echo", "Fern", "Grove"};
    return {
        rig,
        &rig->proxy,
        "name",
        {{"clients given", [r] { r->proxy.setClients(&r->source); }, names, Reset},
         {"query narrows", [r] { r->proxy.setQuery("e"); }, withE, Remove},
         {"a matching client added",
          [=] {
              r->source.setItems(byName({"Acme", "Birch", "Cove", "Dune", "Echo", "Ember", "Fern", "Grove", "Harbor"}));
          },
          {"Acme", "Cove", "Dune", "Echo", "Ember", "Fern", "Grove"},
          Insert},
         {"a match moved to the front",
          [=] {
              // The proxy is held to a layout change here, while clientList() expects Move from
              // the source model for the same kind of update.
              r->source.setItems(byName({"Grove", "Acme", "Birch", "Cove", "Dune", "Echo", "Ember", "Fern", "Harbor"}));
          },
          {"Grove", "Acme", "Cove", "Dune", "Echo", "Ember", "Fern"},
          Layout},
         {"a match renamed away",
          [=] {
              // The source only changes the data of client "du", but "Duo" no longer contains an
              // "e", so the proxy has to turn that change into a removal.
              r->source.setItems(byName({"Grove", "Acme", "Birch", "Cove", "Duo", "Echo", "Ember", "Fern", "Harbor"}));
          },
          {"Grove", "Acme", "Cove", "Echo", "Ember", "Fern"},
          Remove},
         {"query cleared",
          [r] { r->proxy.setQuery(""); },
          {"Grove", "Acme", "Birch", "Cove", "Duo", "Echo", "Ember", "Fern", "Harbor"},
          Insert},
         {"clients archived",
          [=] {
              r->source.setItems(byName({"Acme", "Cove"}));
          },
          {"Acme", "Cove"},
          Remove}}};
}

Fixture mediaLibrary() {
    // state takes the address of the fixture's API, so fx must be declared before it and be
    // destroyed after it.
    struct Rig {
        fake::ApiFixture fx;
        MediaLibraryState state{&fx.api, QStringLiteral("c1")};
        const QString path = QStringLiteral("/api/clients/c1/media");

        void answer(const QStringList &ids) {
            json list = json::array();
            for (const QString &id : ids)
                list.push_back(json{{"id", id.toStdString()},
                                    {"client_id", "c1"},
                                    {"kind", "image"},
                                    {"filename", (id + ".jpg").toStdString()},
                                    {"storage_key", ("k/" + id).toStdString()},
                                    {"thumb_key", ("t/" + id).toStdString()},
                                    {"width", 1080},
                                    {"height", 1350}});
            fx.server.on("GET", path, fake::Response::ofJson(200, list));
        }
        // Loads (again) and waits for the answer's rows.
        void load(const QStringList &ids, bool again) {
            // The answer has to be in place before the request leaves, or the load would be served
            // the previous list.
            answer(ids);
            // Taken before asking, so the wait can demand exactly one more request than before.
            const int asked = fx.server.countOf("GET", path);
            again ? state.retry() : state.load();
            // Both conditions are needed. The count goes up when the server is asked, which may be
            // before the rows are in, and the rows alone could match a list left from an earlier
            // load. QTRY_VERIFY keeps events running until both hold or its time is up.
            QTRY_VERIFY(fx.server.countOf("GET", path) == asked + 1 && keysOf(state, MediaLibraryState::IdRole) == ids);
        }
    };
    auto rig = std::make_shared<Rig>();
    Rig *r = rig.get();
    // Between the two loads, the toggles pick A, pick C and let A go again. Rows and their order
    // stay put throughout, so each toggle has to appear as Data alone.
    return {rig,
            &rig->state,
            "mediaId",
            {{"opened",
              [r] {
                  // Deliberately not in alphabetical order, which shows that the rows keep the
                  // order of the answer.
                  r->load({"B", "A", "C"}, false);
              },
              {"B", "A", "C"},
              Reset},
             {"a tile picked", [r] { r->state.toggle("A"); }, {"B", "A", "C"}, Data},
             {"another picked", [r] { r->state.toggle("C"); }, {"B", "A", "C"}, Data},
             {"the first picked let go", [r] { r->state.toggle("A"); }, {"B", "A", "C"}, Data},
             {"loaded again",
              [r] {
                  // Although "C" is in both lists, a new load is expected to reset the model
                  // rather than to announce single row changes.
                  r->load({"C", "D"}, true);
              },
              {"C", "D"},
              Reset}}};
}

}  // namespace

// Lets the function pointer travel through the test table, whose values are handled by meta type
// in addColumn() and QFETCH. The macro has to stand outside the unnamed namespace, after
// MakeFixture is declared and before the type is used as a column.
Q_DECLARE_METATYPE(MakeFixture)

class TestModelContract : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init() before each row of the table, so the failing on warnings is set up anew
    // for every model.
    void init() { fake::failOnWarnings(); }

    // Qt Test pairs this with the test through the _data suffix. Only function addresses are
    // stored, so a fixture is built when its own row runs and models do not share state. A new
    // list model needs a fixture function above and a row here.
    void everyListModelKeepsItsContract_data() {
        QTest::addColumn<MakeFixture>("make");
        QTest::newRow("ClientListModel") << &clientList;
        QTest::newRow("AccountListModel") << &accountList;
        QTest::newRow("PostListModel") << &postList;
        QTest::newRow("ClientRowsModel") << &clientsScreenRows;
        QTest::newRow("InboxThreadRows") << &inboxThreads;
        QTest::newRow("InboxPillRows") << &labelPills;
        QTest::newRow("ThreadMessageRows") << &conversationMessages;
        QTest::newRow("ActivityRowsModel") << &activityRows;
        QTest::newRow("ComposerRows") << &composerRows;
        QTest::newRow("TeamMemberRows") << &teamMembers;
        QTest::newRow("BulkTaskList") << &bulkTasks;
        QTest::newRow("ZonePickerState") << &zonePicker;
        QTest::newRow("ClientSwitcherState") << &clientSwitcher;
        QTest::newRow("MediaLibraryState") << &mediaLibrary;
    }

    void everyListModelKeepsItsContract() {
        QFETCH(MakeFixture, make);
        // Declared before the tester and the connections, so the model is still there when both
        // are taken down at the end of the test, also after an early return.
        Fixture f = make();
        QVERIFY(f.model);
        // Its complaints are warnings, which fail the test.
        QAbstractItemModelTester tester(f.model, QAbstractItemModelTester::FailureReportingMode::Warning);

        // A set of Change bits. Several signals of one kind during a step leave the same bit, so
        // the kinds are checked and not how often they came.
        int announced = 0;
        QAbstractItemModel *m = f.model;
        connect(m, &QAbstractItemModel::modelReset, this, [&] { announced |= Reset; });
        connect(m, &QAbstractItemModel::rowsInserted, this, [&] { announced |= Insert; });
        connect(m, &QAbstractItemModel::rowsRemoved, this, [&] { announced |= Remove; });
        connect(m, &QAbstractItemModel::rowsMoved, this, [&] { announced |= Move; });
        connect(m, &QAbstractItemModel::layoutChanged, this, [&] { announced |= Layout; });
        connect(m, &QAbstractItemModel::dataChanged, this, [&] { announced |= Data; });
        // The handlers write to the local announced, but their context object is the test itself,
        // which lives longer. Declared after announced, the guard cuts the connections before that
        // variable is gone, so signals sent while the model is torn down cannot reach it.
        auto disconnectAll = qScopeGuard([&] { disconnect(m, nullptr, this, nullptr); });

        for (const Step &step : std::as_const(f.steps)) {
            // Cleared for each step, so that a change announced by an earlier one cannot satisfy
            // this one.
            announced = 0;
            step.run();
            if (QTest::currentTestFailed())
                QFAIL(qPrintable(QStringLiteral("while: ") + step.what));
            // A proxy has its roles only once it has a source.
            const int keyRole = m->roleNames().key(f.keyRole, -1);
            // -1 is the fallback for a name the model does not offer. Stopping here gives a clear
            // message instead of a list of empty keys.
            QVERIFY2(keyRole >= 0, qPrintable(step.what + QStringLiteral(": no role ") + f.keyRole));
            const QStringList keys = keysOf(*m, keyRole);
            QVERIFY2(
                keys == step.keys,
                qPrintable(
                    QStringLiteral("%1: rows %2, expected %3").arg(step.what, keys.join(','), step.keys.join(','))));
            // Extra kinds are tolerated, missing ones are not. A step wanting Insert | Move | Data
            // needs 2 + 8 + 32 = 42: announcing 58, with Layout added, passes, while 34 fails
            // because the Move bit is absent.
            QVERIFY2((announced & step.changes) == step.changes,
                     qPrintable(QStringLiteral("%1: announced %2, expected at least %3")
                                    .arg(step.what)
                                    .arg(announced)
                                    .arg(step.changes)));
            // The check above would accept a reset that comes on top of the expected kinds: with
            // Insert wanted, 1 | 2 = 3 still contains 2. A reset makes views drop their selection
            // and current item, so it has to be asked for explicitly.
            QVERIFY2((step.changes & Reset) || !(announced & Reset),
                     qPrintable(step.what + QStringLiteral(": reset instead of row changes")));
        }
    }
};

// Supplies main() with an application object, which the waits in the upload and media fixtures
// need to process events. The moc include below is required because the Q_OBJECT class is defined
// in a source file and not in a header.
QTEST_MAIN(TestModelContract)
#include "tst_model_contract.moc"
