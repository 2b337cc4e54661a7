/*
 * Keeps a stack of reused chip items in step with a list of maps, puts a "+N more" line below them
 * and reports the total as the implicit height. New chips or a new count go through _refresh,
 * which runs updatePolish at once on a completed list; a new calendar, a theme change and later
 * widths call polish() and wait for the frame. updatePolish makes missing slots, hides surplus
 * ones and hands a slot to _fill when its content, width or filled flag is out of date. Slots are
 * appended and never removed, so slot i serves chip i throughout.
 */
#include "features/calendar/calendar_chip_list.h"

#include "core/theme/theme.h"
#include "features/calendar/calendar_parts.h"
#include "features/calendar/calendar_state.h"

#include <algorithm>

namespace {

using namespace calendar_parts;

// currentStyles fills this by position, so the field order must match the order of its return
// list.
struct Styles {
    TamberTextStyle time, caption, failed, more;
};

Styles currentStyles() {
    const TamberTheme &theme = TamberThemeX::instance()->theme();
    const TamberText &text = theme.text;
    // The mono family has tabular figures, so times line up.
    return {text.mono.withSize(text.footnote.size).withColor(theme.colors.inkMuted),
            text.footnote.withColor(theme.colors.ink), text.footnote.withColor(theme.colors.danger),
            text.footnote.withColor(theme.colors.inkMuted)};
}

}  // namespace

CalendarChipList::CalendarChipList(QQuickItem *parent) : QQuickItem(parent) {
    _themeLink = connect(TamberThemeX::instance(), &TamberThemeX::themeChanged, this, &CalendarChipList::_restyle);
}

// Cut here rather than left to the QObject base, whose own cleanup runs after _slots and the other
// members are gone.
CalendarChipList::~CalendarChipList() { disconnect(_themeLink); }

void CalendarChipList::setCalendar(CalendarState *calendar) {
    if (_calendar == calendar)
        return;
    _calendar = calendar;
    // Captions were shortened by the previous calendar. Clearing the flag makes _fill run again
    // even where chip and width are unchanged.
    for (Slot &slot : _slots)
        slot.filled = false;
    polish();
    emit calendarChanged();
}

void CalendarChipList::setChips(const QVariantList &chips) {
    _chipList = chips;
    QList<Chip> next;
    next.reserve(chips.size());
    for (const QVariant &each : chips) {
        const QVariantMap chip = each.toMap();
        const QVariant color = chip.value(QStringLiteral("color"));
        // A missing or null colour becomes a default QColor, which is invalid; _fill reads that as
        // "no dot".
        next.append(Chip{color.isValid() && !color.isNull() ? color.value<QColor>() : QColor(),
                         chip.value(QStringLiteral("time")).toString(),
                         chip.value(QStringLiteral("caption")).toString(),
                         chip.value(QStringLiteral("failed")).toBool()});
    }
    // Compared as parsed chips, so a change in a key not read above does not cause a refill. The
    // comparison must precede the move, and the move must precede _refresh, which reads _chips.
    // The signal goes out either way, as the raw list has been replaced.
    const bool same = next == _chips;
    _chips = std::move(next);
    if (!same)
        _refresh();
    emit chipsChanged();
}

void CalendarChipList::setMore(int more) {
    if (_more == more)
        return;
    _more = more;
    _refresh();
    emit moreChanged();
}

void CalendarChipList::componentComplete() {
    QQuickItem::componentComplete();
    // Before the refresh, so that updatePolish finds the declared chips in _slots and makes only
    // those still lacking.
    takeDeclared();
    _refresh();
}

void CalendarChipList::takeDeclared() {
    // Runs once: a second scan would append the same children to _slots again.
    if (_tookDeclared)
        return;
    _tookDeclared = true;
    // Styled here, so that parts not yet completed lay out once, with their text.
    const Styles styles = currentStyles();
    for (QQuickItem *child : childItems()) {
        if (child->objectName() == QLatin1String("miniChip")) {
            if (_adopt(child)) {
                Slot &slot = _slots.last();
                applyStyle(slot.time, styles.time);
                applyStyle(slot.caption, styles.caption);
                // failedStyle stays false, which matches the plain caption style just applied; a
                // failed chip placed here later makes _fill switch the style.
                slot.styled = true;
            }
        } else if (!_moreLine && child->objectName() == QLatin1String("moreLine")) {
            _moreLine = child;
            applyStyle(_moreLine, styles.more);
        }
    }
}

// Takes an item only if it has exactly three children, read by position as dot, time and caption.
// Null or any other shape gives false and leaves _slots unchanged.
bool CalendarChipList::_adopt(QQuickItem *item) {
    const QList<QQuickItem *> parts = item ? item->childItems() : QList<QQuickItem *>();
    if (parts.size() != 3)
        return false;
    // Set once, since both sizes are constants; the texts are centred in _fill, where their
    // heights are known.
    parts[0]->setY(centred(chipHeight, dotSize));
    _slots.append(Slot{item, parts[0], parts[1], parts[2]});
    return true;
}

void CalendarChipList::_refresh() {
    // The posts show in the frame that shows the cell, as the cell's other
    // parts do: a cell being made, or given other posts, fills its chips at
    // once; a width or theme change waits for the frame.
    if (isComponentComplete())
        updatePolish();
}

// Height is ignored: updatePolish sets the implicit height itself, and that must not start another
// pass.
void CalendarChipList::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) {
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    // A cell's first width (its layout sizes it after making it) fills its
    // chips at once, as making it does; a later change waits for the frame.
    if (newGeometry.width() != oldGeometry.width()) {
        if (oldGeometry.width() <= 0 && isComponentComplete())
            updatePolish();
        else
            polish();
    }
}

void CalendarChipList::_restyle() {
    for (Slot &slot : _slots) {
        slot.filled = false;
        slot.styled = false;
    }
    // Forgetting the last text and width makes the next updatePolish set both again in the new
    // style.
    _moreShown.clear();
    _moreWidth = -1;
    if (_moreLine)
        applyStyle(_moreLine, currentStyles().more);
    polish();
}

QQuickItem *CalendarChipList::_make(const QString &view) {
    // Chips need no callback because _fill styles any slot not yet styled. updatePolish never
    // styles the more line, so it has to be done here.
    if (view != QLatin1String("CalendarMoreLine"))
        return make(this, view);
    return make(this, view, [](QQuickItem *line, void *) { applyStyle(line, currentStyles().more); });
}

void CalendarChipList::_fill(Slot &slot, const Chip &chip, qreal width) {
    // The time style does not depend on failure, so a slot that only switches between failed and
    // plain restyles just its caption.
    if (!slot.styled || chip.failed != slot.failedStyle) {
        const Styles styles = currentStyles();
        if (!slot.styled)
            applyStyle(slot.time, styles.time);
        applyStyle(slot.caption, chip.failed ? styles.failed : styles.caption);
        slot.styled = true;
        slot.failedStyle = chip.failed;
    }
    const bool hasDot = chip.color.isValid();
    slot.dot->setVisible(hasDot);
    if (hasDot)
        setColor(slot.dot, chip.color);
    const bool hasTime = !chip.time.isEmpty();
    slot.time->setVisible(hasTime);
    slot.time->setX(hasDot ? dotSize + spacing : 0);
    if (hasTime)
        setText(slot.time, chip.time);
    // What the dot and the time leave of the chip; the caption lays out only
    // the start of itself that shows there.
    slot.time->setY(centred(chipHeight, slot.time->height()));
    // The time's width is read after its text is set. With a dot and a time 30 wide, x is 6 + 4 +
    // 30 + 4 = 44, and a chip 100 wide leaves 56 for the caption; a hidden time adds nothing.
    const qreal x = (hasDot ? dotSize + spacing : 0) + (hasTime ? slot.time->width() + spacing : 0);
    const qreal room = std::max<qreal>(0, width - x);
    slot.caption->setX(x);
    slot.caption->setWidth(room);
    // Measured with the caption's own font, so the style block above has to come first. Without a
    // calendar the whole caption is set.
    setText(slot.caption, _calendar ? _calendar->chipCaption(chip.caption, fontOf(slot.caption), room) : chip.caption);
    slot.caption->setY(centred(chipHeight, slot.caption->height()));
    slot.shown = chip;
    slot.width = width;
    slot.filled = true;
}

void CalendarChipList::updatePolish() {
    const qreal w = width();
    while (_slots.size() < _chips.size()) {
        // A chip that can't be made or adopted ends the loop, which would otherwise never finish;
        // the chips without a slot are then not shown.
        if (!_adopt(_make(QStringLiteral("CalendarChip"))))
            break;
    }
    // With five slots and three chips, slots 3 and 4 are hidden but keep their content, so they
    // can return without a refill.
    const qsizetype shown = std::min(_slots.size(), _chips.size());
    for (qsizetype i = 0; i < _slots.size(); ++i) {
        Slot &slot = _slots[i];
        const bool visible = i < shown;
        slot.item->setVisible(visible);
        if (!visible)
            continue;
        slot.item->setY(chipHeight * qreal(i));
        slot.item->setWidth(w);
        if (!slot.filled || slot.width != w || !(slot.shown == _chips[i]))
            _fill(slot, _chips[i], w);
    }
    qreal height = chipHeight * qreal(shown);
    // Made the first time it is needed, then hidden rather than deleted when the count drops to
    // zero.
    if (_more > 0 && !_moreLine)
        _moreLine = _make(QStringLiteral("CalendarMoreLine"));
    if (_moreLine) {
        _moreLine->setVisible(_more > 0);
        if (_more > 0) {
            _moreLine->setY(height);
            const QString text = QStringLiteral("+%1 more").arg(_more);
            if (_moreWidth != w) {
                _moreLine->setWidth(w);
                _moreWidth = w;
            }
            if (_moreShown != text) {
                setText(_moreLine, text);
                _moreShown = text;
            }
            // Read after width and text are set, as both can change it. Three chips put the line
            // at 45, and its height is added to that.
            height += _moreLine->height();
        }
    }
    setImplicitHeight(height);
}
