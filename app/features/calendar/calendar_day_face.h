#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>

#include <optional>

#include "features/calendar/calendar_state.h"

class CalendarChipList;
class CalendarDayMarker;

// What a day cell draws: wide, a card with the day's marker and its first
// posts as chips (`CalendarWideFace`); narrow, the marker over the clients'
// dots (`CalendarNarrowFace`). The face is made whole from one view, with
// nothing bound, and filled from here as the day, the calendar's posts, today,
// the selection or the theme change: a grid of cells costs their items, not a
// binding per part.
class CalendarDayFace : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(CalendarState *calendar READ calendar WRITE setCalendar NOTIFY calendarChanged)
    // The grid's page and which of its cells: the day is the page's first
    // day and `index` more, read again as the page or today changes.
    Q_PROPERTY(int page READ page WRITE setPage NOTIFY pageChanged)
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    Q_PROPERTY(int dayKey READ dayKey NOTIFY dayKeyChanged)
    Q_PROPERTY(bool inMonth READ inMonth NOTIFY inMonthChanged)
    Q_PROPERTY(bool wide READ wide WRITE setWide NOTIFY wideChanged)
    // The most chips the wide face shows.
    Q_PROPERTY(int maxChips READ maxChips WRITE setMaxChips NOTIFY maxChipsChanged)
    Q_PROPERTY(bool isToday READ isToday NOTIFY markChanged)
    Q_PROPERTY(bool isSelected READ isSelected NOTIFY markChanged)
    // The day's reading for assistive technology (`CalendarState::dayLabel`).
    Q_PROPERTY(QString label READ label NOTIFY labelChanged)

public:
    explicit CalendarDayFace(QQuickItem *parent = nullptr);
    ~CalendarDayFace() override;

    CalendarState *calendar() const { return _calendar; }
    void setCalendar(CalendarState *calendar);
    int page() const { return _page; }
    void setPage(int page);
    int index() const { return _index; }
    void setIndex(int index);
    int dayKey() const { return _dayKey; }
    bool inMonth() const { return _inMonth; }
    bool wide() const { return _wide; }
    void setWide(bool wide);
    int maxChips() const { return _maxChips; }
    void setMaxChips(int count);
    bool isToday() const { return _isToday; }
    bool isSelected() const { return _isSelected; }
    QString label() const { return _label; }

signals:
    void calendarChanged();
    void pageChanged();
    void indexChanged();
    void dayKeyChanged();
    void inMonthChanged();
    void wideChanged();
    void maxChipsChanged();
    void markChanged();
    void labelChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;

private:
    void _locate();
    void _build();
    void _read();
    void _mark();
    void _fillPosts();
    void _fillMarks();
    void _place();

    QPointer<CalendarState> _calendar;
    QMetaObject::Connection _links[3];
    int _page = 0;
    int _index = 0;
    int _dayKey = 0;
    bool _inMonth = false;
    bool _wide = false;
    int _maxChips = 3;
    bool _isToday = false;
    bool _isSelected = false;
    QString _label;

    // What the day shows, as the calendar last gave it.
    int _day = 0;
    QVariantList _chips;
    int _more = 0;
    QVariantList _dots;
    bool _failed = false;
    std::optional<QVariantList> _dotsShown;

    // The made face and its parts; the card and clip only when wide.
    QQuickItem *_face = nullptr;
    bool _faceWide = false;
    QQuickItem *_card = nullptr;
    QObject *_border = nullptr;
    QQuickItem *_clip = nullptr;
    CalendarDayMarker *_marker = nullptr;
    CalendarChipList *_chipList = nullptr;
    QMetaObject::Connection _themeLink;
};
