/*
 * Runs a scripted HTTP/1.1 server on Qt's event loop. Bytes from a socket collect in its
 * Connection's buffer; _onData cuts complete requests out of it with _parseOne, and _dispatch
 * records each one, asks _answer for a scripted Response and hands that to _write, at once or
 * after a delay. A Connection's busy flag holds back further requests until the current answer is
 * finished, and its closed flag tells late timers and slots to leave the socket alone. The static
 * Response makers only set fields; _dispatch and _write turn those into stalls, drops, cut bodies
 * and open streams.
 */
#include "support/fake_server.h"

#include <QBuffer>
#include <QHostAddress>
#include <QImage>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

namespace fake {

namespace {

// Codes without an entry still get a non-empty phrase, so the status line keeps its three parts.
QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 201:
        return "Created";
    case 202:
        return "Accepted";
    case 204:
        return "No Content";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 304:
        return "Not Modified";
    case 307:
        return "Temporary Redirect";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 409:
        return "Conflict";
    case 410:
        return "Gone";
    case 413:
        return "Payload Too Large";
    case 415:
        return "Unsupported Media Type";
    case 422:
        return "Unprocessable Entity";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    case 502:
        return "Bad Gateway";
    case 503:
        return "Service Unavailable";
    case 504:
        return "Gateway Timeout";
    default:
        return "Status";
    }
}

// Plus signs are replaced before percent-decoding, so an encoded plus survives: "a+b%2Bc" becomes
// "a b+c". The other order would turn both into spaces.
QString formDecode(QByteArray part) {
    part.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(part));
}

// Returns the first match in list order, or null. The pointer leads into the caller's list, so it
// holds only as long as that list is neither changed nor destroyed.
const HeaderList::value_type *findHeader(const HeaderList &headers, QByteArrayView name) {
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return &h;
    }
    return nullptr;
}

// The value of a parameter such as name="file" in a header value.
QString headerParam(const QByteArray &value, const QByteArray &param) {
    const auto pieces = value.split(';');
    for (auto piece : pieces) {
        piece = piece.trimmed();
        // In form-data; name="file" the first piece has no '=' and is passed over; the second
        // splits at index 4 into name and "file", and the quotes come off below. The piece's name
        // is lower-cased before comparing, so param must be given in lower case.
        const int eq = piece.indexOf('=');
        if (eq < 0 || piece.left(eq).trimmed().toLower() != param)
            continue;
        QByteArray v = piece.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.mid(1, v.size() - 2);
        return QString::fromUtf8(v);
    }
    return {};
}

// Joins method and path into the key of the one-shot queues, for example "GET /items". enqueue and
// _answer must both build it here, or queued answers would not be found.
QString routeKey(const QByteArray &method, const QString &path) {
    return QString::fromLatin1(method) + QLatin1Char(' ') + path;
}

}  // namespace

// ---- Request ----

bool Request::hasHeader(QByteArrayView name) const { return findHeader(headers, name) != nullptr; }

QByteArray Request::header(QByteArrayView name) const {
    const auto *h = findHeader(headers, name);
    return h ? h->second : QByteArray();
}

QList<QByteArray> Request::headerNames() const {
    QList<QByteArray> names;
    for (const auto &h : headers)
        names << h.first.toLower();
    return names;
}

// Tells a missing key from one sent without a value, which queryValue alone cannot: both give an
// empty string there.
bool Request::hasQuery(const QString &key) const {
    for (const auto &q : query) {
        if (q.first == key)
            return true;
    }
    return false;
}

QString Request::queryValue(const QString &key) const {
    for (const auto &q : query) {
        if (q.first == key)
            return q.second;
    }
    return {};
}

// Collects repeated keys in the order sent: for "tag=a&tag=b" this gives a and b, while queryValue
// stops at a.
QStringList Request::queryValues(const QString &key) const {
    QStringList values;
    for (const auto &q : query) {
        if (q.first == key)
            values << q.second;
    }
    return values;
}

json Request::jsonBody() const {
    if (body.isEmpty())
        return nullptr;
    return json::parse(body.begin(), body.end());
}

// Splits the body at the boundary named in the Content-Type header. Without a boundary the list is
// empty, and a part whose header block or following delimiter is missing ends the parse, keeping
// the parts found before it.
QList<FormPart> Request::multipart() const {
    QList<FormPart> parts;
    const QString boundary = headerParam(header("content-type"), "boundary");
    if (boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary.toUtf8();
    qsizetype pos = body.indexOf(delimiter);
    while (pos >= 0) {
        pos += delimiter.size();
        // Two dashes right after a delimiter mark the closing one, so no further part follows.
        if (body.mid(pos, 2) == "--")
            break;
        if (body.mid(pos, 2) == "\r\n")
            pos += 2;
        const qsizetype headerEnd = body.indexOf("\r\n\r\n", pos);
        if (headerEnd < 0)
            break;
        // The line break before a delimiter belongs to the delimiter, not to the data. Searching
        // for both together keeps part.data free of a trailing "\r\n", while line breaks inside
        // the data stay.
        const qsizetype next = body.indexOf("\r\n" + delimiter, headerEnd + 4);
        if (next < 0)
            break;
        FormPart part;
        for (const auto &line : body.mid(pos, headerEnd - pos).split('\n')) {
            // Splitting at '\n' leaves a '\r' at the end of each line; trimming takes it off.
            const QByteArray l = line.trimmed();
            const int colon = l.indexOf(':');
            if (colon > 0)
                part.headers.append({l.left(colon).trimmed(), l.mid(colon + 1).trimmed()});
        }
        if (const auto *cd = findHeader(part.headers, "content-disposition")) {
            part.name = headerParam(cd->second, "name");
            part.filename = headerParam(cd->second, "filename");
        }
        if (const auto *ct = findHeader(part.headers, "content-type"))
            part.contentType = ct->second;
        part.data = body.mid(headerEnd + 4, next - headerEnd - 4);
        parts << part;
        // Steps over the line break only, so that pos stands on the next delimiter, as the top of
        // the loop expects.
        pos = next + 2;
    }
    return parts;
}

// ---- Response ----

Response Response::ofJson(int status, const json &body) {
    Response r;
    r.status = status;
    r.header("Content-Type", "application/json; charset=utf-8");
    r.body = QByteArray::fromStdString(body.dump());
    return r;
}

Response Response::ofText(int status, QByteArray body, QByteArray contentType) {
    Response r;
    r.status = status;
    r.header("Content-Type", std::move(contentType));
    r.body = std::move(body);
    return r;
}

Response Response::picture(QColor fill, int side) {
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(fill);
    QByteArray png;
    // The image is encoded in memory: the buffer writes into png, so no file is touched.
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return ofText(200, png, "image/png");
}

Response Response::empty(int status) {
    Response r;
    r.status = status;
    return r;
}

Response Response::error(int status, const QString &code, const QString &message) {
    // Starting from an object rather than a null value makes an error without code and message
    // come out as {"error": {}}.
    json err = json::object();
    if (!code.isEmpty())
        err["code"] = code.toStdString();
    if (!message.isEmpty())
        err["message"] = message.toStdString();
    return ofJson(status, json{{"error", err}});
}

Response Response::stalled() {
    Response r;
    r.stall = true;
    return r;
}

Response Response::dropped() {
    Response r;
    r.drop = true;
    return r;
}

// The body is given whole here; _write announces its full length and then sends half of it.
Response Response::cut(int status, QByteArray body) {
    Response r = ofText(status, std::move(body), "application/json");
    r.cutBody = true;
    return r;
}

Response Response::stream(int status) {
    Response r;
    r.status = status;
    r.eventStream = true;
    r.header("Content-Type", "text/event-stream");
    r.header("Cache-Control", "no-cache");
    return r;
}

Response Response::drip(int ms, int status) {
    Response r;
    r.status = status;
    r.dripMs = ms;
    r.header("Content-Type", "application/json");
    return r;
}

Response Response::endlessBody(QByteArray fill, QByteArray contentType, int status) {
    Response r = ofText(status, std::move(fill), std::move(contentType));
    r.endless = true;
    return r;
}

// ---- FakeServer ----

struct FakeServer::Connection {
    int id = 0;
    // Becomes null when Qt deletes the socket, which can happen while this record is still in use.
    QPointer<QTcpSocket> socket;
    // Bytes received but not yet consumed by _parseOne; may hold part of a request or several.
    QByteArray buffer;
    bool busy = false;    // an answer is pending on this connection
    bool stream = false;  // an event stream is open on it
    // Once set it stays set; a client that comes back gets a new Connection.
    bool closed = false;
};

FakeServer::FakeServer(QObject *parent) : QObject(parent) {}

// Closing here aborts the sockets while the Connection records still exist. The sockets are owned
// through _server and are deleted only after this class's members are gone, so their slots must
// have nothing left to report by then.
FakeServer::~FakeServer() { close(); }

// A server that is already listening keeps its port and reports success, whatever port is asked
// for. After a failed attempt _port keeps its earlier value.
bool FakeServer::listen(quint16 port) {
    if (_server && _server->isListening())
        return true;
    if (!_server) {
        _server = new QTcpServer(this);
        connect(_server, &QTcpServer::newConnection, this, &FakeServer::_accept);
    }
    if (!_server->listen(QHostAddress::LocalHost, port))
        return false;
    _port = _server->serverPort();
    return true;
}

// Takes the port of the last successful listen, so a url() handed out before close() works again.
// If there was none, _port is 0 and a free port is picked.
bool FakeServer::relisten() { return listen(_port); }

void FakeServer::close() {
    if (_server)
        _server->close();
    for (auto &c : _connections) {
        // Set before the abort, so that slots and timers running from here on already see the
        // connection as finished.
        c->closed = true;
        if (c->socket)
            c->socket->abort();
    }
    // Connections stay allocated until the server goes: pending timers may
    // still look at them.
}

bool FakeServer::isListening() const { return _server && _server->isListening(); }

quint16 FakeServer::port() const { return _port; }

QString FakeServer::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(_port); }

// An exact route is one that is neither a prefix nor has a pattern; the comparison skips the other
// kinds, which share the same list. A replaced handler keeps the place of the old one, and that
// place matters because _answer takes the first exact match.
void FakeServer::on(const QByteArray &method, const QString &path, Handler handler) {
    for (auto &r : _routes) {
        if (!r.prefix && r.pattern.pattern().isEmpty() && r.method == method && r.path == path) {
            r.handler = std::move(handler);
            return;
        }
    }
    _routes.push_back(Route{method, path, false, {}, std::move(handler)});
}

void FakeServer::on(const QByteArray &method, const QString &path, Response response) {
    // The lambda keeps its own copy and returns a fresh one per request, so the route can answer
    // any number of times, unlike an enqueued response.
    on(method, path, [response](const Request &) { return response; });
}

void FakeServer::onPrefix(const QByteArray &method, const QString &prefix, Handler handler) {
    _routes.push_back(Route{method, prefix, true, {}, std::move(handler)});
}

void FakeServer::onMatch(const QByteArray &method, const QRegularExpression &pattern, Handler handler) {
    _routes.push_back(Route{method, {}, false, pattern, std::move(handler)});
}

void FakeServer::enqueue(const QByteArray &method, const QString &path, Response response) {
    _queued[routeKey(method, path)].push_back(std::move(response));
}

void FakeServer::setFallback(Handler handler) { _fallback = std::move(handler); }

void FakeServer::resetRoutes() {
    _routes.clear();
    _queued.clear();
    _fallback = nullptr;
}

// The method "*" counts requests of any method here, as it does for routes. The result holds
// copies, so it outlives a later clear().
QList<Request> FakeServer::requestsTo(const QByteArray &method, const QString &path) const {
    QList<Request> found;
    for (const auto &r : _requests) {
        if ((method == "*" || r.method == method) && r.path == path)
            found << r;
    }
    return found;
}

int FakeServer::countOf(const QByteArray &method, const QString &path) const {
    return int(requestsTo(method, path).size());
}

// qWaitFor processes events while it waits, which is what lets a server in the same thread accept
// and parse. The count includes requests recorded before the call; use clear() first to wait for
// new ones only.
bool FakeServer::waitForRequests(int n, int timeoutMs) {
    return QTest::qWaitFor([&] { return _requests.size() >= n; }, timeoutMs);
}

void FakeServer::clear() { _requests.clear(); }

// Walks the connections in the order they were accepted, and this gives streams their index.
// Indexes move down when an earlier stream ends: after stream 0 of three closes, the former stream
// 1 is stream 0.
QList<FakeServer::Connection *> FakeServer::_openStreams() const {
    QList<Connection *> open;
    for (const auto &c : _connections) {
        if (c->stream && !c->closed && c->socket)
            open << c.get();
    }
    return open;
}

int FakeServer::streamCount() const { return int(_openStreams().size()); }

bool FakeServer::waitForStreams(int n, int timeoutMs) {
    return QTest::qWaitFor([&] { return streamCount() >= n; }, timeoutMs);
}

void FakeServer::push(const QByteArray &bytes) {
    for (int i = 0; i < streamCount(); ++i)
        push(i, bytes);
}

void FakeServer::push(int stream, const QByteArray &bytes) {
    const auto open = _openStreams();
    // Empty input is refused because a chunk of size zero would mark the end of the body.
    if (stream < 0 || stream >= open.size() || bytes.isEmpty())
        return;
    QTcpSocket *s = open[stream]->socket;
    // Frames the bytes as one HTTP chunk with its size in hexadecimal: 26 bytes are sent as "1a",
    // a line break, the bytes and another line break.
    s->write(QByteArray::number(bytes.size(), 16) + "\r\n" + bytes + "\r\n");
    s->flush();
}

void FakeServer::pushEvent(const QString &name, const json &data) {
    push("event: " + name.toUtf8() + "\ndata: " + QByteArray::fromStdString(data.dump()) + "\n\n");
}

void FakeServer::endStreams() {
    for (auto *c : _openStreams()) {
        // The zero-size chunk completes the body, so the connection stays usable. With busy
        // cleared, _onData can then take up a request that arrived while the stream was open.
        c->socket->write("0\r\n\r\n");
        c->socket->flush();
        c->stream = false;
        c->busy = false;
        _onData(c);
    }
}

void FakeServer::abortStreams() {
    for (auto *c : _openStreams())
        _drop(c);
}

void FakeServer::_accept() {
    // One newConnection signal may stand for several waiting sockets, so the queue is emptied.
    while (QTcpSocket *socket = _server->nextPendingConnection()) {
        auto c = std::make_unique<Connection>();
        c->id = ++_connectionsOpened;
        c->socket = socket;
        // The slots below keep this raw pointer. It stays valid because _connections owns the
        // record on the heap and drops no entry before the server is destroyed; growth of the
        // vector moves only the owning pointers.
        Connection *raw = c.get();
        _connections.push_back(std::move(c));
        connect(socket, &QTcpSocket::readyRead, this, [this, raw] {
            if (!raw->closed && raw->socket) {
                raw->buffer += raw->socket->readAll();
                _onData(raw);
            }
        });
        connect(socket, &QTcpSocket::disconnected, this, [raw] { raw->closed = true; });
    }
}

// Handles buffered requests one after another until one is incomplete, an answer is still pending
// or the connection is closed. Whoever clears busy later has to call this again, since no new data
// may arrive to trigger it.
void FakeServer::_onData(Connection *c) {
    while (!c->busy && !c->closed && _parseOne(c)) {}
}

// Takes one complete request off the buffer and dispatches it. False means that more bytes are
// needed or the connection was dropped. An incomplete request leaves the buffer untouched and is
// parsed again from its start when more data comes, so nothing may be removed before the whole
// body is there.
bool FakeServer::_parseOne(Connection *c) {
    const qsizetype headerEnd = c->buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return false;
    const QList<QByteArray> lines = c->buffer.left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    if (requestLine.size() < 3) {
        _drop(c);
        return false;
    }
    Request request;
    request.connection = c->id;
    request.method = requestLine[0];
    request.target = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const int colon = line.indexOf(':');
        if (colon > 0)
            request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
    }

    qsizetype pos = headerEnd + 4;
    if (request.header("transfer-encoding").toLower().contains("chunked")) {
        QByteArray body;
        for (;;) {
            const qsizetype lineEnd = c->buffer.indexOf("\r\n", pos);
            if (lineEnd < 0)
                return false;
            bool ok = false;
            // The size is hexadecimal and may be followed by extensions after a semicolon, which
            // are ignored. For "5\r\nhello\r\n0\r\n\r\n" the first round reads 5, takes hello and
            // moves 7 bytes on, past its line break; the second reads 0 and ends the body.
            const qsizetype size = c->buffer.mid(pos, lineEnd - pos).split(';').value(0).trimmed().toLongLong(&ok, 16);
            if (!ok) {
                _drop(c);
                return false;
            }
            pos = lineEnd + 2;
            if (size == 0) {
                // Skip trailers up to the empty line.
                const qsizetype end = c->buffer.indexOf("\r\n", pos);
                if (end < 0)
                    return false;
                pos = end + 2;
                break;
            }
            if (c->buffer.size() < pos + size + 2)
                return false;
            body += c->buffer.mid(pos, size);
            pos += size + 2;
        }
        request.body = body;
    } else {
        // A missing length converts to 0, so a request without a body ends right after its
        // headers.
        const qsizetype length = request.header("content-length").toLongLong();
        if (c->buffer.size() < pos + length)
            return false;
        request.body = c->buffer.mid(pos, length);
        pos += length;
    }
    // Removes exactly this request; what remains is the beginning of the next one.
    c->buffer.remove(0, pos);

    const qsizetype q = request.target.indexOf('?');
    request.rawPath = q < 0 ? request.target : request.target.left(q);
    request.rawQuery = q < 0 ? QByteArray() : request.target.mid(q + 1);
    // For the target "/a%20b?x=1" rawPath is "/a%20b", path is "/a b" and rawQuery is "x=1". A
    // plus sign in the path stays as it is; only the query uses form decoding.
    request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(request.rawPath));
    if (!request.rawQuery.isEmpty()) {
        for (const auto &pair : request.rawQuery.split('&')) {
            const int eq = pair.indexOf('=');
            if (eq < 0)
                request.query.append({formDecode(pair), QString()});
            else
                request.query.append({formDecode(pair.left(eq)), formDecode(pair.mid(eq + 1))});
        }
    }
    _dispatch(c, std::move(request));
    return true;
}

// Looks in a fixed order: one-shot answers for the request's method, one-shot answers for "*",
// exact routes, then prefixes and patterns from the newest back, and last the fallback or a 404.
// Among exact routes the earliest registered match wins, even when it is a "*" route and a later
// one names the method.
Response FakeServer::_answer(const Request &request) {
    for (const QByteArray &method : {request.method, QByteArray("*")}) {
        auto it = _queued.find(routeKey(method, request.path));
        if (it != _queued.end() && !it->empty()) {
            Response r = std::move(it->front());
            it->pop_front();
            return r;
        }
    }
    auto methodMatches = [&](const Route &r) { return r.method == "*" || r.method == request.method; };
    for (const auto &r : _routes) {
        if (!r.prefix && r.pattern.pattern().isEmpty() && methodMatches(r) && r.path == request.path)
            return r.handler(request);
    }
    for (auto it = _routes.rbegin(); it != _routes.rend(); ++it) {
        if (!methodMatches(*it))
            continue;
        if (it->prefix && request.path.startsWith(it->path))
            return it->handler(request);
        if (!it->pattern.pattern().isEmpty() && it->pattern.match(request.path).hasMatch())
            return it->handler(request);
    }
    if (_fallback)
        return _fallback(request);
    return Response::error(404, QStringLiteral("not_found"), QStringLiteral("No route for this request."));
}

void FakeServer::_dispatch(Connection *c, Request request) {
    // Recorded before the handler runs, so a handler that looks at requests() already finds the
    // current one.
    _requests.append(request);
    c->busy = true;
    const Response response = _answer(request);
    emit requestReceived();
    // The handler or a slot of requestReceived may have closed the server or dropped the
    // connection, so the state is checked again before writing.
    if (c->closed || !c->socket)
        return;
    if (response.drop) {
        _drop(c);
        return;
    }
    if (response.stall)
        return;  // busy until the server closes
    if (response.delayMs > 0) {
        // With the socket as context the timer is cancelled when the socket is deleted; the check
        // inside covers one that still exists but was closed during the delay.
        QPointer<QTcpSocket> socket = c->socket;
        QTimer::singleShot(response.delayMs, socket.data(), [this, c, socket, request, response] {
            if (socket && !c->closed)
                _write(c, request, response);
        });
        return;
    }
    _write(c, request, response);
}

void FakeServer::_write(Connection *c, const Request &request, const Response &response) {
    QByteArray out = "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + reasonPhrase(response.status) + "\r\n";
    for (const auto &h : response.headers)
        out += h.first + ": " + h.second + "\r\n";
    const bool close = response.closeAfter || request.header("connection").toLower() == "close";
    // Exactly one way of marking the body's length is chosen here. Streams and endless bodies have
    // no known length and go out in chunks; otherwise a scripted announcedLength comes before a
    // header set on the response, and the body's real size is the last resort.
    if (response.eventStream || response.endless) {
        if (!findHeader(response.headers, "transfer-encoding"))
            out += "Transfer-Encoding: chunked\r\n";
    } else if (response.dripMs > 0) {
        // A length far above what will be sent keeps the client waiting for more: at one byte
        // every 10 ms it would take 10,000 seconds to fill.
        out += "Content-Length: 1000000\r\n";
    } else if (response.announcedLength >= 0) {
        out += "Content-Length: " + QByteArray::number(response.announcedLength) + "\r\n";
    } else if (!findHeader(response.headers, "content-length")) {
        out += "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n";
    }
    if (close)
        out += "Connection: close\r\n";
    out += "\r\n";

    QTcpSocket *s = c->socket;
    if (response.eventStream) {
        s->write(out);
        s->flush();
        // Returns with busy still set, so requests sent on this connection wait until endStreams.
        c->stream = true;
        return;
    }
    if (response.dripMs > 0) {
        s->write(out);
        s->flush();
        // Owned by the socket, so the timer goes when the socket does.
        auto *timer = new QTimer(s);
        connect(timer, &QTimer::timeout, s, [this, c, s] {
            if (c->closed)
                return;
            s->write(" ");
            s->flush();
            ++_bytesStreamed;
        });
        timer->start(response.dripMs);
        return;
    }
    if (response.endless) {
        s->write(out);
        QByteArray chunk = response.body;
        // Repeats the fill until a chunk has at least 65536 bytes, so a short fill does not mean
        // tiny writes: "abc" grows to 65538. An empty fill is replaced by spaces, without which
        // the loop would not end.
        while (chunk.size() < 65536)
            chunk += response.body.isEmpty() ? QByteArray(" ") : response.body;
        const QByteArray framed = QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n";
        // Tops the socket up whenever the peer has taken what was written.
        auto topUp = [this, c, s, framed, size = chunk.size()] {
            // The socket buffers what it cannot send yet, so writing without a limit would fill
            // memory and never return. Refilling stops once four frames are waiting and goes on
            // from bytesWritten.
            while (!c->closed && s->state() == QAbstractSocket::ConnectedState &&
                   s->bytesToWrite() < 4 * framed.size()) {
                s->write(framed);
                _bytesStreamed += size;
            }
        };
        connect(s, &QTcpSocket::bytesWritten, s, topUp);
        topUp();
        return;
    }
    if (response.cutBody) {
        // An 11-byte body is announced as 11 but only 5 bytes are sent, so the client can notice
        // the loss.
        s->write(out + response.body.left(response.body.size() / 2));
        s->flush();
        c->closed = true;
        s->disconnectFromHost();
        return;
    }
    s->write(out + response.body);
    s->flush();
    if (close) {
        c->closed = true;
        // Unlike abort, this lets the bytes already written go out before the connection closes.
        s->disconnectFromHost();
        return;
    }
    // After a direct write the loop in _onData carries on by itself, but after a delayed one no
    // loop is running; the timer below restarts it in both cases.
    c->busy = false;
    // A pipelined request may already wait in the buffer.
    QTimer::singleShot(0, s, [this, c] { _onData(c); });
}

// Aborts without sending what is still buffered. The flags change first, so slots that run during
// the abort find the connection closed.
void FakeServer::_drop(Connection *c) {
    c->closed = true;
    c->stream = false;
    if (c->socket)
        c->socket->abort();
}

}  // namespace fake
