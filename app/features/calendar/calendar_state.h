#pragma once

#include "base/instant.h"
#include "data/models.h"
#include "data/repository.h"
#include "state/list_models.h"
#include "state/providers.h"

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

// What the calendar tab shows and does: the shown page of a month grid or a
// week row, the selected day and its posts. A page's days are read as
// counts and first posts (and so are its two neighbours', for turning to
// them), however many posts they hold; the selected day's list is a query
// of its own. Pages count from `homePage`, the month or week that holds
// today. Days are dates in the calendar's zone (the selected client's, else
// the device's), today included; QML handles them as Julian day numbers
// ("day keys").
class CalendarState : public QObject {
    Q_OBJECT
    QML_ELEMENT

    // The application's state unless a test gives one.
    Q_PROPERTY(AppState *appState READ appState WRITE setAppState NOTIFY appStateChanged)
    // "month" or "week".
    Q_PROPERTY(QString mode READ modeName NOTIFY modeChanged)
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(int today READ todayKey NOTIFY todayChanged)
    Q_PROPERTY(int selected READ selectedKey WRITE selectKey NOTIFY selectedChanged)
    Q_PROPERTY(bool selectedIsToday READ selectedIsToday NOTIFY selectedChanged)
    // The selected client's zone; "" when no client is selected (device local time).
    Q_PROPERTY(QString zone READ zone NOTIFY zoneChanged)
    Q_PROPERTY(QString periodTitle READ periodTitle NOTIFY periodChanged)
    Q_PROPERTY(QString dayHeader READ dayHeader NOTIFY dayChanged)
    Q_PROPERTY(QString newPostTooltip READ newPostTooltip NOTIFY selectedChanged)
    Q_PROPERTY(QString emptyText READ emptyText NOTIFY selectedChanged)
    // At least one active client, so New post has somebody to post for.
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY canCreateChanged)
    Q_PROPERTY(bool showClient READ showClient NOTIFY zoneChanged)
    // Bumped whenever what a day cell shows may have changed.
    Q_PROPERTY(int revision READ revision NOTIFY revisionChanged)
    // The selected day's posts, by time.
    Q_PROPERTY(RecordListModel *dayPosts READ dayPostsModel CONSTANT)
    // Where the now line goes among the day's posts.
    Q_PROPERTY(int nowIndex READ nowIndex NOTIFY dayChanged)
    // Whether the calendar is in view. Out of view the now line keeps its
    // place among the day's posts (moving it would make the window draw with
    // nothing shown changed) and takes the present one once shown.
    Q_PROPERTY(bool shown READ shown WRITE setShown NOTIFY shownChanged)
    Q_PROPERTY(QStringList weekdays READ weekdays CONSTANT)
    Q_PROPERTY(int homePage READ homePageNumber CONSTANT)

public:
    enum class Mode { month, week };

    static constexpr int homePage = 1200;
    // The most posts the selected day lists.
    static constexpr int queryLimit = 3000;
    // How often the now line's place among the day's posts is looked at again.
    static inline int nowTickMs = 20000;

    explicit CalendarState(QObject *parent = nullptr);
    CalendarState(AppState *state, QObject *parent = nullptr);
    ~CalendarState() override;

    AppState *appState() const { return _state; }
    void setAppState(AppState *state);

    Mode mode() const { return _mode; }
    QString modeName() const { return _mode == Mode::month ? QStringLiteral("month") : QStringLiteral("week"); }
    int page() const { return _page; }
    void setPage(int page);
    QDate today() const { return _today; }
    QDate selected() const { return _selected; }
    int todayKey() const { return int(_today.toJulianDay()); }
    int selectedKey() const { return int(_selected.toJulianDay()); }
    void select(QDate day);
    void selectKey(int key) { select(QDate::fromJulianDay(key)); }
    bool selectedIsToday() const { return _selected == _today; }
    QString zone() const { return _zone; }
    bool showClient() const { return !_clientId.has_value(); }
    bool canCreate() const { return _canCreate; }
    int revision() const { return _revision; }
    int nowIndex() const { return _nowIndex; }
    bool shown() const { return _shown; }
    void setShown(bool shown);
    PostListModel *dayPosts() const { return _dayPosts; }

    // The first day of the month of a page, and the Monday of a page's week.
    QDate monthFor(int page) const;
    QDate weekStartFor(int page) const;
    // The Monday on or before a month's first day: the grid's first cell.
    static QDate gridStart(QDate month);
    static QDate mondayOf(QDate day);

    // The days of a page in the current mode: its first day and how many.
    QDate firstDayOf(int page) const;
    int dayCountOf() const { return _mode == Mode::month ? 42 : 7; }
    // Whether a day of the page is in the month it shows (every day of a week).
    bool inPageMonth(int page, QDate day) const {
        return _mode == Mode::week || day.month() == monthFor(page).month();
    }
    // The most chips a day cell of the mode shows.
    int chipsPerDay() const { return _mode == Mode::month ? 3 : 6; }
    // The read of a page's days, bounded by their midnights in the zone.
    PostDaysFilter daysFilter(int page) const;
    // The selected day's posts query.
    PostQuery dayQuery() const;
    // What is known of a day of the shown page or its neighbours: its
    // number of posts and its first posts by time.
    int postCountOn(QDate day) const;
    QList<Post> firstPostsOn(QDate day) const;
    // The posts on the shown page's days.
    int shownPostCount() const;
    // The selected day's posts, by scheduled (else created) time.
    QList<Post> selectedPosts() const { return _dayList; }

    QString periodTitle() const;
    QString dayHeader() const;
    QString newPostTooltip() const;
    QString emptyText() const;
    // A day cell's reading for assistive technology.
    QString dayLabel(QDate day) const;
    static QStringList weekdays();

    // 09:00 on the selected day in the zone, while that is still ahead.
    std::optional<Instant> newPostInstant() const;

    // The mode switch: keeps the selection and moves to the page showing it.
    Q_INVOKABLE int setMode(const QString &mode);
    void setMode(Mode mode);
    // Today read afresh and selected; the pager goes back to `homePage`.
    Q_INVOKABLE void goToday();

    // What the day views of one mode read: this calendar while the mode is
    // shown; while it is not, the days, today and the selection as they
    // were, with no change signalled, so views kept for switching back cost
    // nothing. The days' posts it shows again once this calendar has read
    // the mode's pages. Made once, owned by this calendar.
    Q_INVOKABLE CalendarState *modeView(const QString &mode);

    // A day cell: its posts' chips, client dots, count and reading.
    // `revision` only makes QML bindings follow changes.
    Q_INVOKABLE QVariantMap dayInfo(int dayKey, int maxChips, int revision = 0) const;
    // The days of a page in the current mode, 42 for a month and 7 for a
    // week, as {key, inMonth}. `today` only makes QML bindings follow it.
    Q_INVOKABLE QVariantList pageDays(int page, int today = 0) const;
    // The first day of a page's month (month mode), as a day key.
    Q_INVOKABLE int pageMonth(int page) const { return int(monthFor(page).toJulianDay()); }
    // What a chip's caption lays out: the caption, or a start of it long
    // enough that a one-line Text of `font` and `width` eliding on the right
    // cuts it where it cuts the whole caption, so the rest (colour emoji far
    // past the cut, a long story) is never shaped.
    Q_INVOKABLE QString chipCaption(const QString &caption, const QFont &font, qreal width) const;
    // The composer's options for New post: {"at": instant} or none.
    Q_INVOKABLE QVariantMap newPostOptions() const;
    // Pull to refresh: a full sync.
    QCoro::Task<> refreshTask();
    Q_INVOKABLE QCoro::QmlTask refresh();

signals:
    void appStateChanged();
    void modeChanged();
    void pageChanged();
    void todayChanged();
    void selectedChanged();
    void zoneChanged();
    void periodChanged();
    void dayChanged();
    void canCreateChanged();
    void revisionChanged();
    void shownChanged();

private:
    CalendarState(CalendarState *source, Mode mode);
    void _followSource();

    RecordListModel *dayPostsModel() const;
    int homePageNumber() const { return homePage; }
    void _wire();
    void _followSelection();
    void _requery();
    void _requeryNeighbours();
    void _requeryDay();
    void _scheduleRebuild();
    void _scheduleRebuildDay();
    void _rebuild();
    void _rebuildDay();
    void _updateNowIndex();
    void _moveNowLine();
    void _updateCanCreate();
    QColor _colorOf(const QString &clientId) const;
    Instant _startOfDay(QDate day, const QString &zone) const;
    QDate _todayInZone() const;

    QPointer<AppState> _state;
    // A mode view's calendar, and a calendar's mode views.
    QPointer<CalendarState> _source;
    CalendarState *_modeViews[2] = {nullptr, nullptr};
    Mode _mode = Mode::month;
    int _page = homePage;
    QDate _today;
    QDate _selected;
    std::optional<QString> _clientId;
    QString _zone;
    bool _canCreate = false;
    int _revision = 0;
    // Bumped when the days are dropped for another client's.
    int _dropped = 0;
    int _nowIndex = 0;

    // The page before the shown one, the shown one and the one after.
    struct Page {
        QPointer<PostDaysEntry> entry;
        QDate first;
        QMetaObject::Connection link;
    };
    void _setPage(Page &slot, PostDaysEntry *entry, QDate first);

    Page _pages[3];
    bool _pagesRead = false;
    QPointer<ClientListModel> _clients;
    QHash<QString, QColor> _colors;
    QHash<QDate, PostDay> _days;
    QPointer<PostListModel> _dayModel;
    QList<QMetaObject::Connection> _dayLinks;
    QList<Post> _dayList;
    PostListModel *_dayPosts;
    bool _rebuildPosted = false;
    bool _rebuildDayPosted = false;
    bool _shown = true;
    QTimer _nowTick;
};
