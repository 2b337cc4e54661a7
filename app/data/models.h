#pragma once

#include "base/instant.h"
#include "base/json.h"

#include <QColor>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <stdexcept>

// The records the whole app passes around. They are plain values: build one
// from JSON (or with designated initialisers), then treat it as fixed and
// derive changes with copyWith where one exists. There is deliberately no
// operator==; compare the toJson output where a test needs to.

namespace models {

// The one failure of every fromJson: a missing or mistyped key (Type) or text
// that does not read as what it should be (Format). No record is made.
class ModelError : public std::runtime_error {
public:
    enum class Kind { Type, Format };
    ModelError(Kind kind, const std::string &message) : std::runtime_error(message), _kind(kind) {}
    Kind kind() const { return _kind; }

private:
    Kind _kind{};
};

// ISO-8601 text to an instant. Text without "Z" or an offset is device local
// wall-clock time. Throws ModelError (Format) when the text does not parse.
Instant parseInstant(const QString &text);
// An instant as UTC ISO-8601 text: 2025-03-01T09:30:00.000Z, with three more
// digits when the microseconds are not zero.
QString formatInstant(Instant at);
// When a stored post stands on the calendar: its scheduled time, else when
// it went out, else when it was made; none for a draft with no time set, or
// for a record whose times do not read.
std::optional<Instant> postDayTime(const json &post);

// "#RRGGBB" to an opaque colour: the first "#" reads as "FF" alpha, so six
// digits without it give a transparent colour. Throws ModelError (Format).
QColor parseHex(const QString &text);

}  // namespace models

struct MediaBrief {
    QString kind{};  // "image" or "video"
    QString storageKey{};
    std::optional<QString> thumbKey{};
    std::optional<int> width{};
    std::optional<int> height{};

    static MediaBrief fromJson(const json &j);
    json toJson() const;
};

struct PostMedia {
    QString mediaId{};
    int position = 0;
    std::optional<QString> crop{};
    MediaBrief item{};

    static PostMedia fromJson(const json &j);
    json toJson() const;
};

struct PostTarget {
    QString id{};  // "" until the server has made the target
    QString accountId{};
    std::optional<QString> captionOverride{};
    json options = json::object();  // "ig_format", "thread", ...
    QString status = QStringLiteral("pending");
    std::optional<QString> platformPostId{};
    std::optional<QString> permalink{};
    std::optional<QString> errorMessage{};
    std::optional<Instant> publishedAt{};

    static PostTarget fromJson(const json &j);
    json toJson() const;
};

struct Approval {
    QString decision{};  // "approved", anything else asks for changes
    QString comment{};
    Instant at{};

    static Approval fromJson(const json &j);
    json toJson() const;
};

// The values Post::copyWith may replace; an empty one keeps the field.
struct PostChanges {
    std::optional<QString> caption{};
    std::optional<QString> lastError{};
    std::optional<QList<PostMedia>> media{};
    std::optional<Instant> scheduledAt{};
    std::optional<QString> status{};
    std::optional<QList<PostTarget>> targets{};
    std::optional<int> version{};
};

struct Post {
    QString id{};
    QString clientId{};
    QString status{};  // "draft", "scheduled", "publishing", "published", "failed"
    QString caption{};
    QString timezone = QStringLiteral("UTC");
    int version = 1;
    Instant createdAt{};
    Instant updatedAt{};
    std::optional<Instant> scheduledAt{};
    std::optional<Instant> publishedAt{};
    QString lastError{};
    QList<PostTarget> targets{};
    QList<PostMedia> media{};
    bool pending = false;  // a local change the server has not confirmed yet
    QString approvalState = QStringLiteral("none");
    QList<Approval> approvals{};

    static Post fromJson(const json &j);
    json toJson() const;

    // A changed copy, always marked pending and dated now (Instant::now()).
    // usage: post.copyWith({.status = QStringLiteral("draft")})
    Post copyWith(const PostChanges &changes) const;

    bool isEditable() const;
};

struct Client {
    QString id{};
    QString name{};
    QString color{};  // "#RRGGBB"
    QString timezone{};
    QStringList postingTimes{};  // "HH:mm" in the client's zone
    std::optional<QString> avatarUrl{};
    QString notes{};
    bool archived = false;

    static Client fromJson(const json &j);
    json toJson() const;

    QColor dot() const;  // throws ModelError (Format) for a bad colour
    QString initials() const;
};

struct Account {
    QString id{};
    QString clientId{};
    QString platform{};  // "instagram" or "x"
    QString handle{};    // without the leading "@"
    QString status{};    // "connected", "expiring", "reconnect_required", "disconnected"
    QString displayName{};
    std::optional<QString> avatarUrl{};
    QString statusDetail{};
    QString inboxStatus = QStringLiteral("ok");  // "ok", "needs_permission", "error"
    QString inboxDetail{};
    std::optional<Instant> tokenExpiresAt{};

    static Account fromJson(const json &j);
    json toJson() const;

    QString platformName() const;
};

struct Me {
    QString role = QStringLiteral("owner");  // "owner", "member", "client"
    std::optional<QString> clientId{};
    QString name{};
    QString email{};
    QString workspaceName{};
    bool isPlatform = true;

    static Me fromJson(const json &j);
    json toJson() const;

    bool isClient() const { return role == QLatin1String("client"); }
};

struct MediaItem {
    QString id{};
    QString clientId{};
    QString kind{};  // "image" or "video"
    QString filename{};
    QString storageKey{};
    std::optional<QString> thumbKey{};
    std::optional<int> width{};
    std::optional<int> height{};

    static MediaItem fromJson(const json &j);

    MediaBrief brief() const;
};

struct ActivityEntry {
    std::int64_t id = 0;
    Instant ts{};
    QString actor{};
    QString action{};
    QString summary{};
    std::optional<QString> clientId{};
    QString device{};
    QString platform{};
    std::optional<json> diff{};  // a JSON object when present

    static ActivityEntry fromJson(const json &j);
};

Q_DECLARE_METATYPE(Post)
Q_DECLARE_METATYPE(Client)
Q_DECLARE_METATYPE(Account)
Q_DECLARE_METATYPE(Me)
Q_DECLARE_METATYPE(MediaItem)
Q_DECLARE_METATYPE(ActivityEntry)
