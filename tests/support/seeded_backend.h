#pragma once

// A small in-memory scheduling server installed on a FakeServer: sign-in and
// token refresh, clients and accounts, posts with paging and version checks,
// the event stream, presence, media uploads and generated media files. The
// data is laid out around "now" from a fixed seed, so two backends made with
// the same seed and the same moment hold the same data.

#include "base/instant.h"
#include "base/json.h"
#include "support/fake_server.h"
#include "support/seeded_util.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QRegularExpressionMatch>
#include <QSet>
#include <QSize>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace fake {

struct SeedOptions {
    // The development password; any email signs in with it. Not a secret:
    // the seeded server holds made-up data and listens on 127.0.0.1 only.
    static constexpr auto defaultPassword = "marrowby";

    QString password = QString::fromLatin1(defaultPassword);
    quint32 seed = 20250301;
    // The moment the data is laid out around; the current time when unset.
    std::optional<Instant> now;
    // Lifetime of an access token.
    int accessTokenSeconds = 15 * 60;
    // Claims answered 202 before a hand-off that was approved in the
    // browser page is answered with the tokens.
    int handoffPendingClaims = 2;
    // How long "publishing" lasts before a post is published (or fails);
    // negative: it stays "publishing".
    int publishDelayMs = -1;
    // How often due scheduled posts start publishing; 0: never.
    int schedulerIntervalMs = 0;
    // A server without an owner yet: status says so and setup is accepted once.
    bool setupRequired = false;
    // The browser hand-off is offered.
    bool clerk = true;
    // How many posts to hold: the usual mix of statuses, in the same
    // proportions, laid across the window a sync fetches; 0 keeps the small
    // default set.
    int posts = 0;
    // The least number of posts a page holds, whatever `limit` asks for, so
    // that a client's page cap still reaches every post of a large store;
    // 0: `limit` alone decides.
    int pageFloor = 0;
};

// The page floor at which a client that fetches at most 25 pages of 200
// still reaches all of `posts` (0 while 25 such pages hold them).
inline int pageFloorFor(int posts) { return posts <= 24 * 200 ? 0 : (posts + 23) / 24; }

class SeededBackend : public QObject {
public:
    SeededBackend(FakeServer &server, SeedOptions options);

    const SeedOptions &options() const { return _options; }
    // The moment the seeded data was laid out around.
    Instant seededAt() const { return _seededAt; }

    // Snapshots of what the server holds, as the server would answer them.
    json clients() const;
    json accounts() const;
    json posts() const;  // by sort time, then id
    std::optional<json> post(const QString &id) const;
    json mediaLibrary(const QString &clientId) const;

    // Makes every access token stale, so the next request is answered 401
    // and the client has to refresh.
    void expireAccessTokens();
    int sessionCount() const { return int(_sessions.size()); }
    // The state of the last accepted heartbeat ("" before any).
    QString presenceState() const { return _presence; }

    // Starts publishing every scheduled post that is due (what the scheduler
    // timer does).
    void publishDuePosts();

    // For the areas' own route files (seeded_<area>.cpp): add routes, and
    // read or change what the server holds.
    using Body = std::function<Response(const Request &, const QRegularExpressionMatch &)>;
    // Routes a method and a path pattern (anchored) to a body; an authorised
    // route answers 401 without a valid access token. A body may throw
    // HttpError (support/seeded_util.h).
    void route(const QByteArray &method, const QString &pattern, bool authorised, Body body);
    FakeServer &server() { return _server; }
    std::vector<json> &clientRecords() { return _clients; }
    std::vector<json> &accountRecords() { return _accounts; }
    std::map<std::string, json> &postRecords() { return _posts; }
    // The email of the request's session, or "" without a valid one.
    QString sessionEmail(const Request &request) {
        const Session *s = _sessionOf(request);
        return s ? s->email : QString();
    }
    // The id of the request's session, or "" without a valid one.
    QString sessionId(const Request &request) {
        const Session *s = _sessionOf(request);
        return s ? s->id : QString();
    }
    // Sends a live event with {"id": id} to every open event stream.
    void announce(const QString &event, const QString &id) { _announce(event, id); }

    // Who a session is: staff unless `roleForEmail` names the email a client
    // login when it signs in (the hook may refuse it by throwing HttpError).
    struct SessionRole {
        QString role = QStringLiteral("owner");
        QString clientId;  // a client login's client
        QString name = QStringLiteral("Robin Avery");
    };
    std::function<std::optional<SessionRole>(const QString &email)> roleForEmail;
    // The role of the request's session (staff without a valid one).
    SessionRole sessionRole(const Request &request) {
        const Session *s = _sessionOf(request);
        return s ? s->role : SessionRole();
    }
    bool isClientLogin(const Request &request) { return sessionRole(request).role == QLatin1String("client"); }
    // A 403 for a client login on the agency's own pages.
    void requireStaff(const Request &request) {
        if (isClientLogin(request))
            throw HttpError{403, QStringLiteral("forbidden"), QStringLiteral("Only your agency's team can do this.")};
    }
    // Ends every session signed in with the email.
    void endSessionsOf(const QString &email) {
        std::erase_if(_sessions, [&](const Session &s) { return s.email == email; });
    }

private:
    struct Session {
        QString id;
        QString email;
        QString accessToken;
        QString refreshToken;
        Instant accessExpires;
        SessionRole role;
    };
    struct Handoff {
        QString id;
        QString code;
        QString challenge;
        QString device;
        int claims = 0;
        bool approved = false;
        QString email;
        Instant expires;
    };
    struct StoredFile {
        QByteArray bytes;
        QByteArray contentType;
    };
    void _seed();
    void _install();

    // Sign-in.
    Session *_sessionOf(const Request &request);
    json _newSession(const QString &email);
    json _tokensOf(const Session &session) const;
    Response _login(const Request &request);
    Response _setup(const Request &request);
    Response _refresh(const Request &request);
    Response _startHandoff(const Request &request);
    Response _handoffPage(const QString &id);
    Response _approveHandoff(const QString &id, const Request &request);
    Response _claimHandoff(const QString &id, const Request &request);

    // Posts.
    Response _listPosts(const Request &request, const QString &ownClient) const;
    Response _createPost(const Request &request);
    Response _patchPost(const QString &id, const Request &request);
    Response _transition(const QString &id, const QString &step, const Request &request);
    Response _deletePost(const QString &id, const Request &request);
    json &_postFor(const QString &id);
    void _checkVersion(const json &post, const json &version) const;
    json _targetsFrom(const json &post, const json &list, const QString &clientId);
    json _mediaFrom(const json &list, const QString &clientId) const;
    void _touch(json &post);
    void _startPublishing(const QString &id, bool created = false);
    void _finishPublishing(const QString &id);
    void _announce(const QString &event, const QString &id);
    std::optional<Instant> _nextSlot(const QString &clientId) const;

    // Clients, media.
    const json *_client(const QString &id) const;
    const json *_account(const QString &id) const;
    json _withAvatar(json object) const;
    Response _upload(const QString &clientId, const Request &request);
    Response _mediaFile(const QString &key);

    FakeServer &_server;
    SeedOptions _options;
    Instant _seededAt;
    QString _password;
    bool _setupRequired = false;

    std::vector<json> _clients;
    std::vector<json> _accounts;
    std::map<std::string, json> _posts;
    std::map<std::string, std::vector<json>> _media;  // client id -> library, newest first
    QHash<QString, QByteArray> _avatarKeys;           // client or account id -> media key
    QHash<QString, StoredFile> _files;                // uploaded files by key
    QHash<QString, QSize> _drawable;                  // seeded keys, drawn on demand
    QHash<QString, QByteArray> _drawn;

    std::vector<Session> _sessions;
    std::map<QString, Handoff> _handoffs;
    QString _presence;
    int _counter = 0;
    QTimer _scheduler;
};

// Each area's endpoints and seeded data, one file each (seeded_<area>.cpp);
// the backend calls them once its own routes are in place.
void installComposerRoutes(SeededBackend &backend);
void installInboxRoutes(SeededBackend &backend);
void installActivityRoutes(SeededBackend &backend);
void installClientsRoutes(SeededBackend &backend);
void installSettingsRoutes(SeededBackend &backend);
void installCostsRoutes(SeededBackend &backend);

// Installs the backend's routes on the server (exact routes the caller adds
// later still win over them). The backend belongs to the server.
SeededBackend *installSeededBackend(FakeServer &server, SeedOptions options = {});

}  // namespace fake
