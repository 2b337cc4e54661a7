#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QTimer>

class QQmlEngine;
class QJSEngine;

// The one way to show the user a short notice and to ask before a destructive
// step. C++ (the repository's notices) and QML both call it; a FeedbackHost
// in the window shows what it holds. Without a host nothing is shown.
class Feedback : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool showing READ showing NOTIFY noticeChanged)
    Q_PROPERTY(QString message READ message NOTIFY noticeChanged)
    Q_PROPERTY(bool error READ error NOTIFY noticeChanged)
    Q_PROPERTY(int serial READ serial NOTIFY noticeChanged)
    Q_PROPERTY(int hostCount READ hostCount NOTIFY hostCountChanged)

public:
    static constexpr int noticeMs = 2600;
    static constexpr int errorNoticeMs = 5000;
    // A longer error stays long enough to be read at this pace, up to the cap.
    static constexpr int errorMsPerChar = 70;
    static constexpr int errorNoticeMaxMs = 30000;

    static Feedback *instance();
    static Feedback *create(QQmlEngine *, QJSEngine *);

    bool showing() const { return _showing; }
    QString message() const { return _message; }
    bool error() const { return _error; }
    int serial() const { return _serial; }
    int hostCount() const { return _hosts; }
    // How long a notice with this text stays.
    static int durationFor(const QString &message, bool error);
    // How long the current notice stays in all (0 when none is shown).
    int noticeDuration() const { return _showing ? _timer.interval() : 0; }

    // Replaces whatever notice is shown; returns at once.
    Q_INVOKABLE void showNotice(const QString &message, bool error = false);
    Q_INVOKABLE void hideNotice();

    // True only when the user picked the confirming action. With no host it is false.
    QCoro::Task<bool> askDestructive(const QString &confirmLabel, const QString &message, const QString &title);
    // For QML: `Feedback.confirmDestructive(label, message, title).then(ok => ...)`.
    Q_INVOKABLE QCoro::QmlTask confirmDestructive(const QString &confirmLabel, const QString &message,
                                                  const QString &title);
    Q_INVOKABLE void answerConfirm(int id, bool confirmed);

    Q_INVOKABLE static QString statusLabel(const QString &status);

    Q_INVOKABLE void attachHost();
    Q_INVOKABLE void detachHost();

signals:
    void noticeChanged();
    void hostCountChanged();
    void confirmRequested(int id, const QString &confirmLabel, const QString &message, const QString &title);
    void confirmAnswered(int id, bool confirmed);

private:
    Feedback();
    bool _showing = false;
    QString _message;
    bool _error = false;
    int _serial = 0;
    int _hosts = 0;
    int _nextConfirm = 0;
    QTimer _timer;
};
