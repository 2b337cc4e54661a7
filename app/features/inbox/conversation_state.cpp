/*
 * Drives one open inbox thread: its header, messages and label pills, the reply being typed, and
 * the changes sent to the server. setThreadId takes the thread's entry from the inbox store and
 * listens to it, and _onThread turns the entry's JSON into a fresh view. Actions go the other way
 * through _act, which calls the server and then tells the store that the thread is out of date.
 * They do not edit the view themselves, so a new status or label appears once the entry reports
 * again. Actions are coroutines that may outlast this object, so they hold it by QPointer.
 */
#include "features/inbox/conversation_state.h"

#include "base/async.h"
#include "base/logging.h"
#include "base/sign_in_window.h"
#include "core/widgets/call_and_notify.h"
#include "core/widgets/feedback.h"
#include "data/api/api_client.h"
#include "data/models.h"
#include "features/inbox/inbox_screen_state.h"
#include "platform/platform_messenger.h"
#include "state/providers.h"

namespace {

// A missing key and a value of another type both give the fallback, so an optional field cannot
// make a thread unreadable.
QString textOr(const json &object, const char *key, const QString &fallback = QString()) {
    const auto it = object.find(key);
    return it != object.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : fallback;
}

// Only a JSON true counts; 1 or "true" reads as false.
bool isTrue(const json &object, const char *key) {
    const auto it = object.find(key);
    return it != object.end() && it->is_boolean() && it->get<bool>();
}

// A message's position is its key: messages only ever come after the last.
struct MessageTexts {
    bool fromUs;
    QString text;
    QString footer;
};

// Strict about the shape and the time, lenient about the rest: a message without "created_at"
// throws, while one without an author handle just gets a footer that starts with a bare "@".
MessageTexts textsOf(const json &message) {
    if (!message.is_object())
        throw models::ModelError(models::ModelError::Kind::Type, "a message must be an object");
    const bool ours = isTrue(message, "from_us");
    const auto at = message.find("created_at");
    if (at == message.end() || !at->is_string())
        throw models::ModelError(models::ModelError::Kind::Type, "a message needs \"created_at\"");
    const QString who = ours ? QStringLiteral("You") : QStringLiteral("@") + textOr(message, "author_handle");
    return {ours, textOr(message, "text"),
            who + QStringLiteral(" · ") +
                inbox::messageTime(models::parseInstant(QString::fromStdString(at->get<std::string>())))};
}

}  // namespace

ThreadMessageRows::ThreadMessageRows(QObject *parent)
    : RecordRows<json>(
          {"fromUs", "text", "footer"},
          [](const json &indexed) {
              // Reads the wrapper of "index" and "message" that _onThread builds. _onThread has
              // already run textsOf on the same message, so a malformed one is stopped there.
              const MessageTexts t = textsOf(indexed["message"]);
              Row row;
              row.id = QString::number(indexed["index"].get<int>());
              // The whole message is dumped, so a change in a field that is not displayed still
              // gives a new fingerprint under the same id.
              row.fingerprint = QByteArray::fromStdString(indexed["message"].dump());
              row.values = {t.fromUs, t.text, t.footer};
              return row;
          },
          true, parent) {}

ConversationState::ConversationState(QObject *parent)
    : QObject(parent), _state(AppState::instance()), _store(InboxStore::of(_state)),
      _messages(new ThreadMessageRows(this)) {
    // Has to exist before _onThread runs, which fills the pills even when no thread is set.
    _labelPills = new InboxPillRows(this);
    _onThread();
}

void ConversationState::setThreadId(const QString &id) {
    if (id == _threadId)
        return;
    // The entry is shared and can live on after the reset below; left connected, the old thread's
    // signals would keep rebuilding this view.
    if (_entry)
        disconnect(_entry.get(), nullptr, this, nullptr);
    _threadId = id;
    _entry.reset();
    // A draft belongs to the thread it was typed in, so it does not follow to the next one.
    _reply.clear();
    if (_store && !id.isEmpty()) {
        _entry = _store->threadProvider(id);
        // A failed load is not kept as the thread's answer: opening it again tries again.
        if (!_entry->loading() && (!_entry->error().isEmpty() || !_entry->hasValue()))
            _entry->reload();
        // One slot serves all three signals, because _onThread reads the entry anew instead of
        // relying on what changed.
        for (auto signal : {&AsyncValue::valueChanged, &AsyncValue::loadingChanged, &AsyncValue::errorChanged})
            connect(_entry.get(), signal, this, &ConversationState::_onThread);
    }
    emit threadIdChanged();
    emit replyChanged();
    // Needed besides the signals: an entry that already holds its answer may have nothing more to
    // report, and an empty id has no entry at all.
    _onThread();
}

void ConversationState::_onThread() {
    // The parse fills locals that are put in place only afterwards, so a thread is shown whole or
    // not at all.
    View view;
    QList<json> messages;
    const json *thread = _entry ? _entry->data() : nullptr;
    if (thread) {
        try {
            const InboxThread t{*thread};
            view.dm = t.kind() == QLatin1String("dm");
            view.title = QStringLiteral("@") + t.author();
            view.subtitle =
                (view.dm ? QStringLiteral("Direct message to @") : QStringLiteral("Comment on @")) + t.accountHandle();
            view.status = t.status();
            view.label = t.label();
            view.hidden = t.hidden();
            // The value is dropped; a ModelError from this read would make the thread unreadable,
            // as with the other fields.
            t.id();
            const QString context = t.context();
            // The address is set only together with the line, so openPost has nothing to open for
            // a direct message or a comment without context.
            if (!view.dm && !context.isEmpty()) {
                view.contextLine = QStringLiteral("On your post: “") + context + QStringLiteral("”");
                view.contextUrl = t.contextUrl().value_or(QString());
            }
            view.canReply = isTrue(*thread, "can_reply");
            view.replyNote = textOr(*thread, "reply_note");
            const auto list = thread->find("messages");
            // A thread without a list of messages still counts as readable and simply has no rows.
            if (list != thread->end() && list->is_array()) {
                int index = 0;
                for (const json &message : *list) {
                    // Called for its checks alone: a bad message throws here, inside the try, and
                    // not later while the rows are being built.
                    textsOf(message);
                    json indexed = json::object();
                    // The place in the list, counted from 0, becomes the row's id in
                    // ThreadMessageRows.
                    indexed["index"] = index++;
                    indexed["message"] = message;
                    messages.append(std::move(indexed));
                }
            }
            view.readable = true;
        } catch (const models::ModelError &e) {
            qCWarning(lcScreens).noquote() << "Conversation not readable:" << e.what();
            // Drops whatever was read before the failure; readable is set last, so phase() does
            // not report a half-read thread as shown.
            view = View();
            messages.clear();
        }
    }
    _view = view;
    _messages->setItems(messages);
    QList<QVariantMap> pills;
    // The pills are rebuilt along with the view because their selected mark depends on the label
    // just read.
    for (const QString &label : inbox::threadLabels()) {
        QVariantMap pill;
        pill.insert(QStringLiteral("key"), label);
        pill.insert(QStringLiteral("text"), inbox::labelName(label));
        pill.insert(QStringLiteral("accessibleName"), inbox::labelName(label));
        pill.insert(QStringLiteral("selected"), label == _view.label);
        pills.append(pill);
    }
    // The cast holds because the constructor puts an InboxPillRows here.
    static_cast<InboxPillRows *>(_labelPills)->setItems(pills);
    // Sent once the view, rows and pills are all in place, so a listener reads them from the same
    // thread.
    emit threadChanged();
    // The limit follows the kind of thread.
    setReply(_reply);
}

QString ConversationState::phase() const {
    if (!_entry)
        return QStringLiteral("loading");
    // A loaded thread stays on screen during a reload, even a reload after an error. Once loading
    // ends with an error it gives way to "failed", and so does a value that could not be read.
    if (_entry->hasValue() && (_entry->error().isEmpty() || _entry->loading()))
        return _view.readable ? QStringLiteral("thread") : QStringLiteral("failed");
    if (_entry->loading())
        return QStringLiteral("loading");
    return QStringLiteral("failed");
}

QString ConversationState::errorMessage() const { return _entry ? _entry->error() : QString(); }

QString ConversationState::replyHint() const {
    return _view.dm ? QStringLiteral("Write a message") : QStringLiteral("Write a reply");
}

QString ConversationState::statusAction() const {
    // The same test as in toggleStatusTask, so the wording matches what a tap will do.
    return _view.status == QLatin1String("handled") ? QStringLiteral("Move back to to do")
                                                    : QStringLiteral("Mark handled");
}

QString ConversationState::hideAction() const {
    // Direct messages have no hide action, and toggleHiddenTask refuses them as well.
    if (_view.dm)
        return QString();
    return _view.hidden ? QStringLiteral("Unhide on Instagram") : QStringLiteral("Hide on Instagram");
}

void ConversationState::setReply(const QString &text) {
    const QString limited = inbox::limitText(text, maxLength());
    // Say the limit is 3 and the reply is "abc": typing "abcd" is cut to "abc", equal to the reply
    // but not to the text, so the signal still goes out. When the field hands back "abc", this
    // returns and the exchange ends.
    if (limited == _reply && limited == text)
        return;
    _reply = limited;
    // Also when only the cut differs: the field must show the cut text.
    emit replyChanged();
}

void ConversationState::_setBusy(bool busy) {
    if (_busy == busy)
        return;
    _busy = busy;
    emit busyChanged();
}

void ConversationState::send() { async::spawn(sendTask()); }

QCoro::Task<> ConversationState::sendTask() {
    const QString text = _reply.trimmed();
    if (text.isEmpty() || _busy || _threadId.isEmpty())
        co_return;
    // Set before the first wait, so a second tap while the request is out stops at the check
    // above. Label, status and hide actions do not set it.
    _setBusy(true);
    QPointer<ConversationState> self(this);
    json body = json::object();
    body["text"] = text.toStdString();
    const QString path = QString::fromLatin1("/api/inbox/") + _threadId + QString::fromLatin1("/reply");
    const QString done = QString::fromLatin1("Sent");
    // Busy has to come off on each way out: a refused call returns normally like a successful one,
    // and an exception is passed on only after the flag is cleared.
    try {
        co_await _act(Method::post, path, body, done, true);
    } catch (...) {
        if (self)
            self->_setBusy(false);
        throw;
    }
    if (self)
        self->_setBusy(false);
}

void ConversationState::setThreadLabelTo(const QString &label) { async::spawn(setLabelTask(label)); }
void ConversationState::toggleStatus() { async::spawn(toggleStatusTask()); }
void ConversationState::toggleHidden() { async::spawn(toggleHiddenTask()); }

QCoro::Task<> ConversationState::setLabelTask(QString label) {
    if (_threadId.isEmpty())
        co_return;
    json body = json::object();
    body["label"] = label.toStdString();
    const QString path = QString::fromLatin1("/api/inbox/") + _threadId;
    // With an empty text _act shows no notice.
    const QString noNotice;
    co_await _act(Method::patch, path, body, noNotice, false);
}

QCoro::Task<> ConversationState::toggleStatusTask() {
    if (_threadId.isEmpty() || !_view.readable)
        co_return;
    // Read before the request goes out, so the body and the notice describe the same change even
    // if the view is rebuilt meanwhile. "handled" sends "open"; another status sends "handled".
    const bool reopen = _view.status == QLatin1String("handled");
    json body = json::object();
    body["status"] = reopen ? "open" : "handled";
    const QString path = QString::fromLatin1("/api/inbox/") + _threadId;
    const QString done = reopen ? QString::fromLatin1("Moved back to to do") : QString::fromLatin1("Marked handled");
    co_await _act(Method::patch, path, body, done, false);
}

QCoro::Task<> ConversationState::toggleHiddenTask() {
    // The new value is the opposite of the one shown, so it needs a readable view; setLabelTask is
    // given its value and does not.
    if (_threadId.isEmpty() || !_view.readable || _view.dm)
        co_return;
    const bool hide = !_view.hidden;
    json body = json::object();
    body["hidden"] = hide;
    const QString path = QString::fromLatin1("/api/inbox/") + _threadId + QString::fromLatin1("/hide");
    const QString done =
        hide ? QString::fromLatin1("Hidden from everyone but its author") : QString::fromLatin1("Visible again");
    co_await _act(Method::post, path, body, done, false);
}

QCoro::Task<bool> ConversationState::_act(Method method, QString path, json body, QString done, bool clearsReply) {
    // Members are copied before the first wait: this object may be gone afterwards, and the id
    // must stay that of the thread acted on even if another is opened meanwhile.
    QPointer<ConversationState> self(this);
    QPointer<InboxStore> store = _store;
    QPointer<AppState> state = _state;
    const QString id = _threadId;
    if (!state)
        co_return false;
    ApiClient *api = state->apiProvider();
    const std::optional<json> payload = body;
    QCoro::Task<json> call = method == Method::post ? api->post(path, payload) : api->patch(path, body);
    // A false result ends here with the reply still in the field and the store untouched, so the
    // person can try again.
    if (!co_await callAndNotify(self, std::move(call)))
        co_return false;
    // Only once the server has taken the reply is it gone from the field.
    if (clearsReply && self)
        self->setReply(QString());
    // Not tied to self: the server has taken the change even if the conversation was closed
    // meanwhile, so the shared store still has to hear of it.
    if (store) {
        store->invalidateThread(id);
        store->refreshInbox();
    }
    if (!done.isEmpty() && self)
        Feedback::instance()->showNotice(done);
    co_return true;
}

void ConversationState::openPost() {
    PlatformMessenger *messenger = _state ? _state->messenger() : nullptr;
    // Copied here and captured by value below, because _view can be replaced while the call waits.
    const QString url = _view.contextUrl;
    // Only a web page is handed to the system's opener.
    if (!messenger || !SignInWindow::isWebAddress(url))
        return;
    async::spawn([messenger, url]() -> QCoro::Task<> {
        QVariantMap arguments;
        arguments.insert(QString::fromLatin1("url"), url);
        arguments.insert(QString::fromLatin1("mode"), QString::fromLatin1("externalApplication"));
        try {
            co_await messenger->invoke(QString::fromLatin1(channels::urlLauncher), QString::fromLatin1("open"),
                                       arguments);
        } catch (const PlatformException &) {
            // Nothing opened; a link has nothing more to show.
        }
    });
}
