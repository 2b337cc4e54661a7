#pragma once

#include "base/async.h"
#include "base/json.h"
#include "base/off_thread.h"
#include "data/api/api_exception.h"
#include "data/api/token_store.h"

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

class QIODevice;
class QNetworkAccessManager;
class QNetworkRequest;
struct MediaItem;

// What the server offers at its address before anyone signs in.
struct ServerAuthInfo {
    bool clerk = false;          // the browser hand-off is available
    bool setupRequired = false;  // the server has no owner yet
};

// The one client of the scheduling server's HTTP and JSON API. Every call
// fails with ApiException (see each operation for the exceptions to that).
class ApiClient : public QObject {
    Q_OBJECT
public:
    using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

    // The wait for an answer's status and headers (for the token refresh: for
    // the whole answer). Tests shorten it.
    static inline std::chrono::milliseconds requestTimeout{20000};
    // An answer whose bytes stop arriving for this long fails like a
    // time-out, whatever the call. Tests shorten it.
    static inline std::chrono::milliseconds stallTimeout{20000};
    // A floor under the speed of every answer once its headers are in: fewer
    // than lowSpeedBytes in any lowSpeedTime counts as stalled, so a server
    // that drips a byte now and then holds nothing for long. Uploads count
    // the bytes they send. Tests shorten the time.
    static inline qint64 lowSpeedBytes = 1024;
    static inline std::chrono::milliseconds lowSpeedTime{15000};
    // The whole body of an ordinary answer, once its headers are in. Tests
    // shorten it.
    static inline std::chrono::milliseconds bodyTimeout{120000};
    // The largest JSON answer held in memory: far above any real list (a
    // full clients answer is well under a megabyte per thousand clients).
    static inline qint64 maxAnswerBytes = 64LL * 1024 * 1024;
    // The largest download (reports, backups) held in memory before it is
    // handed to the save panel.
    static inline qint64 maxDownloadBytes = 512LL * 1024 * 1024;
    // The largest download written to a file: never held in memory, so the
    // bound is only against a body that never ends. Tests shorten it.
    static inline qint64 maxFileDownloadBytes = 8LL * 1024 * 1024 * 1024;
    // Answers longer than this many characters are decoded off the event loop.
    static constexpr qsizetype backgroundDecodeLimit = 65536;
    // An access token this close to its expiry is refreshed before use.
    static constexpr int refreshMarginSeconds = 30;

    // Without an httpClient the client makes its own, for the life of the
    // object. Redirects are never followed: a 3xx answer is reported.
    ApiClient(QString baseUrl, TokenStore *tokens, QNetworkAccessManager *httpClient = nullptr,
              std::function<void()> onSignedOut = {}, QObject *parent = nullptr);

    const QString &baseUrl() const { return _baseUrl; }
    // Takes effect from the next request on.
    void setBaseUrl(QString baseUrl) { _baseUrl = std::move(baseUrl); }
    TokenStore *tokens() const { return _tokens; }
    QNetworkAccessManager *httpClient() const;

    // Run (besides the signedOut signal) when the server reports the session
    // as ended.
    std::function<void()> onSignedOut;

    // The absolute address of a path. The query is a JSON object (or null):
    // null members are left out, lists give one pair per element, everything
    // is form-encoded in the order given.
    QUrl uri(const QString &path, const json &query = nullptr) const;
    QString mediaUrl(const QString &key) const;

    // The standard headers, in order; "Authorization" only while an access
    // token is held and the session has not been reported as ended.
    HeaderList _headers() const;

    QCoro::Task<json> get(QString path, json query = nullptr);
    // As get, but `read` turns the decoded answer into what the caller keeps.
    // For a long answer both the decoding and `read` run on a pool thread
    // (the JSON tree is freed there too), and only read's result comes back
    // to this thread. Fails as get does, or with what `read` throws.
    template <typename T>
    QCoro::Task<T> getAndRead(QString path, json query, std::function<T(json)> read);
    // Without a body the request has no body and no "Content-Type".
    QCoro::Task<json> post(QString path, std::optional<json> body = std::nullopt);
    QCoro::Task<json> patch(QString path, json body);
    // DELETE ("delete" is a C++ keyword).
    QCoro::Task<json> del(QString path, json query = nullptr);
    // The bytes of a 200 answer. No time limit and no refresh-and-resend; a
    // failure to reach the server is thrown as NetworkException.
    QCoro::Task<QByteArray> download(QString path, json query = nullptr);
    // As download, but the body is written to `filePath` as it arrives, not
    // held. The file appears under that name only once the whole body is in;
    // after any failure there is none (an older file of that name stays as
    // it was). A file that cannot be written fails with ApiException "error".
    QCoro::Task<> downloadToFile(QString path, json query, QString filePath);

    // The open event stream "/api/events", its body unread; the caller owns
    // the reply. No time limit and no refresh-and-resend. A status other than
    // 200 throws ApiException "events"; a failure to reach the server is
    // thrown as NetworkException.
    QCoro::Task<QNetworkReply *> openEvents();
    // Sends one file as multipart "file" to the client's media library and
    // gives the server's record of it; onProgress gets the share of the
    // file's bytes handed on (when length is above 0). No time limit and no
    // refresh-and-resend. A failure to reach the server or to read the file
    // throws ApiException "offline".
    QCoro::Task<MediaItem> upload(std::unique_ptr<QIODevice> stream, QString clientId, QString filename, qint64 length,
                                  QString mime, std::function<void(double)> onProgress);

    // JSON from UTF-8 text (null for an empty text); long texts are decoded on
    // a worker thread. Malformed text throws json::parse_error.
    static QCoro::Task<json> decodeJson(QByteArray utf8);

    struct SendOptions {
        std::optional<json> body;
        json query;
        bool retry = true;
        // Sign-in calls: no fresh-access step, no "Authorization", no refresh.
        bool anonymous = false;
    };
    QCoro::Task<json> _send(QByteArray method, QString path, SendOptions options);
    // The steps of _send up to a 2xx answer; gives its body undecoded.
    QCoro::Task<QByteArray> _sendForBody(QByteArray method, QString path, SendOptions options);
    // Whether a text is long enough to be decoded off the event loop.
    static bool _decodesOffLoop(const QByteArray &utf8);
    // JSON from UTF-8 text on the calling thread; null for an empty text.
    static json _parse(const QByteArray &utf8);

    // The ApiException of a non-2xx answer; runs the signed-out notice for a
    // 401 whose code is "signed_out".
    ApiException _error(int status, const QByteArray &body);

    // Whether requests carry the tokens: a refresh token is held, the server
    // has not ended the session, and the tokens belong to this address.
    bool isAuthorised();

    // Token machinery.
    QCoro::Task<> _ensureFreshAccess();
    QCoro::Task<bool> refreshSession();
    QCoro::Task<bool> _doRefresh();

    // Sign-in calls. None of them sends "Authorization" or runs a refresh:
    // the address may be one the user has only just typed.
    QCoro::Task<ServerAuthInfo> authStatus();
    QCoro::Task<> signIn(QString password, QString email, bool setup, QString timeZone);
    QCoro::Task<SignInHandoff> startHandoff();
    // True once signed in, false while the browser sign-in is still pending.
    QCoro::Task<bool> claimHandoff(SignInHandoff handoff);
    // Never fails.
    QCoro::Task<> signOut();
    // Aborts the sign-in calls still under way (they fail as unreachable):
    // the user has left the address they went to.
    void abandonSignInCalls();

    // Building blocks for the streamed calls.
    struct Answer {
        int status = 0;
        QByteArray body;
    };
    // none: no limit until the headers, then the stall rule; headers: the
    // timeout for the headers, then the stall rule and the body deadline;
    // whole: the timeout for everything; idle: only the stall rule, from the
    // start.
    enum class Limit { none, headers, whole, idle };
    // Awaits a started reply and takes ownership of it. Throws ApiException
    // "timeout" when the limit runs out and NetworkException when the server
    // cannot be reached or the connection breaks.
    // Throws ApiException "too_large" (with the answer's status) past `cap`
    // bytes, and "timeout" when the body stalls or misses its deadline.
    // With a `file`, the body of a 200 answer is written there instead of
    // being held (Answer.body stays empty); other answers are held as usual.
    static QCoro::Task<Answer> _exchange(QNetworkReply *reply, Limit limit,
                                         std::chrono::milliseconds timeout = requestTimeout,
                                         qint64 cap = maxAnswerBytes, QIODevice *file = nullptr);
    // Waits until the reply has its status and headers or has finished; false
    // when the timeout (negative: none) ran out first.
    static QCoro::Task<bool> _waitForHeaders(QNetworkReply *reply, std::chrono::milliseconds timeout);
    static bool _isTransportError(QNetworkReply::NetworkError error);
    QNetworkRequest _request(const QUrl &url, bool withAuthorization) const;

signals:
    // The server ended the session: a refresh answered 401 (tokens already
    // cleared) or an answer 401 with the code "signed_out" (tokens kept).
    void signedOut();
    // The server answered a request with success: it can be reached.
    void answered();

private:
    bool _authorised() const;
    void _reportSignedOut();
    QNetworkReply *_start(const QByteArray &method, const QNetworkRequest &request, const QByteArray *body);

    QString _baseUrl;
    TokenStore *_tokens;
    mutable QNetworkAccessManager *_httpClient;
    async::SingleFlight<bool> _refreshInFlight;
    // The tokens the server has ended the session of (by their store's
    // generation); they are sent nowhere until a sign-in replaces them.
    std::optional<quint64> _endedTokens;
    bool _sessionEnded() const;
    QList<QPointer<QNetworkReply>> _signInReplies;
};

template <typename T>
QCoro::Task<T> ApiClient::getAndRead(QString path, json query, std::function<T(json)> read) {
    SendOptions options;
    options.query = std::move(query);
    QByteArray method("GET");
    const QByteArray body = co_await _sendForBody(std::move(method), std::move(path), std::move(options));
    if (!_decodesOffLoop(body))
        co_return read(_parse(body));
    async::OffThread<T> work([body, read] { return read(_parse(body)); });
    co_return co_await work;
}
