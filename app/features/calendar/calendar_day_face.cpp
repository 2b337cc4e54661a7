/*
 * Works out which day a grid cell stands for, reads that day from the calendar and writes it into
 * a wide or narrow face. _locate turns page and index into a day key, then calls _read for the
 * content if the key changed and _mark for today and selection. Both store what they find before
 * _fillPosts and _fillMarks copy it to the face, and those two return early while there is no
 * face. _build can therefore swap faces at any time and fill the new one from the stored state.
 * Reading and building wait for componentComplete, so properties set during creation don't each
 * cost a pass.
 */
#include "features/calendar/calendar_day_face.h"

#include "core/theme/theme.h"
#include "features/calendar/calendar_chip_list.h"
#include "features/calendar/calendar_day_marker.h"
#include "features/calendar/calendar_parts.h"

#include <QJSValue>
#include <QQmlEngine>

using namespace calendar_parts;

namespace {

// As QML's Qt.rgba(c.r, c.g, c.b, alpha) gives it.
QColor withAlpha(const QColor &color, qreal alpha) {
    return QColor::fromRgbF(color.redF(), color.greenF(), color.blueF(), alpha);
}

}  // namespace

CalendarDayFace::CalendarDayFace(QQuickItem *parent) : QQuickItem(parent) {
    // Only the colours set from here need this link; the marker and the chip list follow the theme
    // for their own text styles.
    _themeLink = connect(TamberThemeX::instance(), &TamberThemeX::themeChanged, this, &CalendarDayFace::_fillMarks);
}

CalendarDayFace::~CalendarDayFace() {
    disconnect(_themeLink);
    // Disconnecting a handle that was never connected does nothing, so the array needs no check
    // for a missing calendar.
    for (const QMetaObject::Connection &link : _links)
        disconnect(link);
}

void CalendarDayFace::setCalendar(CalendarState *calendar) {
    if (_calendar == calendar)
        return;
    // The old links go first, or the previous calendar would keep driving this cell.
    for (QMetaObject::Connection &link : _links)
        disconnect(link);
    _calendar = calendar;
    if (calendar) {
        _links[0] = connect(calendar, &CalendarState::revisionChanged, this, &CalendarDayFace::_read);
        // A new today goes through _locate rather than _mark because the page's first day is asked
        // for again; _locate ends in _mark, so the today mark is updated even if the day stays the
        // same.
        _links[1] = connect(calendar, &CalendarState::todayChanged, this, &CalendarDayFace::_locate);
        _links[2] = connect(calendar, &CalendarState::selectedChanged, this, &CalendarDayFace::_mark);
    }
    _locate();
    emit calendarChanged();
}

void CalendarDayFace::setPage(int page) {
    if (_page == page)
        return;
    _page = page;
    _locate();
    emit pageChanged();
}

void CalendarDayFace::setIndex(int index) {
    if (_index == index)
        return;
    _index = index;
    _locate();
    emit indexChanged();
}

void CalendarDayFace::_locate() {
    if (!isComponentComplete())
        return;
    // The mode is the one the grid was made for.
    QDate day;
    bool inMonth = false;
    if (_calendar) {
        // Index 0 is the page's first day: if that is 1 June, index 8 is 9 June.
        day = _calendar->firstDayOf(_page).addDays(_index);
        inMonth = _calendar->inPageMonth(_page, day);
    }
    // Zero stands for "no day", as when there is no calendar.
    const int key = day.isValid() ? int(day.toJulianDay()) : 0;
    const bool keyChanged = key != _dayKey, monthChanged = inMonth != _inMonth;
    // Both are stored before anything is called or emitted, so _read, _mark and signal handlers
    // see the new day and month together.
    _dayKey = key;
    _inMonth = inMonth;
    if (keyChanged)
        _read();
    _mark();
    if (keyChanged)
        emit dayKeyChanged();
    if (monthChanged)
        emit inMonthChanged();
}

void CalendarDayFace::setWide(bool wide) {
    if (_wide == wide)
        return;
    _wide = wide;
    if (isComponentComplete())
        _build();
    emit wideChanged();
}

void CalendarDayFace::setMaxChips(int count) {
    if (_maxChips == count)
        return;
    _maxChips = count;
    // The count is an argument of dayInfo, so the split between chips and "more" has to be asked
    // for again.
    if (isComponentComplete())
        _read();
    emit maxChipsChanged();
}

void CalendarDayFace::componentComplete() {
    QQuickItem::componentComplete();
    // No longer the initial 0, so _locate sees a changed key and reads even when the key comes out
    // as 0. With no face yet, this only stores state, which _build then uses to fill the face
    // once.
    _dayKey = -1;
    _locate();
    _build();
}

void CalendarDayFace::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        _place();
}

void CalendarDayFace::_read() {
    if (!isComponentComplete())
        return;
    // Without a calendar the map is empty, so each value falls back to zero, false or an empty
    // list and clears what the cell showed before.
    const QVariantMap info = _calendar ? _calendar->dayInfo(_dayKey, _maxChips) : QVariantMap();
    _day = info.value(QStringLiteral("day")).toInt();
    _chips = info.value(QStringLiteral("chips")).toList();
    _more = info.value(QStringLiteral("more")).toInt();
    _dots = info.value(QStringLiteral("dots")).toList();
    _failed = info.value(QStringLiteral("failed")).toBool();
    const QString label = info.value(QStringLiteral("label")).toString();
    _fillPosts();
    if (label != _label) {
        _label = label;
        emit labelChanged();
    }
}

void CalendarDayFace::_mark() {
    if (!isComponentComplete())
        return;
    const bool today = _calendar && _dayKey == _calendar->todayKey();
    const bool selected = _calendar && _dayKey == _calendar->selectedKey();
    const bool changed = today != _isToday || selected != _isSelected;
    _isToday = today;
    _isSelected = selected;
    // Runs even if neither mark changed, because the colours also depend on _inMonth, which
    // _locate may just have altered.
    _fillMarks();
    if (changed)
        emit markChanged();
}

void CalendarDayFace::_build() {
    if (_face && _faceWide == _wide)
        return;
    if (_face) {
        // Gone from the scene at once, as a Loader's item is.
        _face->setParentItem(nullptr);
        _face->deleteLater();
        // All part pointers are cleared before the new face is made; if making it fails, the fill
        // methods find no face instead of a dying one.
        _face = nullptr;
        _card = nullptr;
        _border = nullptr;
        _clip = nullptr;
        _marker = nullptr;
        _chipList = nullptr;
        // A new narrow face has no dots yet, so an equal list must still be sent to it.
        _dotsShown.reset();
    }
    // Placed and filled before it is completed, so its texts are laid out
    // once and its marker starts in its colours.
    make(
        this, _wide ? QStringLiteral("CalendarWideFace") : QStringLiteral("CalendarNarrowFace"),
        [](QQuickItem *face, void *data) {
            auto *self = static_cast<CalendarDayFace *>(data);
            // Set first, since _place, _fillPosts and _fillMarks do nothing without a face.
            self->_face = face;
            self->_faceWide = self->_wide;
            self->_marker = face->findChild<CalendarDayMarker *>();
            if (self->_wide) {
                self->_card = face;
                self->_border = face->property("border").value<QObject *>();
                self->_chipList = face->findChild<CalendarChipList *>();
                self->_clip = self->_chipList ? self->_chipList->parentItem() : nullptr;
                // A wide face lacking its border or chip list is treated as having no card:
                // placing, chips and card colours are skipped, while the marker is still filled.
                if (!self->_border || !self->_clip) {
                    self->_card = nullptr;
                    self->_chipList = nullptr;
                }
            }
            self->_place();
            self->_fillPosts();
            self->_fillMarks();
            // After the fills, so the declared parts are prepared with the right day and colours.
            // Before this call the marker's setters only store their values, so nothing fades.
            if (self->_marker)
                self->_marker->takeDeclared();
            if (self->_chipList)
                self->_chipList->takeDeclared();
        },
        this);
}

void CalendarDayFace::_place() {
    if (!_face)
        return;
    if (!_faceWide) {
        _face->setSize(size());
        return;
    }
    if (!_card)
        return;
    // The card two pixels in from the cell; its content six from its sides
    // and three from its top, clipped a pixel over its bottom edge's margin.
    const qreal w = width() - 4, h = height() - 4;
    // In a cell of 100 by 80, the card is 96 by 76, the clip 84 by 72 and the chip list 84 wide.
    // The list's height is not set here.
    _card->setPosition(QPointF(2, 2));
    _card->setSize(QSizeF(w, h));
    _clip->setSize(QSizeF(w - 12, h - 4));
    _chipList->setWidth(w - 12);
}

void CalendarDayFace::_fillPosts() {
    if (!_face)
        return;
    if (_marker)
        _marker->setDay(_day);
    if (_faceWide) {
        if (!_chipList)
            return;
        // The calendar goes first because setChips may fill the chips at once, and _fill asks the
        // calendar to shorten captions.
        _chipList->setCalendar(_calendar);
        _chipList->setChips(_chips);
        _chipList->setMore(_more);
        return;
    }
    // The dots' Repeater makes its dots again for every new list.
    // A var property takes a list as a script value.
    QQmlEngine *engine = qmlEngine(_face);
    // The empty optional means "never sent", so even an empty list reaches a new face once.
    // Without an engine nothing is recorded, and the next fill tries again.
    if (engine && (!_dotsShown || *_dotsShown != _dots)) {
        _face->setProperty("dots", QVariant::fromValue(engine->toScriptValue(_dots)));
        _dotsShown = _dots;
    }
    _face->setProperty("failed", _failed);
}

void CalendarDayFace::_fillMarks() {
    if (!_face)
        return;
    const TamberColors &colors = TamberThemeX::instance()->theme().colors;
    if (_marker) {
        _marker->setStrong(_isToday || _isSelected);
        // Unselected is the ink colour at alpha 0, so selecting a day other than today fades only
        // the alpha.
        _marker->setFillColor(_isSelected ? (_isToday ? colors.accent : colors.ink) : withAlpha(colors.ink, 0));
        _marker->setTextColor(_isSelected ? (_isToday ? colors.onAccent : colors.surface)
                                          : (_isToday ? colors.accent : (_inMonth ? colors.ink : colors.inkFaint)));
    }
    if (!_card)
        return;
    setColor(_card, _isSelected ? withAlpha(colors.accent, 0.08) : colors.card);
    // The outline marks today only while it is unselected; once selected, the card's tint and the
    // filled marker take over.
    _border->setProperty("width", _isToday && !_isSelected ? 1 : 0);
    _border->setProperty("color", withAlpha(colors.accent, 0.35));
    // Opacity passes to child items, so chips and marker dim together with the card outside the
    // month.
    _card->setOpacity(_inMonth ? 1 : 0.55);
}
