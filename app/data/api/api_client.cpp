/*
 * Sends HTTP requests to one server and turns the answers into JSON, raw bytes or a file, with
 * failures thrown as exceptions. The JSON calls go through _send to _sendForBody, which renews the
 * access token when it is due, runs _exchange, and after a 401 may refresh and send once more.
 * Downloads, the refresh and the hand-off claim call _exchange directly. _exchange waits on the
 * reply with ReplyWait and TransferWait, and owns it until it returns. The token store is shared
 * by these paths; _endedTokens marks the token generation whose session is over, so that its
 * tokens are no longer sent.
 */
#include "data/api/api_client.h"

#include "base/platform_info.h"

#include <QCryptographicHash>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QPointer>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QSslError>
#include <QTimer>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <stdexcept>

namespace {

// What the network thread may hold unread of one answer before it waits.
constexpr qint64 readChunkBytes = 1024 * 1024;

const QString timeoutMessage = QString::fromUtf8("The server took too long to answer. Check your connection.");
const QString offlineMessage = QString::fromUtf8("Can't reach the server right now.");
const QString redirectMessage =
    QString::fromUtf8("The server address should start with https://. Tap \"Use a different server\" and check it.");
const QString handoffMessage = QString::fromUtf8("Sign-in expired. Try again.");
const QString tooLargeMessage = QString::fromUtf8("The server's answer was too large to read.");
const QString unwrittenMessage = QString::fromUtf8("The download could not be saved to its file.");

// Where the first certificate problem of a reply is kept until it fails.
constexpr char certificateProblem[] = "marrowby.certificateProblem";

// A refused certificate is no unreachable server: the user has to know which
// host it was and what was wrong with it.
ApiException certificateFailure(QNetworkReply *reply) {
    // The problem noted by the handler in _start comes first, the reply's general error text
    // second. A closing full stop is cut because the sentence below adds its own.
    QString problem = reply->property(certificateProblem).toString();
    if (problem.isEmpty())
        problem = reply->errorString();
    if (problem.endsWith(QLatin1Char('.')))
        problem.chop(1);
    return ApiException(
        0, QString::fromUtf8("certificate"),
        QString::fromUtf8("The certificate of %1 isn't trusted: %2.").arg(reply->url().host(), problem));
}

// Form encoding as HTML forms do it: unreserved characters stay, a space
// becomes "+", everything else is %XX of its UTF-8 bytes.
void formEncode(QByteArray &out, const std::string &text) {
    static const char hex[] = "0123456789ABCDEF";
    // The bytes must be unsigned: as a signed char, one above 0x7F would shift to a negative index
    // into hex. "é" is C3 A9 in UTF-8 and comes out as "%C3%A9"; "a b" becomes "a+b".
    for (unsigned char ch : text) {
        if ((ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' ||
            ch == '.' || ch == '_' || ch == '~') {
            out += char(ch);
        } else if (ch == ' ') {
            out += '+';
        } else {
            out += '%';
            out += hex[ch >> 4];
            out += hex[ch & 0xF];
        }
    }
}

// A string is used as it is, since dump() would put quotes round it. Other values take their JSON
// spelling: 5 gives "5" and true gives "true".
std::string queryText(const json &value) { return value.is_string() ? value.get<std::string>() : value.dump(); }

// Arrays repeat their key and null members are left out: {"a": [1, 2], "b": null, "c": "x y"}
// becomes a=1&a=2&c=x+y. An empty array adds nothing. A query that is no object gives empty text,
// which uri() takes as a sign to leave out the "?" as well.
QByteArray formQuery(const json &query) {
    QByteArray out;
    if (!query.is_object())
        return out;
    auto pair = [&out](const std::string &key, const json &value) {
        if (!out.isEmpty())
            out += '&';
        formEncode(out, key);
        out += '=';
        formEncode(out, queryText(value));
    };
    for (const auto &[key, value] : query.items()) {
        if (value.is_null())
            continue;
        if (value.is_array()) {
            for (const auto &element : value)
                pair(key, element);
        } else {
            pair(key, value);
        }
    }
    return out;
}

// Whether UTF-8 text is longer than `limit` UTF-16 code units, the way text
// length is counted elsewhere; malformed bytes are left to the JSON parser to
// reject. It stops counting past the limit: a long answer is not read twice
// on the event loop.
bool longerThan(const QByteArray &utf8, qsizetype limit) {
    // Text never has more UTF-16 units than UTF-8 bytes, so a short byte count settles it without
    // a scan.
    if (utf8.size() <= limit)
        return false;
    qsizetype n = 0;
    // Continuation bytes (10xxxxxx) add nothing, other bytes add one, and the lead byte of a
    // four-byte sequence adds a second for the surrogate pair. So "é" has two bytes and counts 1,
    // while F0 9F 98 80 has four and counts 2.
    for (unsigned char ch : utf8) {
        if ((ch & 0xC0) != 0x80)
            ++n;
        if (ch >= 0xF0)
            ++n;
        if (n > limit)
            return true;
    }
    return false;
}

json parseJson(const QByteArray &utf8) {
    // An empty body becomes JSON null instead of a parse error, so that a success without content
    // decodes. Callers that need an object have to check for one.
    if (utf8.isEmpty())
        return nullptr;
    return json::parse(utf8.begin(), utf8.end());
}

[[noreturn]] void formatError(const char *what) { throw std::invalid_argument(what); }

// Deletion waits for the event loop because a coroutine may be resumed from inside one of the
// reply's own signals; deleting the sender there would pull it away under the emission.
struct DeleteLater {
    void operator()(QNetworkReply *reply) const {
        if (reply)
            reply->deleteLater();
    }
};

// Resumes a coroutine on the first of: the reply's headers (when asked for),
// its end, or the time limit.
class ReplyWait {
public:
    ReplyWait(QNetworkReply *reply, bool headers, std::chrono::milliseconds limit)
        : _reply(reply), _headers(headers), _limit(limit) {}

    bool await_ready() const {
        return _reply->isFinished() ||
               (_headers && _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());
    }

    void await_suspend(std::coroutine_handle<> handle) {
        // The guard is the context of each connection and the parent of the timer, so deleting it
        // ends them together.
        auto *guard = new QObject();
        auto fired = std::make_shared<bool>(false);
        auto resume = [this, guard, fired, handle](bool timedOut) {
            // The guard goes only when the event loop gets to it, so a second signal can still
            // arrive here. The flag is shared and read before anything else, because by then the
            // awaiter itself may be gone.
            if (*fired)
                return;
            *fired = true;
            _timedOut = timedOut;
            guard->deleteLater();
            // This has to come last: the coroutine runs on from here and may destroy the awaiter,
            // so nothing after it may touch a member.
            handle.resume();
        };
        QObject::connect(_reply, &QNetworkReply::finished, guard, [resume] { resume(false); });
        // A reply that dies while waited on counts as "not timed out". The caller must check that
        // the reply still exists before it uses it.
        QObject::connect(_reply, &QObject::destroyed, guard, [resume] { resume(false); });
        if (_headers)
            QObject::connect(_reply, &QNetworkReply::metaDataChanged, guard, [resume] { resume(false); });
        if (_limit.count() >= 0) {
            auto *timer = new QTimer(guard);
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, guard, [resume] { resume(true); });
            timer->start(_limit);
        }
    }

    bool await_resume() const { return !_timedOut; }

private:
    QNetworkReply *_reply;
    bool _headers;
    std::chrono::milliseconds _limit;
    bool _timedOut = false;
};

// Resumes a coroutine when a reply has finished, or earlier when it must be
// given up: no bytes moved for `stall`, fewer than ApiClient::lowSpeedBytes
// moved in one ApiClient::lowSpeedTime, the `deadline` ran out, or the bytes
// held passed `cap` (each negative: no such limit). With `headers` it also
// resumes once the status and headers are in.
class TransferWait {
public:
    // _exchange reports stalled and late alike, as a time-out; tooLarge and unwritten get errors
    // of their own.
    enum class Outcome { done, stalled, late, tooLarge, unwritten };

    // The body is taken out of the reply into `sink` as it arrives, or, with
    // a `file`, written there and not held.
    TransferWait(QNetworkReply *reply, bool headers, std::chrono::milliseconds stall,
                 std::chrono::milliseconds deadline, qint64 cap, QByteArray *sink, QIODevice *file = nullptr)
        : _reply(reply), _alive(reply), _headers(headers), _stall(stall), _deadline(deadline), _cap(cap), _sink(sink),
          _file(file) {}

    bool await_ready() {
        // Bytes that came in before the wait are drained first, so that the size and write checks
        // see them and a wait that is already over never suspends.
        _take();
        if (_reply->isFinished() || _tooLarge() || _unwritten)
            return true;
        return _headers && _reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    }

    void await_suspend(std::coroutine_handle<> handle) {
        auto *guard = new QObject();
        auto fired = std::make_shared<bool>(false);
        auto resume = [this, guard, fired, handle](Outcome outcome) {
            if (*fired)
                return;
            *fired = true;
            _outcome = outcome;
            guard->deleteLater();
            handle.resume();
        };
        QTimer *stall = nullptr;
        if (_stall.count() >= 0) {
            stall = new QTimer(guard);
            stall->setSingleShot(true);
            QObject::connect(stall, &QTimer::timeout, guard, [resume] { resume(Outcome::stalled); });
            stall->start(_stall);
        }
        if (ApiClient::lowSpeedTime.count() > 0) {
            // The stall timer alone can be kept alive by one byte now and then. This repeating
            // timer looks at how much moved in each period, sent and received together, and starts
            // the count again only when the period passed. A lowSpeedTime of zero or less turns it
            // off.
            auto *floor = new QTimer(guard);
            QObject::connect(floor, &QTimer::timeout, guard, [this, resume] {
                if (_windowBytes < ApiClient::lowSpeedBytes)
                    resume(Outcome::stalled);
                else
                    _windowBytes = 0;
            });
            floor->start(ApiClient::lowSpeedTime);
        }
        // Runs on each sign of progress. Both failure branches return straight after resume, since
        // this object may no longer exist then. Restarting the single-shot timer is what makes the
        // stall limit count from the last movement.
        auto moved = [this, stall, resume] {
            _take();
            if (_tooLarge()) {
                resume(Outcome::tooLarge);
                return;
            }
            if (_unwritten) {
                resume(Outcome::unwritten);
                return;
            }
            if (stall)
                stall->start(_stall);
        };
        // The outcome is reported without another _take(); bytes still in the reply are left for
        // _exchange to read.
        QObject::connect(_reply, &QNetworkReply::finished, guard, [resume] { resume(Outcome::done); });
        QObject::connect(_reply, &QObject::destroyed, guard, [resume] { resume(Outcome::done); });
        QObject::connect(_reply, &QNetworkReply::readyRead, guard, moved);
        // The signal carries a running total, so only the growth is counted: 3000 followed by 4000
        // adds 1000. A total that falls back, say to 0, adds nothing instead of lowering the
        // count.
        QObject::connect(_reply, &QNetworkReply::uploadProgress, guard, [this, moved](qint64 sent, qint64) {
            _windowBytes += std::max<qint64>(0, sent - _sent);
            _sent = sent;
            moved();
        });
        // Without _headers the arrival of headers is mere progress, but it runs the size check, so
        // an announced length over the cap ends the transfer before the body has come.
        QObject::connect(_reply, &QNetworkReply::metaDataChanged, guard, [this, resume, moved] {
            if (_headers)
                resume(Outcome::done);
            else
                moved();
        });
        if (_deadline.count() >= 0) {
            auto *timer = new QTimer(guard);
            timer->setSingleShot(true);
            QObject::connect(timer, &QTimer::timeout, guard, [resume] { resume(Outcome::late); });
            timer->start(_deadline);
        }
    }

    Outcome await_resume() const {
        // Checked again here because await_ready may have skipped the suspension, in which case
        // _outcome still says done although a limit was passed.
        if (_tooLarge())
            return Outcome::tooLarge;
        return _unwritten ? Outcome::unwritten : _outcome;
    }

private:
    // What the answer announces or what has arrived, whichever is more.
    bool _tooLarge() const {
        // A negative cap means no limit, and a destroyed reply can't be asked for its header. An
        // answer of exactly _cap bytes is still accepted.
        if (_cap < 0 || !_alive)
            return false;
        const QVariant length = _reply->header(QNetworkRequest::ContentLengthHeader);
        const qint64 arrived = _file ? _written : _sink->size();
        return arrived > _cap || (length.isValid() && length.toLongLong() > _cap);
    }

    void _take() {
        // An aborted reply is closed; reading it only warns.
        if (!_alive || !_reply->isOpen())
            return;
        // Emptying the reply is also what keeps it going: its read buffer is bounded by _exchange,
        // and once that is full no more is read from the network.
        if (_file) {
            const QByteArray chunk = _reply->readAll();
            _written += chunk.size();
            _windowBytes += chunk.size();
            // The bytes of a failed write are already out of the reply and can't be tried again,
            // so the flag is never reset and the transfer ends.
            if (!chunk.isEmpty() && _file->write(chunk) != chunk.size())
                _unwritten = true;
        } else if (_sink) {
            const qsizetype before = _sink->size();
            *_sink += _reply->readAll();
            _windowBytes += _sink->size() - before;
        }
    }

    QNetworkReply *_reply;
    QPointer<QNetworkReply> _alive;  // the reply may be destroyed while waited on
    bool _headers;
    std::chrono::milliseconds _stall;
    std::chrono::milliseconds _deadline;
    qint64 _cap;
    QByteArray *_sink;
    QIODevice *_file;
    qint64 _written = 0;
    qint64 _windowBytes = 0;  // moved since the speed floor last looked
    qint64 _sent = 0;         // request bytes handed on so far
    bool _unwritten = false;  // the file refused a write
    Outcome _outcome = Outcome::done;
};

}  // namespace

ApiClient::ApiClient(QString baseUrl, TokenStore *tokens, QNetworkAccessManager *httpClient,
                     std::function<void()> onSignedOut, QObject *parent)
    : QObject(parent), onSignedOut(std::move(onSignedOut)), _baseUrl(std::move(baseUrl)), _tokens(tokens),
      _httpClient(httpClient) {
    // Redirects are not followed, so a 3xx comes back as an answer that _error can explain. A
    // client that was passed in gets the same setting as the one httpClient() makes.
    if (_httpClient)
        _httpClient->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

QNetworkAccessManager *ApiClient::httpClient() const {
    // Made on the first request: the sign-in screen makes its client before
    // its first frame, and a network manager is slow to set up.
    if (!_httpClient) {
        _httpClient = new QNetworkAccessManager(const_cast<ApiClient *>(this));
        _httpClient->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    }
    return _httpClient;
}

QUrl ApiClient::uri(const QString &path, const json &query) const {
    // The path is added to the one the base address has: a base ending in "/app/" and the path
    // "/api/x" give "/app/api/x". The slash is cut first so that it isn't doubled. A query or
    // fragment in the base is dropped.
    QString base = _baseUrl;
    if (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    QUrl url(base, QUrl::TolerantMode);
    url.setPath(url.path(QUrl::FullyEncoded) + path, QUrl::TolerantMode);
    url.setFragment(QString());
    const QByteArray encoded = formQuery(query);
    if (encoded.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(QString::fromLatin1(encoded), QUrl::StrictMode);
    return url;
}

QString ApiClient::mediaUrl(const QString &key) const {
    return uri(QString::fromUtf8("/media/") + key).toString(QUrl::FullyEncoded);
}

bool ApiClient::_authorised() const {
    // The refresh token decides, not the access token, because a missing or expired access token
    // can be fetched again. This test changes nothing; isAuthorised() also binds the tokens to the
    // server.
    return !_sessionEnded() && _tokens && _tokens->refreshToken().has_value() && _tokens->belongsTo(_baseUrl);
}

// Holds for one token generation only: as soon as the store reports another one, the session
// counts again without _endedTokens being reset.
bool ApiClient::_sessionEnded() const { return _endedTokens && _tokens && *_endedTokens == _tokens->generation(); }

bool ApiClient::isAuthorised() {
    if (!_authorised())
        return false;
    // Tokens kept from before their address was stored belong to the first
    // address they go to, and never to another one after it.
    _tokens->bindServer(_baseUrl);
    return true;
}

ApiClient::HeaderList ApiClient::_headers() const {
    HeaderList headers{
        {"Accept", "application/json"},
        {"X-Tamber-Device", platform_info::deviceLabel().toUtf8()},
        {"X-Tamber-Platform", platform_info::platformCode().toUtf8()},
        {"X-Tamber-Version", QByteArrayLiteral(MARROWBY_VERSION)},
    };
    // The token goes out only to the address it belongs to, and not once its session was reported
    // as ended.
    if (!_sessionEnded() && _tokens && _tokens->accessToken() && _tokens->belongsTo(_baseUrl))
        headers.append({"Authorization", "Bearer " + _tokens->accessToken()->toUtf8()});
    return headers;
}

QNetworkRequest ApiClient::_request(const QUrl &url, bool withAuthorization) const {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    for (const auto &[name, value] : _headers()) {
        if (!withAuthorization && name == "Authorization")
            continue;
        request.setRawHeader(name, value);
    }
    return request;
}

QNetworkReply *ApiClient::_start(const QByteArray &method, const QNetworkRequest &request, const QByteArray *body) {
    // No device at all: a body-less request gets neither a body nor a
    // default "Content-Type".
    QNetworkReply *reply = body ? httpClient()->sendCustomRequest(request, method, *body)
                                : httpClient()->sendCustomRequest(request, method, static_cast<QIODevice *>(nullptr));
    // The signal can come more than once for a reply; the first problem is kept. The handler only
    // takes a note and does not ignore the errors, so the connection still fails and _exchange can
    // read the note.
    connect(reply, &QNetworkReply::sslErrors, reply, [reply](const QList<QSslError> &errors) {
        if (!errors.isEmpty() && !reply->property(certificateProblem).isValid())
            reply->setProperty(certificateProblem, errors.first().errorString());
    });
    return reply;
}

bool ApiClient::_isTransportError(QNetworkReply::NetworkError error) {
    // Qt also reports HTTP statuses such as 404 as network errors. Those take the default branch,
    // so that _exchange hands them on as answers with a status and a body; the codes listed here
    // mean that no usable answer came.
    switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError:
    case QNetworkReply::SslHandshakeFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
    case QNetworkReply::TooManyRedirectsError:
    case QNetworkReply::InsecureRedirectError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::UnknownProxyError:
    case QNetworkReply::ProtocolUnknownError:
    case QNetworkReply::ProtocolFailure:
        return true;
    default:
        return false;
    }
}

QCoro::Task<bool> ApiClient::_waitForHeaders(QNetworkReply *reply, std::chrono::milliseconds timeout) {
    co_return co_await ReplyWait(reply, true, timeout);
}

// The limit decides what the timeout covers. With headers it runs until the headers are in, and
// the body then gets bodyTimeout; with whole it spans the complete answer; with none and idle it
// is not used. The stall limit and the speed floor guard the transfer in each case.
QCoro::Task<ApiClient::Answer> ApiClient::_exchange(QNetworkReply *replyPtr, Limit limit,
                                                    std::chrono::milliseconds timeout, qint64 cap, QIODevice *file) {
    // Owns the reply from here on, whichever way the coroutine ends. The separate QPointer tells
    // whether Qt destroyed it during a wait, which the unique_ptr can't know.
    std::unique_ptr<QNetworkReply, DeleteLater> reply(replyPtr);
    QPointer<QNetworkReply> alive(replyPtr);
    // The network thread stops reading once this much waits unread, so
    // what is held stays near the cap however fast the server sends and
    // however busy this thread is.
    reply->setReadBufferSize(readChunkBytes);
    QByteArray body;
    using Outcome = TransferWait::Outcome;
    const std::chrono::milliseconds none(-1);
    // Always throws. The reply is aborted first, so that nothing more is loaded for an answer
    // nobody reads. Size and write failures keep the HTTP status; time-outs carry 0.
    auto giveUp = [&reply](Outcome outcome, int status) {
        reply->abort();
        if (outcome == Outcome::tooLarge)
            throw ApiException(status, QString::fromUtf8("too_large"), tooLargeMessage);
        if (outcome == Outcome::unwritten)
            throw ApiException(status, QString::fromUtf8("error"), unwrittenMessage);
        throw ApiException(0, QString::fromUtf8("timeout"), timeoutMessage);
    };
    if (limit == Limit::headers || limit == Limit::none) {
        const bool inTime = co_await ReplyWait(reply.get(), true, limit == Limit::headers ? timeout : none);
        if (!inTime) {
            reply->abort();
            throw ApiException(0, QString::fromUtf8("timeout"), timeoutMessage);
        }
    }
    // Only a 200 answer goes to the file; any other is read as usual, for
    // its error object.
    const QVariant early = alive ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute) : QVariant();
    // An answer that is not written to the file is held in memory, so the large cap for files is
    // lowered to the one for ordinary answers.
    if (file && (!early.isValid() || early.toInt() != 200)) {
        file = nullptr;
        cap = std::min(cap, maxAnswerBytes);
    }
    // The reply may have been destroyed during the wait for its headers, and TransferWait calls it
    // at once.
    if (alive) {
        // Every answer ends: a body that stops moving fails like a time-out,
        // and an ordinary answer's body has a deadline of its own, so a
        // server that drips a byte now and then cannot hold it for ever.
        const auto deadline = limit == Limit::whole ? timeout : limit == Limit::headers ? bodyTimeout : none;
        TransferWait transfer(reply.get(), false, stallTimeout, deadline, cap, &body, file);
        const Outcome outcome = co_await transfer;
        if (outcome != Outcome::done && alive) {
            const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
            giveUp(outcome, status.isValid() ? status.toInt() : 0);
        }
    }
    // The reply is already deleted, so ownership is let go; otherwise the deleter would call
    // deleteLater on a dangling pointer.
    if (!alive) {
        reply.release();
        throw NetworkException(QNetworkReply::OperationCanceledError, QString::fromUtf8("request cancelled"));
    }
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Must come before the next test: a failed handshake is in the transport list too and would
    // otherwise be reported as an unreachable server.
    if (reply->error() == QNetworkReply::SslHandshakeFailedError)
        throw certificateFailure(reply.get());
    if (!status.isValid() || _isTransportError(reply->error()))
        throw NetworkException(reply->error(), reply->errorString());
    if (file) {
        // Picks up what arrived between the last readyRead and the end of the reply.
        const QByteArray rest = reply->readAll();
        if (file->write(rest) != rest.size())
            throw ApiException(status.toInt(), QString::fromUtf8("error"), unwrittenMessage);
    } else {
        body += reply->readAll();
    }
    // Qt can finish a reply without an error when the server closed the
    // connection halfway through the body (seen when its read buffer was
    // full): an answer shorter than it announced was cut off.
    const QVariant announced = reply->header(QNetworkRequest::ContentLengthHeader);
    const QByteArray encoding = reply->rawHeader("Content-Encoding").trimmed().toLower();
    const qint64 received = file ? file->pos() : body.size();
    // Qt unpacks compressed bodies, so their size can't be compared with the announced length, and
    // the check is skipped for them. Unpacked, 600 bytes of an announced 1000 fail here.
    if (announced.isValid() && (encoding.isEmpty() || encoding == "identity") && received < announced.toLongLong())
        throw NetworkException(QNetworkReply::RemoteHostClosedError,
                               QString::fromUtf8("the connection closed before the answer was complete"));
    co_return Answer{status.toInt(), std::move(body)};
}

bool ApiClient::_decodesOffLoop(const QByteArray &utf8) { return longerThan(utf8, backgroundDecodeLimit); }

json ApiClient::_parse(const QByteArray &utf8) { return parseJson(utf8); }

// The bytes are taken by value because the coroutine can suspend while another thread parses, when
// a reference to the caller's buffer might no longer hold.
QCoro::Task<json> ApiClient::decodeJson(QByteArray utf8) {
    if (!_decodesOffLoop(utf8))
        co_return parseJson(utf8);
    async::OffThread<json> work([utf8] { return parseJson(utf8); });
    co_return co_await work;
}

// Returns the exception for the caller to throw, but is not free of effects: a 401 with the code
// "signed_out" also ends the session. For status 409, a body {"error": {"code": "x"}} gives the
// code "x" with the short default message, while a body that is no JSON gives "error" and the text
// with "(409)".
ApiException ApiClient::_error(int status, const QByteArray &body) {
    if (status >= 300 && status <= 399)
        return ApiException(status, QString::fromUtf8("redirect"), redirectMessage);
    const ApiException generic(status, QString::fromUtf8("error"),
                               QString::fromUtf8("Something went wrong (%1). Try again in a moment.").arg(status));
    std::optional<QString> code;
    std::optional<QString> message;
    try {
        const json decoded = json::parse(body.begin(), body.end());
        if (!decoded.is_object())
            return generic;
        auto err = decoded.find("error");
        if (err == decoded.end() || !err->is_object())
            return generic;
        for (auto [key, target] : {std::pair{"code", &code}, std::pair{"message", &message}}) {
            // A missing or null member falls back to its own default; one of another type makes
            // the whole error object count as unreadable.
            auto member = err->find(key);
            if (member == err->end() || member->is_null())
                continue;
            if (!member->is_string())
                return generic;
            *target = QString::fromStdString(member->get<std::string>());
        }
    } catch (const json::exception &) {
        return generic;
    }
    if (status == 401 && code == QString::fromUtf8("signed_out"))
        _reportSignedOut();
    return ApiException(status, code.value_or(QString::fromUtf8("error")),
                        message.value_or(QString::fromUtf8("Something went wrong.")));
}

void ApiClient::_reportSignedOut() {
    // Noted before anyone is told, so that a listener asking isAuthorised() already gets false for
    // these tokens.
    _endedTokens = _tokens ? std::optional<quint64>(_tokens->generation()) : std::nullopt;
    if (onSignedOut)
        onSignedOut();
    emit signedOut();
}

QCoro::Task<json> ApiClient::_send(QByteArray method, QString path, SendOptions options) {
    QByteArray body = co_await _sendForBody(std::move(method), std::move(path), std::move(options));
    co_return co_await decodeJson(std::move(body));
}

// Returns the body of a 2xx answer and throws for the rest. Anonymous calls skip the token
// refresh, send no Authorization header and are never repeated.
QCoro::Task<QByteArray> ApiClient::_sendForBody(QByteArray method, QString path, SendOptions options) {
    if (!options.anonymous)
        co_await _ensureFreshAccess();

    QNetworkRequest request = _request(uri(path, options.query), !options.anonymous);
    QByteArray payload;
    if (options.body) {
        request.setRawHeader("Content-Type", "application/json");
        payload = QByteArray::fromStdString(options.body->dump());
    }

    Answer answer;
    try {
        QNetworkReply *reply = _start(method, request, options.body ? &payload : nullptr);
        if (options.anonymous) {
            // Drops entries whose replies are gone, so the list doesn't grow with each sign-in
            // attempt. abandonSignInCalls aborts what is left in it.
            _signInReplies.removeAll(nullptr);
            _signInReplies.append(reply);
        }
        answer = co_await _exchange(reply, Limit::headers);
    } catch (const NetworkException &) {
        throw ApiException(0, QString::fromUtf8("offline"), offlineMessage);
    }

    // The access token may have been refused before its stated end. A 401 from an /api/auth/ path
    // is passed on as it is, without a refresh. Clearing retry limits this to one repeat; when the
    // refresh fails, the first 401 becomes the error below.
    if (answer.status == 401 && options.retry && !options.anonymous && _authorised() &&
        !path.startsWith(QLatin1String("/api/auth/"))) {
        const bool refreshed = co_await refreshSession();
        if (refreshed) {
            options.retry = false;
            co_return co_await _sendForBody(std::move(method), std::move(path), std::move(options));
        }
    }
    if (answer.status >= 200 && answer.status <= 299) {
        emit answered();
        co_return std::move(answer.body);
    }
    throw _error(answer.status, answer.body);
}

// Like post, patch and del, no coroutine itself: the arguments move into the frame of _send, so
// they live as long as the returned task.
QCoro::Task<json> ApiClient::get(QString path, json query) {
    return _send("GET", std::move(path), SendOptions{std::nullopt, std::move(query)});
}

QCoro::Task<json> ApiClient::post(QString path, std::optional<json> body) {
    return _send("POST", std::move(path), SendOptions{std::move(body), nullptr});
}

QCoro::Task<json> ApiClient::patch(QString path, json body) {
    return _send("PATCH", std::move(path), SendOptions{std::move(body), nullptr});
}

QCoro::Task<json> ApiClient::del(QString path, json query) {
    return _send("DELETE", std::move(path), SendOptions{std::nullopt, std::move(query)});
}

QCoro::Task<QByteArray> ApiClient::download(QString path, json query) {
    co_await _ensureFreshAccess();
    const QNetworkRequest request = _request(uri(path, query), true);
    // Limit::none ignores requestTimeout, which is passed just to reach the cap after it; a long
    // download ends by stalling, not by its duration. Here a 401 goes to _error without a refresh
    // and repeat, and a NetworkException reaches the caller unchanged.
    const Answer answer =
        co_await _exchange(_start("GET", request, nullptr), Limit::none, requestTimeout, maxDownloadBytes);
    if (answer.status != 200)
        throw _error(answer.status, answer.body);
    co_return answer.body;
}

QCoro::Task<> ApiClient::downloadToFile(QString path, json query, QString filePath) {
    co_await _ensureFreshAccess();
    const QNetworkRequest request = _request(uri(path, query), true);
    // Written beside the target and renamed over it only when complete: a
    // failure on the way leaves no half file under the name.
    QSaveFile file(filePath);
    if (!file.open(QIODevice::WriteOnly))
        throw ApiException(0, QString::fromUtf8("error"), unwrittenMessage);
    const Answer answer =
        co_await _exchange(_start("GET", request, nullptr), Limit::none, requestTimeout, maxFileDownloadBytes, &file);
    // Leaving before commit() makes QSaveFile discard what it wrote, so a file already under that
    // name stays as it was.
    if (answer.status != 200)
        throw _error(answer.status, answer.body);
    if (!file.commit())
        throw ApiException(0, QString::fromUtf8("error"), unwrittenMessage);
}

// ---- tokens ----

QCoro::Task<> ApiClient::_ensureFreshAccess() {
    if (!isAuthorised())
        co_return;
    const auto &access = _tokens->accessToken();
    const auto &expires = _tokens->accessExpiresAt();
    // An unknown expiry counts as due. With a margin of 60 seconds, for example, a token with 60
    // seconds left is still used and one with 59 is renewed. If the refresh fails, the caller's
    // request goes out all the same and the server decides.
    if (access && expires && *expires >= Instant::now().plusSeconds(refreshMarginSeconds))
        co_return;
    try {
        co_await refreshSession();
    } catch (...) {
        // A refresh reports false rather than failing; nothing to do here.
    }
}

QCoro::Task<bool> ApiClient::refreshSession() {
    return _refreshInFlight.run([this] { return _doRefresh(); });
}

// True means that new tokens have been saved. Only a 401 ends the session; other statuses, network
// failures and unreadable answers return false and leave the session as it was, so a later call
// can try again.
QCoro::Task<bool> ApiClient::_doRefresh() {
    if (!isAuthorised())
        co_return false;
    // Taken before the first co_await, so that the new tokens are saved under the address that was
    // asked for them.
    const QString server = _baseUrl;
    try {
        QNetworkRequest request = _request(uri(QString::fromUtf8("/api/auth/refresh")), false);
        request.setRawHeader("Content-Type", "application/json");
        const QByteArray body =
            QByteArray::fromStdString(json{{"refresh_token", _tokens->refreshToken()->toStdString()}}.dump());
        const Answer answer = co_await _exchange(_start("POST", request, &body), Limit::whole);
        if (answer.status == 200) {
            const json tokens = co_await decodeJson(answer.body);
            if (!tokens.is_object())
                co_return false;
            co_await _tokens->save(tokens, server);
            co_return true;
        }
        if (answer.status == 401) {
            // The store is emptied before the sign-out is reported, so listeners find no old
            // tokens, and _reportSignedOut notes the generation that holds after clearing.
            co_await _tokens->clear();
            _reportSignedOut();
        }
        co_return false;
    } catch (...) {
        co_return false;
    }
}

// ---- sign-in calls ----

QCoro::Task<ServerAuthInfo> ApiClient::authStatus() {
    SendOptions options;
    options.retry = false;
    options.anonymous = true;
    const json answer = co_await _send("GET", QString::fromUtf8("/api/auth/status"), std::move(options));
    if (!answer.is_object())
        formatError("auth status: not an object");
    // A flag that is missing or not a boolean reads as false, so an answer without these members
    // is no error.
    auto flag = [&answer](const char *key) {
        auto it = answer.find(key);
        return it != answer.end() && it->is_boolean() && it->get<bool>();
    };
    co_return ServerAuthInfo{flag("clerk"), flag("setup_required")};
}

QCoro::Task<> ApiClient::signIn(QString password, QString email, bool setup, QString timeZone) {
    json body = json::object();
    QString path;
    // Setup sends the time zone and no email. A login sends the email only when something is left
    // after trimming; the password is never trimmed.
    if (setup) {
        path = QString::fromUtf8("/api/auth/setup");
        body["password"] = password.toStdString();
        body["timezone"] = timeZone.toStdString();
    } else {
        path = QString::fromUtf8("/api/auth/login");
        body["password"] = password.toStdString();
        const QString trimmed = email.trimmed();
        if (!trimmed.isEmpty())
            body["email"] = trimmed.toStdString();
    }
    SendOptions options;
    options.body = std::move(body);
    options.retry = false;
    options.anonymous = true;
    const QString server = _baseUrl;
    json tokens;
    try {
        tokens = co_await _send("POST", path, std::move(options));
    } catch (const json::exception &) {
        // The parser's message quotes the text it read: here, tokens.
        formatError("sign-in answer: not valid JSON");
    }
    co_await _tokens->save(tokens, server);
}

QCoro::Task<SignInHandoff> ApiClient::startHandoff() {
    // 24 bytes become exactly 32 Base64 characters. The challenge is the hash of that text, not of
    // the raw bytes, in 64 hex digits. Only the challenge is sent now; the verifier stays here
    // until claimHandoff presents it.
    QByteArray random(24, Qt::Uninitialized);
    QRandomGenerator::system()->generate(random.begin(), random.end());
    const QString verifier =
        QString::fromLatin1(random.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    const QString challenge =
        QString::fromLatin1(QCryptographicHash::hash(verifier.toUtf8(), QCryptographicHash::Sha256).toHex());

    SendOptions options;
    options.body = json{{"challenge", challenge.toStdString()}, {"device", platform_info::deviceLabel().toStdString()}};
    options.retry = false;
    options.anonymous = true;
    const json answer = co_await _send("POST", QString::fromUtf8("/api/auth/handoff"), std::move(options));
    auto text = [&answer](const char *key) {
        if (!answer.is_object())
            formatError("hand-off: not an object");
        auto it = answer.find(key);
        if (it == answer.end() || !it->is_string())
            formatError("hand-off: a member is missing or not text");
        return QString::fromStdString(it->get<std::string>());
    };
    SignInHandoff handoff;
    handoff.id = text("id");
    handoff.code = text("code");
    handoff.verifier = verifier;
    handoff.url = QUrl(text("url"));
    co_return handoff;
}

// Returns false on a 202, so the caller can ask again, and true once the tokens are saved; any
// other answer throws. The reply isn't put in _signInReplies, so abandonSignInCalls does not end
// it.
QCoro::Task<bool> ApiClient::claimHandoff(SignInHandoff handoff) {
    const QString server = _baseUrl;
    QNetworkRequest request =
        _request(uri(QString::fromUtf8("/api/auth/handoff/") + handoff.id + QString::fromUtf8("/claim")), false);
    request.setRawHeader("Content-Type", "application/json");
    const QByteArray body = QByteArray::fromStdString(json{{"verifier", handoff.verifier.toStdString()}}.dump());

    Answer answer;
    try {
        // No time limit, but a claim that stops moving ends, so that the
        // poll can send the next one.
        answer = co_await _exchange(_start("POST", request, &body), Limit::idle);
    } catch (const NetworkException &) {
        throw ApiException(0, QString::fromUtf8("offline"), offlineMessage);
    }
    if (answer.status == 202)
        co_return false;

    // (No co_await inside a conditional expression: GCC 12 miscompiles it.)
    json object = json::object();
    // Without a body the empty object stays: decoding it would give null, fail the check below and
    // hide the status. An error without a body thus gets the fallback code and message.
    if (!answer.body.isEmpty()) {
        try {
            object = co_await decodeJson(answer.body);
        } catch (const json::exception &) {
            formatError("hand-off claim answer: not valid JSON");
        }
    }
    if (!object.is_object())
        formatError("hand-off claim: not an object");
    if (answer.status == 200) {
        co_await _tokens->save(object, server);
        co_return true;
    }
    json err = object.contains("error") && object["error"].is_object() ? object["error"] : json::object();
    auto text = [&err](const char *key, const QString &fallback) {
        auto it = err.find(key);
        return it != err.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : fallback;
    };
    throw ApiException(answer.status, text("code", QString::fromUtf8("handoff")), text("message", handoffMessage));
}

void ApiClient::abandonSignInCalls() {
    // The list is emptied before the loop because abort() emits finished at once, which can resume
    // a waiting coroutine that starts another call and changes the list. The aborted calls end
    // with the "offline" error.
    const QList<QPointer<QNetworkReply>> replies = std::exchange(_signInReplies, {});
    for (const QPointer<QNetworkReply> &reply : replies) {
        if (reply)
            reply->abort();
    }
}

QCoro::Task<> ApiClient::signOut() {
    try {
        // Sent before the tokens are cleared, since the request needs the access token.
        co_await post(QString::fromUtf8("/api/auth/logout"));
    } catch (...) {
        // The session ends on this device whatever the server says.
    }
    // Stands after the handler, not in it, so that it runs on success and failure alike; C++ also
    // allows no co_await inside a catch block.
    co_await _tokens->clear();
}
