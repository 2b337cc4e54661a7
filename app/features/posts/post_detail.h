#pragma once

#include "data/models.h"

#include <QtQml/qqmlregistration.h>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QVariant>

#include <optional>

class AppState;
class PlatformMessenger;

namespace post_detail {

// Width over height of the media viewer, from the first item's crop.
double mediaAspect(const Post &post);

// Only web addresses leave the app: anything else a server sends as a
// permalink (file:, custom schemes) is not handed to the system's opener.
bool isOpenableLink(const QString &address);

}  // namespace post_detail

// What the detail view of one post shows, following the cached post, its
// client and its accounts. Every derived property changes with `changed()`.
class PostDetailState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString postId READ postId WRITE setPostId NOTIFY postIdChanged)
    // No value yet / loaded without such a post / the post.
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool gone READ gone NOTIFY changed)
    Q_PROPERTY(bool exists READ exists NOTIFY changed)
    // The post's record (its JSON as a map), for the post actions.
    Q_PROPERTY(QVariant record READ record NOTIFY changed)
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString statusLabel READ statusLabel NOTIFY changed)
    // The client as a map for its avatar; undefined when it is not cached.
    Q_PROPERTY(QVariant client READ client NOTIFY changed)
    Q_PROPERTY(QString clientName READ clientName NOTIFY changed)
    // The media briefs in the post's order.
    Q_PROPERTY(QVariantList media READ media NOTIFY changed)
    Q_PROPERTY(double mediaAspect READ mediaAspect NOTIFY changed)
    Q_PROPERTY(QString captionText READ captionText NOTIFY changed)
    Q_PROPERTY(bool captionEmpty READ captionEmpty NOTIFY changed)
    // Up to three non-destructive actions; `hasMoreActions` when any is left over.
    Q_PROPERTY(QVariantList pills READ pills NOTIFY changed)
    Q_PROPERTY(bool hasMoreActions READ hasMoreActions NOTIFY changed)
    // Rows of {icon, tone, title, subtitle}; tone is "muted", "success",
    // "danger", "info" or "" (no icon).
    Q_PROPERTY(QVariantList scheduleRows READ scheduleRows NOTIFY changed)
    // One {accountId, account, title, subtitle, status, permalink, tooltip} per target.
    Q_PROPERTY(QVariantList targets READ targets NOTIFY changed)
    // The last error of a failed post; "" hides the section.
    Q_PROPERTY(QString wentWrong READ wentWrong NOTIFY changed)
    Q_PROPERTY(bool showReview READ showReview NOTIFY changed)
    Q_PROPERTY(QVariantList reviewRows READ reviewRows NOTIFY changed)
    // One {accountId, platform, handle, displayName, text, media, igFormat,
    // thread} per target whose account is cached.
    Q_PROPERTY(QVariantList previews READ previews NOTIFY changed)

public:
    static constexpr int maxPills = 3;

    // `state` null: the application's.
    explicit PostDetailState(QObject *parent = nullptr, AppState *state = nullptr);

    QString postId() const { return _id; }
    void setPostId(const QString &id);

    bool loading() const;
    bool gone() const;
    bool exists() const { return _view.exists; }
    QVariant record() const;
    QString status() const { return _view.status; }
    QString statusLabel() const { return _view.statusLabel; }
    QVariant client() const { return _view.client; }
    QString clientName() const { return _client ? _client->name : QString(); }
    QVariantList media() const { return _view.media; }
    double mediaAspect() const { return _view.mediaAspect; }
    QString captionText() const { return _view.captionText; }
    bool captionEmpty() const { return _view.captionEmpty; }
    QVariantList pills() const { return _view.pills; }
    bool hasMoreActions() const { return _view.hasMoreActions; }
    QVariantList scheduleRows() const { return _view.scheduleRows; }
    QVariantList targets() const { return _view.targets; }
    QString wentWrong() const { return _view.wentWrong; }
    bool showReview() const { return _view.showReview; }
    QVariantList reviewRows() const { return _view.reviewRows; }
    QVariantList previews() const { return _view.previews; }

    // Opens a target's permalink in the default browser or the platform's
    // app; only http and https addresses are opened.
    Q_INVOKABLE void openPermalink(const QString &address);

signals:
    void postIdChanged();
    void changed();

private:
    // The lists the view binds to, made once per change of the post, its
    // client or its accounts rather than on every read: one `changed()`
    // re-reads them all, and an unchanged list keeps its delegates.
    struct View {
        bool loading = true, exists = false, captionEmpty = false, showReview = false, hasMoreActions = false;
        QString status, statusLabel, captionText, wentWrong;
        double mediaAspect = 0.8;
        QVariant client;
        QVariantList media, pills, scheduleRows, targets, reviewRows, previews;
        bool operator==(const View &) const = default;
    };

    View _make() const;
    QVariantList _media() const;
    QVariantList _pills() const;
    QVariantList _scheduleRows() const;
    QVariantList _targets() const;
    QVariantList _reviewRows() const;
    QVariantList _previews() const;
    void _follow();
    void _onPost();
    void _refresh();
    bool _showReview() const;
    QString _zone() const;
    std::optional<Account> _account(const QString &id) const;

    AppState *_state;
    QString _id;
    std::optional<Post> _post;
    std::optional<Client> _client;
    QMetaObject::Connection _postWatch;
    QMetaObject::Connection _postState;
    QList<QMetaObject::Connection> _watches;
    View _view;
};
