/*
 * Drives the composer sheet as a user would, in a real QML window against a seeded fake server.
 * Each test builds a SheetRig, which signs in, syncs and selects a client, then opens a new post
 * and gets back the sheet's content item and its model. The tests act on one of the two and check
 * that the other follows. The opened sheet is a running coroutine held by the test, so a test ends
 * by closing the sheet, through Cancel or a submit, and awaiting that task.
 */
#include "features/composer/composer.h"
#include "features/composer/composer_rows.h"
#include "features/composer/composer_state.h"
#include "features/composer/date_time_sheet.h"
#include "features/sheet_driver.h"
#include "state/json_variant.h"
#include "state/state_fixture.h"
#include "support/seeded_backend.h"
#include "ui/kit_harness.h"

#include "core/widgets/feedback.h"
#include "data/uploads.h"
#include "support/fail_on_warnings.h"

#include <QFile>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

namespace {

// The seeded server, signed in and synced, with `client` selected.
struct SheetRig {
    // Members are destroyed in reverse order, so being first keeps the fixture alive until the
    // window and its QML items are gone.
    fake::StateFixture f;
    AppState *state = nullptr;
    fake::SeededBackend *backend = nullptr;
    QmlScene scene{1000, 900};

    explicit SheetRig(const QString &client) {
        // The order matters: the server gets its data before the app state starts against it, and
        // signing in comes before the sync that fills the cache.
        backend = fake::installSeededBackend(f.server);
        state = &f.start(f.server.url());
        fake::await(state->apiProvider()->signIn(QStringLiteral("marrowby"), QStringLiteral("dev@example.com"), false,
                                                 QStringLiteral("UTC")));
        fake::await(state->repoProvider()->syncAll());
        state->selectedClientIdProvider()->select(client);
        // The composer picks from what the cache holds when it opens.
        int accounts = 0;
        // The server's data says how many accounts the client should have, so the wait below needs
        // no fixed number per client.
        for (const json &a : backend->accounts())
            if (a["client_id"] == client.toStdString())
                ++accounts;
        // For a client without accounts the second condition holds from the start, so it is the
        // client count that shows the sync has reached the providers.
        fake::waitUntil([&] {
            return state->activeClientsProvider()->count() > 1 &&
                   state->accountsForClientProvider(client)->count() == accounts;
        });
    }

    // New post over a window, once the sheet is in place and the model has
    // its client; the content and the model, or nulls.
    std::pair<QQuickItem *, ComposerState *> open(std::optional<QCoro::Task<>> &task, const QString &client) {
        if (!scene.load("Item {}") || !scene.show())
            return {};
        // The task goes into the caller's optional because it runs until the sheet closes, long
        // after this method has returned. The caller has to keep it and await it at the end.
        task.emplace(Composer::instance()->openComposerTask(scene.root.get(), {}));
        QQuickItem *content = sheets::openContent();
        ComposerState *model = Composer::instance()->current();
        // The sheet can be there before the model has its client, hence the wait of up to five
        // seconds. Any failure returns a pair of nulls, which the tests catch with QVERIFY(content
        // && model).
        if (!content || !model || !QTest::qWaitFor([&] { return model->clientId() == client; }, 5000))
            return {};
        return {content, model};
    }

    // A photo from the library, then a file whose upload the server holds.
    void attachReadyAndUploading(ComposerState *model, const json &ready) {
        // The caller must have set the media POST to a stalled response first; otherwise the
        // second file may finish uploading. The library photo is added first and so takes row 0,
        // which mediaStripFollowsItsTiles relies on.
        model->media()->addFromLibrary({state_detail::jsonToVariant(ready).toMap()});
        QFile file(files.filePath(QStringLiteral("b.jpg")));
        if (file.open(QIODevice::WriteOnly))
            file.write(QByteArray(2048, 'x'));
        // Closed before the path is handed over, so that all 2048 bytes are on disk when the
        // upload reads them.
        file.close();
        model->media()->addFiles({{QStringLiteral("b.jpg"), std::nullopt, file.fileName()}});
    }
    QTemporaryDir files;
};

// A missing item and a hidden one both give false, so a misspelt name passes a negative check.
// isVisible() also takes hidden parents into account.
bool shown(QQuickItem *content, const char *name) {
    QQuickItem *item = sheets::findIn(content, QString::fromLatin1(name));
    return item && item->isVisible();
}

}  // namespace

class TestComposerSheet : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls init before every test row, so the setting is made again for each one.
    void init() { fake::failOnWarnings(); }
    // Which sections a new post shows for the selected client's accounts.
    void sectionsFollowTheAccounts_data() {
        QTest::addColumn<QString>("client");
        QTest::addColumn<int>("chips");
        QTest::addColumn<bool>("options");
        QTest::addColumn<bool>("thread");
        QTest::addColumn<bool>("switcher");
        // The preview switcher is expected only where both platforms are present, and the thread
        // section only with an X account.
        QTest::newRow("Instagram and X") << "c1" << 2 << true << true << true;
        QTest::newRow("Instagram only") << "c5" << 1 << true << false << false;
        QTest::newRow("no accounts") << "c8" << 0 << false << false << false;
    }
    void sectionsFollowTheAccounts() {
        QFETCH(QString, client);
        QFETCH(int, chips);
        QFETCH(bool, options);
        QFETCH(bool, thread);
        QFETCH(bool, switcher);
        SheetRig rig(client);
        std::optional<QCoro::Task<>> task;
        const auto [content, model] = rig.open(task, client);
        QVERIFY(content && model);
        QCOMPARE(sheets::findIn(content, "clientName")->property("text").toString(), model->clientName());
        // The number of selected accounts and the number of chips are both compared with the same
        // column: a new post starts with every chip selected. Both may arrive after the sheet is
        // shown, so the checks poll.
        QTRY_COMPARE(int(model->selectedAccountIds().size()), chips);
        QTRY_COMPARE(int(sheets::allIn(content, "accountChip").size()), chips);
        // The hint and the preview section exclude each other: without accounts there is nothing
        // to preview.
        QCOMPARE(shown(content, "noAccounts"), chips == 0);
        if (chips == 0)
            QCOMPARE(sheets::findIn(content, "noAccounts")->property("text").toString(),
                     model->clientName() + " has no connected accounts yet. Connect one in Settings → Clients.");
        QCOMPARE(shown(content, "optionsSection"), options);
        QCOMPARE(shown(content, "threadSection"), thread);
        QCOMPARE(shown(content, "previewSection"), chips > 0);
        QCOMPARE(shown(content, "platformSwitch"), switcher);
        if (chips > 0)
            QTRY_VERIFY(shown(content, "instagramPreview"));
        if (switcher) {
            // With both platforms the Instagram preview comes first, as checked just above.
            // Switching must also hide it, not only show the other one.
            model->setPreviewPlatform(QStringLiteral("x"));
            QTRY_VERIFY(shown(content, "xPreview"));
            QTRY_VERIFY(!shown(content, "instagramPreview"));
        }
        // Typing reaches the model; the primary button follows its label.
        QQuickItem *field = sheets::findIn(content, "captionField");
        QVERIFY(field);
        // The tags check that the caption is passed on as plain text. There is no waiting in the
        // next comparison, so the field has to update the model at once.
        field->setProperty("text", QStringLiteral("Hello <b>there</b>"));
        QCOMPARE(model->caption(), QStringLiteral("Hello <b>there</b>"));
        QCOMPARE(sheets::findIn(content, "primaryButton")->property("label").toString(), model->primaryLabel());

        QVERIFY(sheets::click(sheets::findIn(content, "cancelButton")));
        // Cancel lets the task finish. Awaiting it here keeps the sheet from still running when
        // the rig and its state are destroyed.
        fake::await(std::move(*task));
    }

    // "Pick time" without a time opens the date sheet; a cancel leaves no
    // time, "Done" sets it and the button reads "Schedule".
    void pickTimeOpensTheDateSheet() {
        SheetRig rig(QStringLiteral("c1"));
        std::optional<QCoro::Task<>> task;
        const auto [content, model] = rig.open(task, QStringLiteral("c1"));
        QVERIFY(content && model);

        // Choosing "pick" with no time set is enough to open the date sheet; no click is needed.
        model->when()->choose(QStringLiteral("pick"));
        QTRY_VERIFY(DateTimeSheet::instance()->current());
        QQuickItem *dateSheet = sheets::openContent();
        // openContent now has to return the date sheet on top. The composer's content stays open
        // underneath and is used again after the date sheet closes.
        QVERIFY(dateSheet && dateSheet != content);
        QVERIFY(sheets::click(sheets::findIn(dateSheet, "cancelButton")));
        QTRY_VERIFY(!DateTimeSheet::instance()->current());
        // Cancelling does not take back the choice: it stays on "pick" without a time, and the row
        // asks for one.
        QCOMPARE(model->when()->choiceName(), QStringLiteral("pick"));
        QVERIFY(!model->when()->hasPickedTime());
        QCOMPARE(sheets::findIn(content, "whenDescription")->property("text").toString(),
                 QStringLiteral("Choose a date and time"));

        // This time the sheet is opened from the row, the way back for a user who cancelled. Its
        // content is looked up again because the earlier pointer belonged to the closed sheet.
        QVERIFY(sheets::click(sheets::findIn(content, "whenRow")));
        QTRY_VERIFY(DateTimeSheet::instance()->current());
        dateSheet = sheets::openContent();
        // Read before the click, because closing the sheet clears current().
        const Instant expected = DateTimeSheet::instance()->current()->result();
        QVERIFY(sheets::click(sheets::findIn(dateSheet, "doneButton")));
        QTRY_VERIFY(model->when()->hasPickedTime());
        QCOMPARE(model->when()->pickedInstant(), expected);
        QCOMPARE(sheets::findIn(content, "whenDescription")->property("text").toString(), model->when()->description());
        // Row and model agreeing is not enough, since both could still show the prompt.
        QVERIFY(model->when()->description() != QStringLiteral("Choose a date and time"));
        QCOMPARE(sheets::findIn(content, "primaryButton")->property("label").toString(), QStringLiteral("Schedule"));

        QVERIFY(sheets::click(sheets::findIn(content, "cancelButton")));
        fake::await(std::move(*task));
    }

    // While a file is still uploading, the header's "Draft" skips every
    // check and keeps the post with the media that is ready; Ctrl+Enter
    // runs the checks and, with none in the way, submits the same.
    void submitWhileAnUploadRuns_data() {
        QTest::addColumn<bool>("draftButton");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("overlay");
        QTest::newRow("header Draft") << true << "draft"
                                      << "Saved";
        QTest::newRow("Ctrl+Enter") << false << "scheduled"
                                    << "Scheduled";
    }
    void submitWhileAnUploadRuns() {
        QFETCH(bool, draftButton);
        QFETCH(QString, status);
        QFETCH(QString, overlay);
        SheetRig rig(QStringLiteral("c1"));
        // Set before anything is attached. The upload then never gets its answer and is still
        // running when the post is submitted.
        rig.f.server.on("POST", QStringLiteral("/api/clients/c1/media"), fake::Response::stalled());
        std::optional<QCoro::Task<>> task;
        const auto [content, model] = rig.open(task, QStringLiteral("c1"));
        QVERIFY(content && model);
        // The Ctrl+Enter row sends a key event to the window, which needs the window to be active
        // for its shortcuts and focus.
        rig.scene.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&rig.scene.window));

        const json ready = rig.backend->mediaLibrary(QStringLiteral("c1")).at(0);
        // The caption also serves as the mark by which the saved post is found among the seeded
        // ones further down.
        model->setCaption(QStringLiteral("One ready, one on its way"));
        rig.attachReadyAndUploading(model, ready);
        // Makes sure the upload is really under way; without it both rows would pass without
        // testing anything.
        QVERIFY(model->media()->uploading());

        if (draftButton)
            QVERIFY(sheets::click(sheets::findIn(content, "draftButton")));
        else
            QTest::keyClick(&rig.scene.window, Qt::Key_Return, Qt::ControlModifier);
        QTRY_VERIFY(model->done());
        QCOMPARE(model->doneLabel(), overlay);
        // Neither way may end in the message that tells the user to wait.
        QVERIFY(Feedback::instance()->message() != QStringLiteral("Wait for the upload to finish."));
        // Reads the local cache, so the submit must have stored the post there by the time done()
        // is true.
        const QList<json> cached = fake::await(rig.f.db->readKind(QStringLiteral("post")));
        const auto mine = std::find_if(cached.begin(), cached.end(),
                                       [](const json &p) { return p["caption"] == "One ready, one on its way"; });
        QVERIFY(mine != cached.end());
        QCOMPARE(QString::fromStdString((*mine)["status"].get<std::string>()), status);
        // Two files were attached but only the library item has an id on the server, so the post
        // is kept with that one and the held upload is left out.
        QCOMPARE(int((*mine)["media"].size()), 1);
        QVERIFY((*mine)["media"][0]["media_id"] == ready["id"]);
        // No Cancel here: after a successful submit the sheet closes by itself and the task
        // completes.
        fake::await(std::move(*task));
    }

    // The strip and the previews follow the media: a library photo and a
    // stalled upload each show a tile, the photo's crop label turns its crop
    // (in the preview too), and removing the upload frees the button.
    void mediaStripFollowsItsTiles() {
        SheetRig rig(QStringLiteral("c1"));
        rig.f.server.on("POST", QStringLiteral("/api/clients/c1/media"), fake::Response::stalled());
        std::optional<QCoro::Task<>> task;
        const auto [content, model] = rig.open(task, QStringLiteral("c1"));
        QVERIFY(content && model);

        json image;
        // The library may hold other kinds too, and the crop steps below need a photo. If there is
        // none, image stays null and the is_object check stops the test.
        for (const json &m : rig.backend->mediaLibrary(QStringLiteral("c1")))
            if (m["kind"] == "image") {
                image = m;
                break;
            }
        QVERIFY(image.is_object());
        rig.attachReadyAndUploading(model, image);

        // Both attachments have a tile, but only the running upload has a ring.
        QTRY_COMPARE(int(visibleItemsNamed(content, QStringLiteral("attachmentTile")).size()), 2);
        const QList<QQuickItem *> rings = visibleItemsNamed(content, QStringLiteral("uploadRing"));
        QCOMPARE(int(rings.size()), 1);
        QQuickItem *primary = sheets::findIn(content, "primaryButton");
        QCOMPARE(primary->property("label").toString(), QStringLiteral("Uploading…"));
        QQuickItem *preview = sheets::findIn(content, "instagramPreview");
        // The preview shows one item against two tiles, because an unfinished upload has nothing
        // to show yet.
        QTRY_COMPARE(int(preview->property("media").toList().size()), 1);

        const QList<QQuickItem *> crops = visibleItemsNamed(content, QStringLiteral("cropLabel"));
        QCOMPARE(int(crops.size()), 1);
        QVERIFY(sheets::click(crops.first()));
        // One click moves the crop on to "9:16". It is checked in the preview and in the
        // attachment row, so a change that reached only one of them would fail.
        QTRY_COMPARE(preview->property("media").toList().value(0).toMap().value("crop").toString(),
                     QStringLiteral("9:16"));
        QCOMPARE(static_cast<ComposerRows *>(model->media()->attachments())->get(0).value("crop").toString(),
                 QStringLiteral("9:16"));

        // Walks up from the ring to the tile around it. Searching the whole sheet for the remove
        // button could find the photo's tile and remove the wrong attachment.
        QQuickItem *uploadTile = rings.first();
        while (uploadTile && uploadTile->objectName() != QLatin1String("attachmentTile"))
            uploadTile = uploadTile->parentItem();
        QVERIFY(uploadTile);
        QVERIFY(sheets::click(sheets::findIn(uploadTile, "removeAttachment")));
        QTRY_COMPARE(int(visibleItemsNamed(content, QStringLiteral("attachmentTile")).size()), 1);
        QVERIFY(visibleItemsNamed(content, QStringLiteral("uploadRing")).isEmpty());
        QVERIFY(!model->media()->uploading());
        // The same button item is read again: with the upload gone its label returns from
        // "Uploading…" to the one for the queue, while the photo stays in the preview.
        QCOMPARE(primary->property("label").toString(), QStringLiteral("Add to queue"));
        QCOMPARE(int(preview->property("media").toList().size()), 1);

        QVERIFY(sheets::click(sheets::findIn(content, "cancelButton")));
        fake::await(std::move(*task));
    }

    // An unsent post offered again goes on where its text ends.
    void restoredDraftTypesOnAfterItsText() {
        SheetRig rig(QStringLiteral("c1"));
        // Stored before the sheet opens, because the composer looks for an unsent post under this
        // key when it starts a new one. The members are those ComposerDraft writes.
        rig.f.setKv(QStringLiteral("composer:new"),
                    QStringLiteral(R"({"client_id": "c1", "caption": "Kept words", "accounts": [], "overrides": {},)"
                                   R"( "ig_format": {}, "thread": [], "media": [], "when": "queue", "picked": null})"));
        std::optional<QCoro::Task<>> task;
        const auto [content, model] = rig.open(task, QStringLiteral("c1"));
        QVERIFY(content && model);
        rig.scene.window.requestActivate();
        QVERIFY(QTest::qWaitForWindowActive(&rig.scene.window));
        QTRY_VERIFY(model->restoredDraft());
        QQuickItem *field = sheets::findIn(content, "captionField");
        // The keys go to whatever has focus, so typing has to wait until the caption field has it.
        QTRY_VERIFY(field->hasActiveFocus());
        QTest::keyClick(&rig.scene.window, Qt::Key_Space);
        QTest::keyClick(&rig.scene.window, Qt::Key_A);
        // The result shows where the cursor stood: at the end it gives "Kept words a", at the
        // start it would give " aKept words".
        QCOMPARE(model->caption(), QStringLiteral("Kept words a"));
        QVERIFY(sheets::click(sheets::findIn(content, "cancelButton")));
        fake::await(std::move(*task));
    }
};

// These tests open windows and send clicks and keys, so they need a GUI application, not just a
// core one.
QTEST_MAIN(TestComposerSheet)
#include "tst_composer_sheet.moc"
