#pragma once

// The composer's state and logic: one post for one client, new or edited.
//
// How a screen binds to it (the sheet gets it as its `composer` property):
// - Read the NOTIFY properties below; call the Q_INVOKABLEs for every user
//   action. Nothing here is computed by an invokable that a binding calls.
// - Text fields: bind `text: composer.caption` and write back with
//   `onTextChanged: composer.caption = text` (the same for an override via
//   `composer.setOverrideText(id, text)` and a thread part via
//   `composer.setThreadPart(index, text)`). Writing the same text again is
//   no change, so text the composer sets itself (opening, a restored draft)
//   neither saves a draft nor asks for a preview.
// - Lists are models keyed by a stable "key" role, updated by row changes:
//   `accountChips` (the client's accounts), `targets` (the selected ones,
//   with their override and format), `threadParts`, `media.attachments`. A
//   delegate keeps its item (and focus) while its row changes.
// - The media strip and the "When" section bind to the parts `media`
//   (ComposerMedia) and `when` (ComposerSchedule). Choosing "Pick time"
//   without a time, and the time row, emit `when.timeSheetRequested(initial,
//   zone)`: open the date-and-time sheet and hand a chosen instant to
//   `when.setPickedTime` (nothing on cancel). The "Library" tile opens the
//   media library and hands the chosen items (their JSON maps) to
//   `media.addFromLibrary`. "Add" calls `media.pickFiles()`.
// - Keys: forward key presses to `handleKey(event.key, event.modifiers)`
//   (Ctrl+Enter or Cmd+Enter submit, Escape closes) and accept the event
//   when it answers true.
// - `closeRequested` asks the sheet to close (after Cancel/Escape, and after
//   the success overlay's pause); the opener tears the state down.

#include "base/instant.h"
#include "base/json.h"
#include "data/models.h"
#include "features/composer/composer_checks.h"
#include "features/composer/composer_draft.h"
#include "features/composer/composer_media.h"
#include "features/composer/composer_schedule.h"

#include <QtQml/qqmlregistration.h>
#include <QAbstractItemModel>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class AppState;
class ComposerRows;

class ComposerState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by Composer.openComposer")

    // -- the post --
    Q_PROPERTY(bool editing READ editing CONSTANT)
    // The edited post's id; "" for a new post.
    Q_PROPERTY(QString postId READ postId CONSTANT)

    // -- client --
    // "" without a client.
    Q_PROPERTY(QString clientId READ clientId NOTIFY clientChanged)
    Q_PROPERTY(bool hasClient READ hasClient NOTIFY clientChanged)
    // The client's JSON as a map; undefined without one.
    Q_PROPERTY(QVariant client READ clientValue NOTIFY clientChanged)
    Q_PROPERTY(QString clientName READ clientName NOTIFY clientChanged)
    // The client's time zone, "UTC" without a client.
    Q_PROPERTY(QString zone READ zone NOTIFY clientChanged)
    Q_PROPERTY(bool clientHasPostingTimes READ clientHasPostingTimes NOTIFY clientChanged)
    // New post with more than one active client.
    Q_PROPERTY(bool canChangeClient READ canChangeClient NOTIFY canChangeClientChanged)
    // The active clients (for the client picker): roles as the app's client lists.
    Q_PROPERTY(QAbstractItemModel *activeClients READ activeClients CONSTANT)

    // -- accounts --
    // The client's accounts, by platform then handle. Roles: key (the id),
    // id, platform, handle, displayName, avatarUrl, status, usable, selected.
    Q_PROPERTY(QAbstractItemModel *accountChips READ accountChips CONSTANT)
    Q_PROPERTY(int clientAccountCount READ clientAccountCount NOTIFY accountsChanged)
    Q_PROPERTY(QStringList selectedAccountIds READ selectedAccountIds NOTIFY selectionChanged)
    // The selected accounts that are cached, in selection order. Roles: key
    // (the id), id, platform, handle, displayName, avatarUrl, status, usable,
    // hasOverride, overrideText, igFormat ("feed", "reel" or "story").
    Q_PROPERTY(QAbstractItemModel *targets READ targets CONSTANT)
    // The platforms of the selected accounts, each once, in the order met.
    Q_PROPERTY(QStringList platforms READ platforms NOTIFY selectionChanged)
    // The per-account options section is offered (two accounts or one on Instagram).
    Q_PROPERTY(bool showsOptions READ showsOptions NOTIFY selectionChanged)
    // The thread section is offered (an X account is selected).
    Q_PROPERTY(bool showsThread READ showsThread NOTIFY selectionChanged)
    Q_PROPERTY(bool overridesExpanded READ overridesExpanded WRITE setOverridesExpanded NOTIFY overridesExpandedChanged)

    // -- texts --
    Q_PROPERTY(QString caption READ caption WRITE setCaption NOTIFY captionChanged)
    // Roles: key, index (from 0), text, weightedLength (X's count of the part).
    Q_PROPERTY(QAbstractItemModel *threadParts READ threadParts CONSTANT)
    Q_PROPERTY(int threadCount READ threadCount NOTIFY threadChanged)

    // -- media and when --
    Q_PROPERTY(ComposerMedia *media READ media CONSTANT)
    Q_PROPERTY(ComposerSchedule *when READ when CONSTANT)

    // -- preview --
    // "instagram" or another platform of the selected accounts.
    Q_PROPERTY(QString previewPlatform READ previewPlatform WRITE setPreviewPlatform NOTIFY previewChanged)
    // The account shown in the preview: {id, platform, handle, displayName,
    // caption, igFormat}; empty without a selected account.
    Q_PROPERTY(QVariantMap previewAccount READ previewAccount NOTIFY previewChanged)
    // The thread parts that are not blank, as typed.
    Q_PROPERTY(QStringList previewThread READ previewThread NOTIFY previewChanged)
    Q_PROPERTY(bool hasServerPreview READ hasServerPreview NOTIFY checksChanged)
    Q_PROPERTY(bool previewStale READ previewStale NOTIFY checksChanged)

    // -- checks --
    Q_PROPERTY(QStringList localIssues READ localIssues NOTIFY checksChanged)
    Q_PROPERTY(QStringList serverIssues READ serverIssues NOTIFY checksChanged)
    // Local issues followed by server issues: what blocks a submit.
    Q_PROPERTY(QStringList issues READ issues NOTIFY checksChanged)
    Q_PROPERTY(QStringList warnings READ warnings NOTIFY checksChanged)
    Q_PROPERTY(QString confirmation READ confirmation NOTIFY checksChanged)
    Q_PROPERTY(double estimatedCost READ estimatedCost NOTIFY checksChanged)
    // One map per platform: {platform, label, count, limit, text ("281 / 280"),
    // level ("danger", "info" or "muted"), accessibleLabel}.
    Q_PROPERTY(QVariantList counters READ counters NOTIFY checksChanged)
    // The footer: the first issue (then messageIsIssue) or the confirmation,
    // and the status line.
    Q_PROPERTY(QString messageLine READ messageLine NOTIFY checksChanged)
    Q_PROPERTY(bool messageIsIssue READ messageIsIssue NOTIFY checksChanged)
    Q_PROPERTY(QString statusLine READ statusLine NOTIFY checksChanged)
    // The primary button: its label and whether it takes a press.
    Q_PROPERTY(QString primaryLabel READ primaryLabel NOTIFY checksChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY checksChanged)

    // -- submit --
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool done READ done NOTIFY doneChanged)
    // The success overlay's label: "Saved", "Publishing" or "Scheduled".
    Q_PROPERTY(QString doneLabel READ doneLabel NOTIFY doneChanged)
    // A draft was restored when the composer opened.
    Q_PROPERTY(bool restoredDraft READ restoredDraft NOTIFY restoredDraftChanged)

public:
    // Pauses after the last change; tests shorten them.
    static inline std::chrono::milliseconds draftDelay{400};
    static inline std::chrono::milliseconds previewDelay{700};
    static inline std::chrono::milliseconds closeDelay{650};
    static inline std::chrono::milliseconds reducedCloseDelay{200};
    // Picked times older than this much before now have passed.
    static constexpr int pastGraceSeconds = 60;

    // Fills the state as it opens (the selected or first active client for
    // a new post; everything of `editing` for an edited one) and starts the
    // draft restore and the queue slot fetch.
    ComposerState(AppState *state, std::optional<Post> editing, std::optional<Instant> at, QObject *parent = nullptr);
    ~ComposerState() override;

    // The composer is gone: timers stop, nothing waiting changes it any more.
    void tearDown();
    bool shown() const { return _shown; }

    bool editing() const { return _editing.has_value(); }
    QString postId() const { return _editing ? _editing->id : QString(); }
    // The edited post's id, or "new".
    QString draftKey() const;

    QString clientId() const { return _clientId.value_or(QString()); }
    bool hasClient() const { return _client().has_value(); }
    QVariant clientValue() const;
    QString clientName() const;
    QString zone() const;
    bool clientHasPostingTimes() const;
    bool canChangeClient() const;
    QAbstractItemModel *activeClients() const;
    // Changing the client of a new post: media, overrides and preview go,
    // the client's usable accounts are selected.
    Q_INVOKABLE void changeClient(const QString &id);

    QAbstractItemModel *accountChips() const;
    int clientAccountCount() const;
    QStringList selectedAccountIds() const { return _selectedAccountIds; }
    QAbstractItemModel *targets() const;
    QStringList platforms() const;
    bool showsOptions() const;
    bool showsThread() const;
    // Adds the account at the end of the selection, or takes it out.
    Q_INVOKABLE void toggleAccount(const QString &id);
    bool overridesExpanded() const { return _overridesExpanded; }
    void setOverridesExpanded(bool expanded);

    QString caption() const { return _caption; }
    void setCaption(const QString &text);
    // An override starting from the caption's current text.
    Q_INVOKABLE void addOverride(const QString &accountId);
    Q_INVOKABLE void removeOverride(const QString &accountId);
    Q_INVOKABLE void setOverrideText(const QString &accountId, const QString &text);
    // The account's own caption when it has one, else the caption.
    Q_INVOKABLE QString textFor(const QString &accountId) const { return _textFor(accountId); }
    // "feed", "reel" or "story".
    Q_INVOKABLE void setIgFormat(const QString &accountId, const QString &format);

    QAbstractItemModel *threadParts() const;
    int threadCount() const { return int(_threadParts.size()); }
    // An empty part at the end; no change of the post until it is typed in.
    Q_INVOKABLE void addThreadPart();
    Q_INVOKABLE void removeThreadPart(int index);
    Q_INVOKABLE void setThreadPart(int index, const QString &text);

    ComposerMedia *media() const { return _media; }
    ComposerSchedule *when() const { return _schedule; }

    QString previewPlatform() const;
    void setPreviewPlatform(const QString &platform);
    QVariantMap previewAccount() const;
    QStringList previewThread() const;
    bool hasServerPreview() const { return _preview.has_value(); }
    bool previewStale() const { return _previewStale; }
    const std::optional<composer::PreviewResult> &serverPreview() const { return _preview; }
    // Sends the preview request now (what the preview timer does).
    QCoro::Task<> fetchServerPreview();

    QStringList localIssues() const;
    QStringList serverIssues() const;
    QStringList issues() const;
    QStringList warnings() const;
    QString confirmation() const;
    double estimatedCost() const;
    QVariantList counters() const;
    QString messageLine() const;
    bool messageIsIssue() const;
    QString statusLine() const;
    QString primaryLabel() const;
    bool canSubmit() const;

    bool busy() const { return _busy; }
    bool done() const { return _done; }
    QString doneLabel() const;
    bool restoredDraft() const { return _restoredDraft; }

    // The primary button, Ctrl+Enter and Cmd+Enter; "Draft" in the header
    // with asDraft. Repository errors go on to the guard.
    Q_INVOKABLE void submit(bool asDraft = false);
    QCoro::Task<> submitTask(bool asDraft = false);
    // Cancel and Escape: a new post with text or media keeps its draft.
    Q_INVOKABLE void close();
    // Ctrl/Cmd+Enter and Escape; true when the key was handled.
    Q_INVOKABLE bool handleKey(int key, int modifiers);

    // The draft as it would be saved now.
    json snapshot() const;
    // The picture of the state the checks read.
    composer::ComposerFacts facts() const;
    // Whether the draft save or the preview request is waiting to fire.
    bool draftSavePending() const { return _draftTimer.isActive(); }
    bool previewPending() const { return _previewTimer.isActive(); }
    // Settles once the restore and the queue slot fetch started at opening are over.
    QCoro::Task<> opened();

signals:
    void clientChanged();
    void canChangeClientChanged();
    void accountsChanged();
    void selectionChanged();
    void overridesExpandedChanged();
    void captionChanged();
    void threadChanged();
    void previewChanged();
    void checksChanged();
    void busyChanged();
    void doneChanged();
    void restoredDraftChanged();
    // The sheet should close now.
    void closeRequested();

private:
    // Counts one of the opening's waits while it runs (see opened()).
    class OpeningRun {
    public:
        explicit OpeningRun(ComposerState *state) : _state(state) { ++state->_openingRuns; }
        ~OpeningRun() {
            if (_state)
                --_state->_openingRuns;
        }
        OpeningRun(const OpeningRun &) = delete;
        OpeningRun &operator=(const OpeningRun &) = delete;

    private:
        QPointer<ComposerState> _state;
    };
    struct ThreadPart {
        int key = 0;
        QString text{};
    };

    std::optional<Client> _client() const;
    QList<Account> _selectedAccounts() const;
    QList<composer::ComposerTarget> _targets() const;
    QString _textFor(const QString &accountId) const;
    QStringList _threadTexts() const;

    void _changed();
    void _selectDefaultAccounts();
    void _refreshQueueSlot();
    QCoro::Task<> _fetchQueueSlot(QString clientId);
    QCoro::Task<> _restoreDraft();
    void _applyDraft(const composer::ComposerDraft &draft);
    void _saveDraftNow();
    void _followClient();
    void _syncAccountChips();
    void _syncTargets();
    void _syncThread();
    void _emitAll();
    void _setBusy(bool busy);

    AppState *_state;
    std::optional<Post> _editing;
    std::optional<Instant> _at;
    bool _shown = true;

    QString _caption;
    std::optional<QString> _clientId;
    QStringList _selectedAccountIds;
    QList<std::pair<QString, QString>> _overrides;  // account id, text; in the order made
    QList<std::pair<QString, QString>> _igFormats;
    QList<ThreadPart> _threadParts;
    bool _overridesExpanded = false;
    QString _previewPlatform = QStringLiteral("instagram");
    std::optional<composer::PreviewResult> _preview;
    bool _busy = false;
    bool _done = false;
    ComposerWhen _doneChoice = ComposerWhen::queue;
    bool _restoredDraft = false;
    bool _previewStale = false;
    QTimer _draftTimer;
    QTimer _previewTimer;
    int _nextKey = 1;
    int _openingRuns = 0;
    // A new post opened before the cached accounts had loaded picks its
    // default accounts when they arrive, unless the selection was set since.
    bool _defaultsPending = false;

    ComposerRows *_chips;
    ComposerRows *_targetRows;
    ComposerRows *_threadRows;
    ComposerMedia *_media;
    ComposerSchedule *_schedule;
    QMetaObject::Connection _accountsSub[4];
    QMetaObject::Connection _clientSub;
};
