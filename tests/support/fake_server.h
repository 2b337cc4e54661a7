#pragma once

// An HTTP/1.1 server for tests, in-process and bound to 127.0.0.1 only. It
// records every request and answers from scripted routes; it can stall, drop
// a connection, cut a body short and hold event streams open for pushes.

#include "base/json.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class QTcpServer;
class QTcpSocket;

namespace fake {

using HeaderList = QList<std::pair<QByteArray, QByteArray>>;

// One part of a multipart/form-data body.
struct FormPart {
    HeaderList headers;
    QString name;
    QString filename;
    QByteArray contentType;
    QByteArray data;
};

struct Request {
    QByteArray method;
    QByteArray target;   // the request target as sent, query included
    QString path;        // percent-decoded path
    QByteArray rawPath;  // path as sent
    QByteArray rawQuery;
    QList<std::pair<QString, QString>> query;  // form-decoded, in order
    HeaderList headers;                        // in order, names as sent
    QByteArray body;                           // de-chunked
    int connection = 0;                        // which connection carried it

    bool hasHeader(QByteArrayView name) const;
    // The first header of that name (case-insensitive), or an empty array.
    QByteArray header(QByteArrayView name) const;
    // Header names in the order sent, lower-cased.
    QList<QByteArray> headerNames() const;
    bool hasQuery(const QString &key) const;
    QString queryValue(const QString &key) const;
    QStringList queryValues(const QString &key) const;
    // The body parsed as JSON (throws on malformed text); null when empty.
    json jsonBody() const;
    QList<FormPart> multipart() const;
};

struct Response {
    int status = 200;
    HeaderList headers;
    QByteArray body;

    int delayMs = 0;              // wait this long before the status line
    bool stall = false;           // never answer (until the server closes)
    bool drop = false;            // close the connection instead of answering
    bool cutBody = false;         // send headers and half the body, then close
    bool eventStream = false;     // hold the answer open; see FakeServer::push
    bool closeAfter = false;      // "Connection: close" after this answer
    int dripMs = 0;               // headers, then one body byte every dripMs, never ending
    bool endless = false;         // headers, then body bytes as fast as they are taken, never ending
    qint64 announcedLength = -1;  // a Content-Length to send instead of the body's own

    Response &header(QByteArray name, QByteArray value) {
        headers.append({std::move(name), std::move(value)});
        return *this;
    }
    Response &delayed(int ms) {
        delayMs = ms;
        return *this;
    }

    static Response ofJson(int status, const json &body);
    static Response ofText(int status, QByteArray body, QByteArray contentType = "text/plain");
    // A small grey PNG, for the thumbnails and photos a view loads.
    static Response picture(QColor fill = Qt::gray, int side = 8);
    static Response empty(int status = 204);
    // {"error": {"code": code, "message": message}}; members left out when empty.
    static Response error(int status, const QString &code = {}, const QString &message = {});
    static Response stalled();
    static Response dropped();
    static Response cut(int status, QByteArray body);
    static Response stream(int status = 200);
    // A JSON answer whose body never ends: a space every `ms`.
    static Response drip(int ms, int status = 200);
    // A chunked answer whose body never ends, `fill` repeated.
    static Response endlessBody(QByteArray fill, QByteArray contentType = "application/json", int status = 200);
};

class FakeServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<Response(const Request &)>;

    explicit FakeServer(QObject *parent = nullptr);
    ~FakeServer() override;

    // Listens on 127.0.0.1; port 0 picks a free one. Listening again after
    // close() without a port reuses the previous one.
    bool listen(quint16 port = 0);
    bool relisten();
    // Stops listening and closes every connection, like a server going down.
    void close();
    bool isListening() const;
    quint16 port() const;
    // "http://127.0.0.1:<port>", no trailing "/".
    QString url() const;

    // Routes. The method "*" matches any method. A later route for the same
    // method and exact path replaces the earlier one; exact paths win over
    // prefixes and patterns, which are tried newest first.
    void on(const QByteArray &method, const QString &path, Handler handler);
    void on(const QByteArray &method, const QString &path, Response response);
    void onPrefix(const QByteArray &method, const QString &prefix, Handler handler);
    void onMatch(const QByteArray &method, const QRegularExpression &pattern, Handler handler);
    // One-shot answers, used in order before any route of that method and path.
    void enqueue(const QByteArray &method, const QString &path, Response response);
    // The answer when nothing matches (by default 404 with an error object).
    void setFallback(Handler handler);
    // Removes routes, one-shot answers and the fallback.
    void resetRoutes();

    const QList<Request> &requests() const { return _requests; }
    QList<Request> requestsTo(const QByteArray &method, const QString &path) const;
    int countOf(const QByteArray &method, const QString &path) const;
    // Runs the event loop until at least n requests were recorded in total.
    bool waitForRequests(int n, int timeoutMs = 5000);
    // Forgets the recorded requests.
    void clear();

    // Event streams held open (answers made with Response::stream()).
    int streamCount() const;
    bool waitForStreams(int n, int timeoutMs = 5000);
    // Writes raw bytes to one open stream (index in opening order among the
    // open ones) or to all of them; each call is one separate write.
    void push(const QByteArray &bytes);
    void push(int stream, const QByteArray &bytes);
    // "event: name\ndata: <json>\n\n" to every open stream.
    void pushEvent(const QString &name, const json &data);
    // Ends every stream properly (last chunk) or breaks them off.
    void endStreams();
    void abortStreams();

    int connectionCount() const { return _connectionsOpened; }
    // Body bytes written by drip and endless answers so far.
    qint64 bytesStreamed() const { return _bytesStreamed; }

signals:
    void requestReceived();

private:
    struct Connection;
    struct Route {
        QByteArray method;
        QString path;
        bool prefix = false;
        QRegularExpression pattern;
        Handler handler;
    };

    void _accept();
    void _onData(Connection *c);
    bool _parseOne(Connection *c);
    void _dispatch(Connection *c, Request request);
    void _write(Connection *c, const Request &request, const Response &response);
    void _drop(Connection *c);
    Response _answer(const Request &request);
    QList<Connection *> _openStreams() const;

    QTcpServer *_server = nullptr;
    quint16 _port = 0;
    std::vector<std::unique_ptr<Connection>> _connections;
    int _connectionsOpened = 0;
    QList<Request> _requests;
    std::vector<Route> _routes;
    QHash<QString, std::deque<Response>> _queued;
    Handler _fallback;
    qint64 _bytesStreamed = 0;
};

}  // namespace fake
