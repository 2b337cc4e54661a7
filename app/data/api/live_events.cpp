#include "data/api/live_events.h"
#include "base/logging.h"

#include "base/async.h"
#include "data/api/api_client.h"

#include <QDebug>
#include <QNetworkReply>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>

// ---- EventStreamParser ----

std::vector<LiveEvent> EventStreamParser::feed(QByteArrayView bytes) {
    std::vector<LiveEvent> out;
    if (_failed || bytes.isEmpty())
        return out;
    qsizetype start = 0;
    if (_afterCr && bytes.front() == '\n')
        start = 1;
    _afterCr = false;
    // "\r" and "\n" never occur inside a UTF-8 sequence, so lines can be cut
    // from the bytes and each decoded whole.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    for (qsizetype i = start; i < bytes.size(); ++i) {
        const char ch = bytes[i];
        if (ch != '\n' && ch != '\r')
            continue;
        _partial += bytes.sliced(start, i - start);
        const QString line = utf8.decode(_partial);
        _partial.clear();
        if (utf8.hasError()) {
            _failed = true;
            return out;
        }
        _line(line, out);
        if (_failed)
            return out;
        if (ch == '\r') {
            if (i + 1 < bytes.size()) {
                if (bytes[i + 1] == '\n')
                    ++i;
            } else {
                _afterCr = true;
            }
        }
        start = i + 1;
    }
    _partial += bytes.sliced(start);
    if (_partial.size() > maxEventBytes) {
        _partial.clear();
        _failed = _overflowed = true;
    }
    return out;
}

void EventStreamParser::_line(const QString &line, std::vector<LiveEvent> &out) {
    if (line.isEmpty()) {
        if (!_name.isEmpty() && !_data.isEmpty()) {
            const QByteArray text = _data.toUtf8();
            try {
                json data = json::parse(text.begin(), text.end());
                if (data.is_object())
                    out.push_back(LiveEvent{_name, std::move(data)});
            } catch (const json::exception &) {
                // Not JSON: the event is dropped, the stream goes on.
            }
        }
        _name.clear();
        _data.clear();
    } else if (line.startsWith(QLatin1String("event:"))) {
        _name = line.mid(6).trimmed();
    } else if (line.startsWith(QLatin1String("data:"))) {
        _data += line.mid(5).trimmed();
        if (_data.size() > maxEventBytes) {
            _data.clear();
            _failed = _overflowed = true;
        }
    }
    // Anything else (comments, "id:", "retry:") is ignored.
}

// ---- LiveEvents ----

LiveEvents::LiveEvents(ApiClient *api, QObject *parent) : QObject(parent), _api(api) {
    _silence = new QTimer(this);
    _silence->setSingleShot(true);
    connect(_silence, &QTimer::timeout, this, [this] {
        if (!_reply)
            return;
        _dropConnection();
        _scheduleReconnect(true);
    });
    _scheduler = [this](std::chrono::milliseconds delay, std::function<void()> fire) -> Cancel {
        auto *timer = new QTimer(this);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, this, [timer, fire = std::move(fire)] {
            timer->deleteLater();
            fire();
        });
        timer->start(delay);
        QPointer<QTimer> pending(timer);
        return [pending] {
            if (pending) {
                pending->stop();
                pending->deleteLater();
            }
        };
    };
}

LiveEvents::~LiveEvents() {
    // Close quietly: listeners may already be half torn down.
    blockSignals(true);
    stop();
}

void LiveEvents::setScheduler(Scheduler scheduler) { _scheduler = std::move(scheduler); }

std::chrono::seconds LiveEvents::reconnectDelay(int attempt) {
    const int exponent = std::clamp(attempt, 0, 5);
    return std::chrono::seconds(std::min(1 << exponent, 30));
}

bool LiveEvents::isRunning() const { return _running; }
bool LiveEvents::isConnected() const { return _connected; }

void LiveEvents::start() {
    if (_disposed || _running)
        return;
    _running = true;
    _connect();
}

void LiveEvents::stop() {
    _running = false;
    ++_generation;
    _dropConnection();
    _cancelReconnect();
    _setConnected(false);
}

void LiveEvents::dispose() {
    if (_disposed)
        return;
    stop();
    _disposed = true;
    emit closed();
}

void LiveEvents::_connect() {
    if (!_running)
        return;
    const quint64 generation = ++_generation;
    QPointer<LiveEvents> self(this);
    async::spawn([this, self, generation]() -> QCoro::Task<> {
        QNetworkReply *reply = nullptr;
        bool failed = false;
        try {
            reply = co_await _api->openEvents();
        } catch (...) {
            failed = true;  // every failure is treated alike: try again later
        }
        const bool current = self && generation == _generation && _running;
        if (failed) {
            if (current)
                _scheduleReconnect();
            co_return;
        }
        if (!current) {
            // Stopped (or restarted) while this one was opening: close it, so
            // that there is never more than one connection.
            reply->deleteLater();
            co_return;
        }
        _opened(reply);
    });
}

void LiveEvents::_opened(QNetworkReply *reply) {
    _reply = reply;
    _parser = EventStreamParser();
    // The back-off starts again only once this connection proves itself.
    _openedAt.start();
    _delivered = false;
    _silence->start(silenceLimit);
    connect(reply, &QNetworkReply::readyRead, this, &LiveEvents::_read);
    connect(reply, &QNetworkReply::finished, this, &LiveEvents::_ended);
    _setConnected(true);
    if (_reply != reply)
        return;
    emit event(LiveEvent{QStringLiteral("resync"), json::object(), true});
    if (_reply != reply)
        return;
    // Bytes (or the end) that came with the headers have no signal of their own.
    _read();
    if (_reply == reply && reply->isFinished())
        _ended();
}

void LiveEvents::_read() {
    QNetworkReply *reply = _reply;
    if (!reply)
        return;
    const QByteArray bytes = reply->read(readSliceBytes);
    if (!bytes.isEmpty())
        _silence->start(silenceLimit);
    if (reply->bytesAvailable() > 0 && !_readQueued) {
        // readyRead comes only for new bytes: the rest is read on the next turn.
        _readQueued = true;
        QTimer::singleShot(0, this, [this, reply] {
            _readQueued = false;
            if (_reply == reply)
                _read();
        });
    }
    const std::vector<LiveEvent> events = _parser.feed(bytes);
    if (!events.empty())
        _delivered = true;
    for (const LiveEvent &e : events) {
        emit event(e);
        if (_reply != reply)
            return;  // a listener stopped the stream
    }
    if (_parser.failed()) {
        if (_parser.overflowed())
            qCWarning(lcData).noquote() << QStringLiteral(
                                               "The live event stream sent an event past %1 bytes; reconnecting.")
                                               .arg(EventStreamParser::maxEventBytes);
        _dropConnection();
        _scheduleReconnect(true);
    }
}

void LiveEvents::_ended() {
    if (!_reply)
        return;
    // What the stream brought before its end is still delivered.
    do {
        _read();
    } while (_reply && _reply->bytesAvailable() > 0);
    if (!_reply)
        return;
    _dropConnection();
    _scheduleReconnect(true);
}

void LiveEvents::_dropConnection() {
    QNetworkReply *reply = _reply;
    if (!reply)
        return;
    _reply = nullptr;
    _silence->stop();
    disconnect(reply, nullptr, this, nullptr);
    // Deleting the reply closes its connection. Not at once: this may run
    // inside one of the reply's own signals.
    reply->deleteLater();
}

void LiveEvents::_scheduleReconnect(bool ended) {
    _setConnected(false);
    if (!_running)
        return;
    // A connection that lasted, or brought an event, was a real one: the
    // next wait starts short again. One that opened and broke at once is
    // no better than a failed connect.
    if (ended && (_delivered || _openedAt.elapsed() >= stableAfter.count()))
        _attempts = 0;
    ++_attempts;
    _cancelReconnect();
    const quint64 generation = _generation;
    QPointer<LiveEvents> self(this);
    _reconnect = _scheduler(reconnectDelay(_attempts), [self, generation] {
        if (!self)
            return;
        self->_reconnect = nullptr;
        if (generation == self->_generation)
            self->_connect();
    });
}

void LiveEvents::_cancelReconnect() {
    if (Cancel cancel = std::exchange(_reconnect, nullptr))
        cancel();
}

void LiveEvents::_setConnected(bool connected) {
    if (_connected == connected)
        return;
    _connected = connected;
    emit connectedChanged(connected);
}
