#pragma once

#include "data/models.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

class AppState;
class QJSEngine;
class QQmlEngine;
class QQuickItem;
class Router;

namespace post_row {

// Window width from which a post opens in the inspector pane.
inline constexpr double inspectorWidth = 1100;
inline constexpr int maxHandles = 4;

// The tag that links a row's thumbnail with the detail view's media.
QString heroTagFor(const QString &postId);
inline QString heroTagFor(const Post &post) { return heroTagFor(post.id); }

// In a window at least 1100 wide: the inspector shows the post; narrower:
// the detail page is pushed. `router` null: the application's.
void openPost(QQuickItem *context, AppState *state, const QString &postId, Router *router = nullptr);
// The same decision without a window, for callers that know the width.
void openPostAt(double windowWidth, AppState *state, const QString &postId, Router *router = nullptr);

// A swipe button: which action, and how it looks ("accent", "gray", "danger").
struct SwipeButtonInfo {
    QString key;
    QString label;
    QString icon;
    QString tone;

    QVariantMap toVariant() const;
};
QList<SwipeButtonInfo> leadingFor(const Post &post);
QList<SwipeButtonInfo> trailingFor(const Post &post);

}  // namespace post_row

// `PostRows.heroTagFor(id)` and `PostRows.openPost(item, id)` for QML.
class PostRows : public QObject {
    Q_OBJECT
    Q_MOC_INCLUDE(<QQuickItem>)
    QML_ELEMENT
    QML_SINGLETON
public:
    static PostRows *instance();
    static PostRows *create(QQmlEngine *, QJSEngine *);

    Q_INVOKABLE QString heroTagFor(const QString &postId) const { return post_row::heroTagFor(postId); }
    Q_INVOKABLE void openPost(QQuickItem *context, const QString &postId);

private:
    PostRows() = default;
};

// What one post row shows, from its post and the cached client and accounts
// it follows. Every property but `selected` changes with `changed()`; the
// texts are worked out once per change, not on each read. `selected` has a
// signal of its own, sent only when it flips, so a pick of another post
// touches two rows, not every row of the list.
class PostRowState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The post's record (its JSON as a map), as the post lists give it.
    Q_PROPERTY(QVariant post READ postValue WRITE setPost NOTIFY postChanged)
    Q_PROPERTY(bool showClient READ showClient WRITE setShowClient NOTIFY changed)

    Q_PROPERTY(QString postId READ postId NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(bool clientShown READ clientShown NOTIFY changed)
    Q_PROPERTY(QString clientName READ clientName NOTIFY changed)
    Q_PROPERTY(QString clientColor READ clientColor NOTIFY changed)
    Q_PROPERTY(QString timeText READ timeText NOTIFY changed)
    Q_PROPERTY(int mediaCount READ mediaCount NOTIFY changed)
    // The first media item's brief (kind, storage_key, thumb_key); undefined without media.
    Q_PROPERTY(QVariant firstMedia READ firstMedia NOTIFY changed)
    Q_PROPERTY(QString captionText READ captionText NOTIFY changed)
    Q_PROPERTY(bool captionEmpty READ captionEmpty NOTIFY changed)
    // Up to four {platform, handle} of the targets whose account is cached.
    Q_PROPERTY(QVariantList handles READ handles NOTIFY changed)
    Q_PROPERTY(bool pending READ pending NOTIFY changed)
    Q_PROPERTY(QString failureText READ failureText NOTIFY changed)
    Q_PROPERTY(QString accessibleLabel READ accessibleLabel NOTIFY changed)
    Q_PROPERTY(bool selected READ selected NOTIFY selectedChanged)
    // Lists of {key, label, icon, tone}, and how many each holds.
    Q_PROPERTY(QVariantList leading READ leading NOTIFY changed)
    Q_PROPERTY(QVariantList trailing READ trailing NOTIFY changed)
    Q_PROPERTY(int leadingCount READ leadingCount NOTIFY changed)
    Q_PROPERTY(int trailingCount READ trailingCount NOTIFY changed)

public:
    // `state` null: the application's.
    explicit PostRowState(QObject *parent = nullptr, AppState *state = nullptr);

    QVariant postValue() const { return _record; }
    void setPost(const QVariant &record);
    void setPost(const Post &post);
    bool showClient() const { return _showClient; }
    void setShowClient(bool show);

    const std::optional<Post> &current() const { return _post; }
    QString postId() const { return _post ? _post->id : QString(); }
    QString status() const { return _post ? _post->status : QString(); }
    bool clientShown() const { return _showClient && _client.has_value(); }
    QString clientName() const { return _client ? _client->name : QString(); }
    QString clientColor() const { return _client ? _client->color : QString(); }
    QString timeText() const { return _timeText; }
    int mediaCount() const { return _post ? int(_post->media.size()) : 0; }
    QVariant firstMedia() const { return _firstMedia; }
    QString captionText() const { return _captionText; }
    bool captionEmpty() const { return _captionText.isEmpty(); }
    QVariantList handles() const { return _handles; }
    bool pending() const { return _post && _post->pending; }
    QString failureText() const;
    QString accessibleLabel() const { return _accessibleLabel; }
    bool selected() const { return _selected; }
    QVariantList leading() const;
    QVariantList trailing() const;
    int leadingCount() const { return _post ? int(post_row::leadingFor(*_post).size()) : 0; }
    int trailingCount() const { return _post ? int(post_row::trailingFor(*_post).size()) : 0; }

    // Runs a swipe button's action without waiting for it: "retry",
    // "publish_now" and "duplicate" straight through the repository,
    // "delete" as the post menu's Delete (with its confirmation).
    Q_INVOKABLE void swipe(QQuickItem *context, const QString &key);

signals:
    void postChanged();
    void changed();
    void selectedChanged();

private:
    void _follow();
    void _refresh();
    void _updateSelected();
    // The zone the row's times are shown in.
    QString _zone() const;
    QString _makeTimeText() const;
    QString _makeAccessibleLabel() const;
    QVariantList _makeHandles() const;

    AppState *_state;
    QVariant _record;
    std::optional<Post> _post;
    bool _showClient = false;
    std::optional<Client> _client;
    QList<Account> _accounts;  // cached accounts of the targets, in target order
    bool _selected = false;
    QString _timeText;
    QString _captionText;
    QString _accessibleLabel;
    QVariant _firstMedia;
    QVariantList _handles;
    QList<QMetaObject::Connection> _watches;
    QMetaObject::Connection _selection;
};
