#pragma once

#include <QtQml/qqmlregistration.h>
#include <QColor>
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QVariantList>

#include "features/calendar/calendar_state.h"

// The chips of a wide day cell and its "+N more" line, stacked from the top.
// Each chip is a `CalendarChip` made from here and filled from here, with no
// bindings; the chips stay when the cell's day or posts change (a page turn,
// a new revision) and only a chip that shows something else is filled again.
// A cell fills its chips as it is made or given other posts; a width or
// theme change is laid out once a frame. Chips (and a more line) declared
// inside the list are taken as its first ones, made with the cell's face.
class CalendarChipList : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    // What lays out a long caption's start (`CalendarState::chipCaption`).
    Q_PROPERTY(CalendarState *calendar READ calendar WRITE setCalendar NOTIFY calendarChanged)
    // The day's chips as `CalendarState::dayInfo` gives them.
    Q_PROPERTY(QVariantList chips READ chips WRITE setChips NOTIFY chipsChanged)
    // The day's posts past the chips.
    Q_PROPERTY(int more READ more WRITE setMore NOTIFY moreChanged)

public:
    static constexpr qreal chipHeight = 15;
    static constexpr qreal dotSize = 6;
    static constexpr qreal spacing = 4;

    explicit CalendarChipList(QQuickItem *parent = nullptr);
    ~CalendarChipList() override;

    CalendarState *calendar() const { return _calendar; }
    void setCalendar(CalendarState *calendar);
    QVariantList chips() const { return _chipList; }
    void setChips(const QVariantList &chips);
    int more() const { return _more; }
    void setMore(int more);
    // Takes the chips and the more line declared inside the list as its
    // first ones; done as the list is completed, or before by what made it.
    void takeDeclared();

signals:
    void calendarChanged();
    void chipsChanged();
    void moreChanged();

protected:
    void componentComplete() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void updatePolish() override;

private:
    struct Chip {
        QColor color;  // invalid: the client is unknown, no dot
        QString time;
        QString caption;
        bool failed = false;
        bool operator==(const Chip &o) const {
            return color == o.color && time == o.time && caption == o.caption && failed == o.failed;
        }
    };
    // A made chip and what it was last filled with.
    struct Slot {
        QQuickItem *item = nullptr;
        QQuickItem *dot = nullptr;
        QQuickItem *time = nullptr;
        QQuickItem *caption = nullptr;
        Chip shown;
        qreal width = -1;
        bool filled = false;
        // Its texts are in the theme's styles, the caption in the failed one.
        bool styled = false;
        bool failedStyle = false;
    };

    void _refresh();
    void _restyle();
    QQuickItem *_make(const QString &view);
    bool _adopt(QQuickItem *chip);
    void _fill(Slot &slot, const Chip &chip, qreal width);

    QPointer<CalendarState> _calendar;
    QVariantList _chipList;
    QList<Chip> _chips;
    int _more = 0;
    QList<Slot> _slots;
    QQuickItem *_moreLine = nullptr;
    QString _moreShown;
    qreal _moreWidth = -1;
    QMetaObject::Connection _themeLink;
    bool _tookDeclared = false;
};
