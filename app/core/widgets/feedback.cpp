/*
 * Holds the one current notice and passes confirmation questions between callers and the attached
 * hosts. A notice lives in the shared fields until the single-shot timer or a caller hides it. A
 * question goes out as confirmRequested with an id, and its coroutine sleeps until answerConfirm
 * emits that same id. Both need a host, so attachHost must come before either.
 */
#include "core/widgets/feedback.h"
#include "core/widgets/qml_singleton.h"

#include <QCoro/QCoroQml>
#include <QCoro/QCoroSignal>
#include <QJSEngine>

#include <algorithm>

Feedback *Feedback::instance() {
    static auto *self = new Feedback();
    return self;
}

Feedback *Feedback::create(QQmlEngine *, QJSEngine *) { return widgets::exposeToQml(instance()); }

Feedback::Feedback() {
    _timer.setSingleShot(true);
    connect(&_timer, &QTimer::timeout, this, &Feedback::hideNotice);
}

void Feedback::showNotice(const QString &message, bool error) {
    if (_hosts <= 0)
        return;
    _timer.stop();
    _message = message;
    _error = error;
    _showing = true;
    // Grows even when text and kind repeat, so a second identical notice can be told from the
    // first.
    ++_serial;
    _timer.start(durationFor(message, error));
    emit noticeChanged();
}

int Feedback::durationFor(const QString &message, bool error) {
    if (!error)
        return noticeMs;
    // 50 characters give 3500 ms, raised to 5000; 100 give 7000; 500 give 35000, cut to 30000.
    const qsizetype reading = message.size() * qsizetype(errorMsPerChar);
    return int(std::clamp<qsizetype>(reading, errorNoticeMs, errorNoticeMaxMs));
}

void Feedback::hideNotice() {
    // The notice may be hidden before its time is up, and the pending timeout must not fire later.
    _timer.stop();
    if (!_showing)
        return;
    _showing = false;
    emit noticeChanged();
}

QCoro::Task<bool> Feedback::askDestructive(const QString &confirmLabel, const QString &message, const QString &title) {
    if (_hosts <= 0)
        co_return false;
    const int id = ++_nextConfirm;
    // Connect before asking so an answer given at once is not missed.
    auto answer = qCoro(this, &Feedback::confirmAnswered);
    emit confirmRequested(id, confirmLabel, message, title);
    // Open questions share one signal, so an answer with another id is skipped and the wait starts
    // again.
    while (true) {
        const auto [gotId, confirmed] = co_await answer;
        if (gotId == id)
            co_return confirmed;
        answer = qCoro(this, &Feedback::confirmAnswered);
    }
}

QCoro::QmlTask Feedback::confirmDestructive(const QString &confirmLabel, const QString &message, const QString &title) {
    return askDestructive(confirmLabel, message, title);
}

void Feedback::answerConfirm(int id, bool confirmed) { emit confirmAnswered(id, confirmed); }

QString Feedback::statusLabel(const QString &status) {
    if (status == QLatin1String("draft"))
        return QStringLiteral("Draft");
    if (status == QLatin1String("scheduled"))
        return QStringLiteral("Scheduled");
    if (status == QLatin1String("publishing"))
        return QStringLiteral("Publishing");
    if (status == QLatin1String("published"))
        return QStringLiteral("Published");
    if (status == QLatin1String("failed"))
        return QStringLiteral("Failed");
    if (status == QLatin1String("pending"))
        return QStringLiteral("Waiting");
    // A status without a label here is shown as it came.
    return status;
}

void Feedback::attachHost() {
    ++_hosts;
    emit hostCountChanged();
}

void Feedback::detachHost() {
    // An unmatched detach is ignored, so the count can't go negative and swallow a later attach.
    if (_hosts <= 0)
        return;
    --_hosts;
    emit hostCountChanged();
    // With the last host gone nothing can show the notice, so it ends now rather than reappearing
    // in a host attached later.
    if (_hosts == 0)
        hideNotice();
}
